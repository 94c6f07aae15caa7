#pragma once

#include "platform/async/lifetime.h"

#include <QtCore/QUrl>
#include <QtGui/QImage>
#include <QtWidgets/QWidget>

#include <QCoro/QCoroTask>

class QNetworkAccessManager;

namespace platform::ui {

// An image loaded from an http or https address through the image loader (one fetch for every image of
// one address, the process-wide decoded-image cache), drawn scaled to cover the widget. Other schemes
// are refused.
class NetworkImage : public QWidget {
    Q_OBJECT
public:
    enum class Status { empty, loading, loaded, failed };

    explicit NetworkImage(QWidget* parent = nullptr);
    ~NetworkImage() override;

    void setUrl(const QUrl& url);
    QUrl url() const { return url_; }
    Status status() const { return status_; }
    QImage image() const { return image_; }
    QString error() const { return error_; }

    static bool isAllowed(const QUrl& url);
    // The one network manager of all network images (the media fetcher's).
    static QNetworkAccessManager& network();

Q_SIGNALS:
    void loaded();
    void failed(const QString& error);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QCoro::Task<void> load(QUrl url, int generation);
    void fail(const QString& error);

    QUrl url_;
    Status status_ = Status::empty;
    QImage image_;
    QString error_;
    int generation_ = 0;  // a newer address drops the answer for an older one
    async::Lifetime lifetime_;
};

}  // namespace platform::ui
