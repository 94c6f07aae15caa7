#pragma once

#include "accounts/screen_style.h"
#include "platform/async/lifetime.h"
#include "platform/ui/router.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QImage>
#include <QWidget>

#include <functional>
#include <optional>

class QLabel;
class QPushButton;
class QToolButton;

namespace tandrell::accounts {

class CropView;

// Turns the cropped picture into the JPEG to upload; runs on a worker thread.
using CropEncoder = std::function<std::optional<QByteArray>(const QImage&)>;

// The full-window crop step of a new profile photo: a square frame over the picked picture; closes its
// dialog route with the JPEG bytes, or with none when cancelled.
class ProfilePictureCropScreen : public QWidget {
    Q_OBJECT
public:
    ProfilePictureCropScreen(QByteArray imageBytes, platform::ui::DialogHandle handle,
                             CropEncoder encoder = {}, QWidget* parent = nullptr);
    // The same over a picture already decoded for the crop (decodeProfilePicture).
    ProfilePictureCropScreen(QImage picture, platform::ui::DialogHandle handle, CropEncoder encoder = {},
                             QWidget* parent = nullptr);
    ~ProfilePictureCropScreen() override;

    // Crops, encodes and closes with the bytes; nothing while busy.
    QCoro::Task<void> apply();
    void cancel();

    bool busy() const { return busy_; }
    CropView* cropView() const { return crop_; }
    QToolButton* closeButton() const { return close_; }
    QPushButton* cancelButton() const { return cancel_; }
    QPushButton* applyButton() const { return apply_.button; }

Q_SIGNALS:
    void applyFinished();

protected:
    void changeEvent(QEvent* event) override;

private:
    void retranslate();
    void setBusy(bool busy);
    void showError(const QString& message);
    QString t(const char* key) const;

    platform::ui::DialogHandle handle_;
    CropEncoder encoder_;
    bool busy_ = false;
    CropView* crop_ = nullptr;
    QToolButton* close_ = nullptr;
    QLabel* title_ = nullptr;
    QLabel* hint_ = nullptr;
    QPushButton* cancel_ = nullptr;
    LoaderButton apply_;
    platform::async::Lifetime lifetime_;
};

}  // namespace tandrell::accounts
