#pragma once

#include "platform/async/lifetime.h"

#include <QColor>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <optional>

namespace platform::ui {
class NetworkImage;
}  // namespace platform::ui

namespace tandrell::accounts {

class AuthCubit;

// A profile photo in a circle. While there is no picture, or it fails to load, `fallback` shows; a failing
// address refreshes the profile once (an expired picture address is then read again).
class ProfilePhotoCircle : public QWidget {
    Q_OBJECT
public:
    // Takes ownership of `fallback`; `auth` is the session holder whose profile is refreshed.
    ProfilePhotoCircle(AuthCubit* auth, double radius, std::optional<QString> imageUrl, QWidget* fallback,
                       QColor backgroundColor, QWidget* parent = nullptr);
    ~ProfilePhotoCircle() override;

    // A different address forgets the one that failed.
    void setImageUrl(std::optional<QString> imageUrl);
    std::optional<QString> imageUrl() const { return imageUrl_; }
    bool showsFallback() const;
    std::optional<QString> lastFailedUrl() const { return lastFailedUrl_; }
    platform::ui::NetworkImage* image() const { return image_; }

Q_SIGNALS:
    void profileRefreshRequested();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void load();
    void onFailed();

    AuthCubit* auth_;
    double radius_;
    std::optional<QString> imageUrl_;
    QWidget* fallback_;
    QColor background_;
    platform::ui::NetworkImage* image_;
    std::optional<QString> lastFailedUrl_;
    platform::async::Lifetime lifetime_;
};

}  // namespace tandrell::accounts
