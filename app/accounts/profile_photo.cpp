/*
 * Changes the user's profile photo: a picker supplies bytes or a path, the picture is decoded,
 * cropped in a full-window dialog, uploaded as JPEG and its addresses dropped from the image
 * caches. changeProfilePhoto() chains these stages, and an empty result from picking or cropping
 * ends the chain without an upload. Unreadable or oversized files are reported through the
 * optional notify callback, while an upload failure reaches the caller as an exception.
 */
#include "accounts/profile_photo.h"

#include "accounts/auth_cubit.h"
#include "accounts/profile_photo_encoding.h"
#include "core/logging/logger_repository.h"
#include "platform/ui/image_cache.h"
#include "platform/ui/network_image.h"
#include "platform/ui/router.h"
#include "shell/i18n/translations.h"

#include <QAbstractNetworkCache>
#include <QFile>
#include <QFileDialog>
#include <QNetworkAccessManager>
#include <QPointer>
#include <QUrl>

namespace tandrell::accounts {

namespace {

constexpr const char* kUnreadableFile = "Unable to read the selected file";

// Returns a copy, so an address read before an upload stays valid when the state changes.
std::optional<QString> pictureAddress(const AuthCubit& auth) {
    const auto& picture = auth.state().profilePicture;
    if (!picture) {
        return std::nullopt;
    }
    return QString::fromStdString(picture->fileUrl);
}

void notifyUnreadable(const ProfilePhotoServices& services) {
    if (services.notify) {
        services.notify(QStringLiteral("error"), QString::fromLatin1(kUnreadableFile));
    }
}

}  // namespace

QCoro::Task<std::optional<PickedImageFile>> NativeProfileImagePicker::pickImage(QWidget* context) {
    const QString path = QFileDialog::getOpenFileName(
        context, QString(), QString(),
        QStringLiteral("Images (*.png *.jpg *.jpeg *.gif *.bmp *.webp *.tif *.tiff)"));
    // An empty path is how the dialog reports a cancel. Leaving bytes unset in the result below
    // tells pickCropProfileImage() to read the file itself.
    if (path.isEmpty()) {
        co_return std::nullopt;
    }
    co_return PickedImageFile{std::nullopt, path};
}

QCoro::Task<std::optional<QByteArray>> pickCropProfileImage(QWidget* context, ProfilePhotoServices services) {
    // Becomes null if the widget is destroyed while the picker is open, so the steps after the
    // wait use screen instead of context.
    QPointer<QWidget> screen(context);
    // Lives in the coroutine's frame, so the reference picker stays valid across the wait.
    NativeProfileImagePicker native;
    ProfileImagePicker& picker = services.picker != nullptr ? *services.picker : native;
    QCoro::Task<std::optional<PickedImageFile>> picking = picker.pickImage(context);
    const std::optional<PickedImageFile> picked = co_await picking;
    // Bytes take precedence over the path. Bytes that are present but empty pass this test, decode
    // to a null image and end in the unreadable notice, unlike a cancel, which is silent.
    if (!picked || (!picked->bytes && picked->path.isEmpty())) {
        co_return std::nullopt;
    }
    QByteArray bytes;
    if (picked->bytes) {
        bytes = *picked->bytes;
    } else {
        QFile file(picked->path);
        if (!file.open(QIODevice::ReadOnly)) {
            core::LogErrorDetails details;
            details.error = file.errorString().toStdString();
            services.logger->error("Failed to read selected profile picture from disk", details);
            notifyUnreadable(services);
            co_return std::nullopt;
        }
        bytes = file.readAll();
    }
    // Bytes that are no picture end here too, before the crop screen; the crop gets what was decoded here.
    const DecodedProfilePicture decoded =
        bytes.isEmpty() ? DecodedProfilePicture{} : decodeProfilePicture(bytes);
    // Tested before the null image so that an oversized picture gets its own message. A value of
    // 40'000'000 is shown as 40 megapixels.
    if (decoded.tooLargeBeyond) {
        if (services.notify && screen) {
            services.notify(QStringLiteral("error"),
                            shell::I18nContextX::t(screen, QStringLiteral("profilePhotoTooLarge"),
                                                   {{QStringLiteral("megapixels"),
                                                     QString::number(*decoded.tooLargeBeyond / 1'000'000)}}));
        }
        co_return std::nullopt;
    }
    if (decoded.image.isNull()) {
        notifyUnreadable(services);
        co_return std::nullopt;
    }
    // The screen may have been closed or hidden during the picking; the crop dialog is then not
    // opened.
    if (!screen || !screen->isVisible()) {
        co_return std::nullopt;
    }
    platform::ui::Router* router = platform::ui::Router::of(screen);
    if (router == nullptr) {
        co_return std::nullopt;
    }
    platform::ui::DialogOptions options;
    options.fullWindow = true;
    options.cornerRadius = 0;
    const CropEncoder encoder = services.encoder;
    const QImage picture = decoded.image;
    QCoro::Task<platform::ui::Router::Result> cropping = router->showDialog(
        [picture, encoder](const platform::ui::DialogHandle& handle) -> QWidget* {
            return new ProfilePictureCropScreen(picture, handle, encoder);
        },
        options);
    const platform::ui::Router::Result result = co_await cropping;
    // A dialog closed without a byte array as its result counts as no picture.
    if (!result || result->typeId() != QMetaType::QByteArray) {
        co_return std::nullopt;
    }
    co_return result->toByteArray();
}

std::vector<QString> profilePictureAddressesToEvict(const std::optional<QString>& newAddress,
                                                    const std::optional<QString>& oldAddress) {
    std::vector<QString> addresses;
    for (const std::optional<QString>& address : {oldAddress, newAddress}) {
        // Old "a" and new "a" give one entry; a missing old and an empty new give none.
        if (address && !address->isEmpty() &&
            std::find(addresses.begin(), addresses.end(), *address) == addresses.end()) {
            addresses.push_back(*address);
        }
    }
    return addresses;
}

void evictProfilePictureCaches(const std::optional<QString>& newAddress,
                               const std::optional<QString>& oldAddress) {
    for (const QString& address : profilePictureAddressesToEvict(newAddress, oldAddress)) {
        const QUrl url(address);
        if (QAbstractNetworkCache* cache = platform::ui::NetworkImage::network().cache()) {
            cache->remove(url);
        }
        platform::ui::ImageCache::instance().evict(url.toString(QUrl::FullyEncoded));
    }
}

QCoro::Task<void> uploadProfilePictureWithCacheEviction(AuthCubit& auth, QByteArray jpegBytes) {
    auto alive = auth.lifetimeToken();
    // Read before the upload because the state can hold a new address afterwards. If both are
    // equal, that one address is still evicted, so the old picture is not served from the caches.
    const std::optional<QString> oldAddress = pictureAddress(auth);
    QCoro::Task<core::models::Json> uploading = auth.updateProfilePicture(std::move(jpegBytes));
    co_await uploading;
    if (alive.gone("[ProfilePhoto] upload")) {
        co_return;
    }
    evictProfilePictureCaches(pictureAddress(auth), oldAddress);
}

QCoro::Task<bool> changeProfilePhoto(QWidget* context, ProfilePhotoServices services) {
    // services is moved into the next call, so the pointer is taken out first.
    AuthCubit* auth = services.auth;
    QCoro::Task<std::optional<QByteArray>> picking = pickCropProfileImage(context, std::move(services));
    const std::optional<QByteArray> jpeg = co_await picking;
    if (!jpeg || jpeg->isEmpty()) {
        co_return false;
    }
    QCoro::Task<void> uploading = uploadProfilePictureWithCacheEviction(*auth, *jpeg);
    co_await uploading;
    co_return true;
}

}  // namespace tandrell::accounts
