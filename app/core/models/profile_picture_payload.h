#pragma once

#include <string>
#include <string_view>
#include <tuple>

#include "core/models/wire_model.h"

namespace tandrell::core::models {

// A stored picture file. Its JSON is also kept in the persisted session, so the keys are a storage format.
struct ProfilePicturePayload : WireModel<ProfilePicturePayload> {
    std::string uploadedFileName;
    std::string originalFileName;
    std::string fileUrl;

    static constexpr std::string_view kTypeName = "ProfilePicturePayload";
    static constexpr auto describe() {
        using M = ProfilePicturePayload;
        return std::tuple{required("uploadedFileName", &M::uploadedFileName),
                          required("originalFileName", &M::originalFileName),
                          required("fileUrl", &M::fileUrl)};
    }
    bool operator==(const ProfilePicturePayload&) const = default;
};

extern template struct WireModel<ProfilePicturePayload>;

}  // namespace tandrell::core::models
