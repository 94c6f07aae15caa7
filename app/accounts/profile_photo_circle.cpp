/*
 * Draws a round profile picture from an address, with an optional fallback widget for when there
 * is no address or loading fails. setImageUrl() starts a load, and the image's signals then update
 * what is visible. A failure also asks auth_ for the profile again, but not twice in a row for the
 * same address.
 */
#include "accounts/profile_photo_circle.h"

#include "accounts/auth_cubit.h"
#include "platform/async/spawn.h"
#include "platform/ui/frame_hooks.h"
#include "platform/ui/network_image.h"

#include <QPainter>
#include <QRegion>

#include <cmath>

namespace tandrell::accounts {

ProfilePhotoCircle::ProfilePhotoCircle(AuthCubit* auth, double radius, std::optional<QString> imageUrl,
                                       QWidget* fallback, QColor backgroundColor, QWidget* parent)
    : QWidget(parent),
      auth_(auth),
      radius_(radius),
      fallback_(fallback),
      background_(std::move(backgroundColor)),
      image_(new platform::ui::NetworkImage(this)) {
    setObjectName(QStringLiteral("ProfilePhotoCircle"));
    // A radius of 20.25 gives 40.5, rounded to 41. The size is fixed before rect() is used for the
    // image, its mask and the fallback.
    const int diameter = static_cast<int>(std::lround(2 * radius_));
    setFixedSize(diameter, diameter);
    image_->setGeometry(rect());
    image_->setMask(QRegion(rect(), QRegion::Ellipse));
    if (fallback_ != nullptr) {
        fallback_->setParent(this);
        fallback_->setGeometry(rect());
    }
    connect(image_, &platform::ui::NetworkImage::failed, this, [this] { onFailed(); });
    connect(image_, &platform::ui::NetworkImage::loaded, this, [this] { update(); });
    // Comes after the connections, so a failure reported during the load is not missed.
    setImageUrl(std::move(imageUrl));
}

ProfilePhotoCircle::~ProfilePhotoCircle() = default;

void ProfilePhotoCircle::setImageUrl(std::optional<QString> imageUrl) {
    if (imageUrl && imageUrl->isEmpty()) {
        imageUrl.reset();
    }
    // Compared before the move below; a changed address may trigger a refresh again.
    if (imageUrl != imageUrl_) {
        lastFailedUrl_.reset();
    }
    imageUrl_ = std::move(imageUrl);
    load();
}

void ProfilePhotoCircle::load() {
    image_->setUrl(imageUrl_ ? QUrl(*imageUrl_) : QUrl());
    const bool fallback = showsFallback();
    image_->setVisible(!fallback);
    if (fallback_ != nullptr) {
        fallback_->setVisible(fallback);
    }
    update();
}

bool ProfilePhotoCircle::showsFallback() const {
    return !imageUrl_ || image_->status() == platform::ui::NetworkImage::Status::failed;
}

void ProfilePhotoCircle::onFailed() {
    image_->setVisible(false);
    if (fallback_ != nullptr) {
        fallback_->setVisible(true);
    }
    update();
    // If the refresh brings back the same address and it fails again, this test stops the cycle; a
    // different address gets its own refresh.
    if (!imageUrl_ || lastFailedUrl_ == imageUrl_) {
        return;
    }
    lastFailedUrl_ = imageUrl_;
    auto alive = lifetime_.token();
    // After the frame that shows the fallback, and only while the circle is still there.
    platform::ui::FrameHooks::afterNextFrame(this, [this, alive] {
        if (alive.gone("[ProfilePhotoCircle] refresh") || auth_ == nullptr) {
            return;
        }
        Q_EMIT profileRefreshRequested();
        platform::async::spawn(auth_->getClient(), "[ProfilePhotoCircle] refresh profile");
    });
}

void ProfilePhotoCircle::paintEvent(QPaintEvent*) {
    // The background is filled only during loading; the update() on the loaded signal repaints
    // without it.
    if (!imageUrl_ || image_->status() != platform::ui::NetworkImage::Status::loading) {
        return;
    }
    QPainter painter(this);
    painter.fillRect(rect(), background_);
}

}  // namespace tandrell::accounts
