#pragma once

#include "accounts/profile_picture_crop_screen.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QString>

#include <functional>
#include <optional>
#include <vector>

class QWidget;

namespace tandrell::core {
class LoggerRepository;
}  // namespace tandrell::core

namespace tandrell::accounts {

class AuthCubit;

// What the file picker gave: the bytes when it read them, else the file's path.
struct PickedImageFile {
    std::optional<QByteArray> bytes;
    QString path;
};

// The choice of one picture file; none when the user cancels.
class ProfileImagePicker {
public:
    virtual ~ProfileImagePicker() = default;
    virtual QCoro::Task<std::optional<PickedImageFile>> pickImage(QWidget* context) = 0;
};

// The system's file dialog, for picture files.
class NativeProfileImagePicker : public ProfileImagePicker {
public:
    QCoro::Task<std::optional<PickedImageFile>> pickImage(QWidget* context) override;
};

struct ProfilePhotoServices {
    core::LoggerRepository* logger = nullptr;
    AuthCubit* auth = nullptr;
    // The system's file dialog when null.
    ProfileImagePicker* picker = nullptr;
    // Shows a notice (type, message).
    std::function<void(const QString&, const QString&)> notify;
    // The crop screen's encoder; the profile JPEG when not set.
    CropEncoder encoder;
};

// Picks a picture file and lets the user crop it square: the JPEG bytes, or none when the user cancels or the
// file cannot be read as a picture (the notice "Unable to read the selected file").
QCoro::Task<std::optional<QByteArray>> pickCropProfileImage(QWidget* context, ProfilePhotoServices services);

// Uploads the JPEG as the profile picture, then evicts the old and the new address from the image caches.
// A failed upload propagates and evicts nothing.
QCoro::Task<void> uploadProfilePictureWithCacheEviction(AuthCubit& auth, QByteArray jpegBytes);

// The addresses to evict: the non-empty ones, old first, each once.
std::vector<QString> profilePictureAddressesToEvict(const std::optional<QString>& newAddress,
                                                    const std::optional<QString>& oldAddress);
// Removes each of those addresses from the image network's response cache, then from the decoded-image cache.
void evictProfilePictureCaches(const std::optional<QString>& newAddress,
                               const std::optional<QString>& oldAddress);

// The whole change of the profile photo, for the settings screen: pick, crop square, upload, and every avatar
// shows the new picture. True when a new picture was uploaded; false when the user cancelled. A failed upload
// propagates after the session holder's notice.
QCoro::Task<bool> changeProfilePhoto(QWidget* context, ProfilePhotoServices services);

}  // namespace tandrell::accounts
