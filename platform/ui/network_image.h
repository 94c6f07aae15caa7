#pragma once

#include <QtCore/QPointer>
#include <QtCore/QUrl>
#include <QtGui/QImage>
#include <QtWidgets/QWidget>

class QNetworkAccessManager;
class QNetworkReply;

namespace platform::ui {

// An image loaded from an http or https address through the process-wide decoded-image cache,
// drawn scaled to cover the widget. Other schemes are refused.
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
    // The one network manager of all network images.
    static QNetworkAccessManager& network();

Q_SIGNALS:
    void loaded();
    void failed(const QString& error);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void finish(QNetworkReply* reply);
    void fail(const QString& error);

    QUrl url_;
    Status status_ = Status::empty;
    QImage image_;
    QString error_;
    QPointer<QNetworkReply> reply_;
};

}  // namespace platform::ui
