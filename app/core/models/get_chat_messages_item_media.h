#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <tuple>

#include "core/models/wire_model.h"

namespace tandrell::core::models {

// One attachment of a message. The local files (the one this device sent, the copy it fetched) and the
// fetch flag are this device's own facts: never read from the server's JSON, where anyone who posts could
// name any file on this machine, and never written.
struct GetChatMessagesItemMedia : WireModel<GetChatMessagesItemMedia> {
    std::string name;
    double size = 0.0;
    std::string type;     // "image", "video", "audio", "document" or "other"
    std::string fileUrl;  // empty until uploaded
    std::optional<std::string> downloadedFilePath;
    bool isLoadingDownloadedFilePath = false;
    std::optional<std::string> url;
    std::optional<std::string> localPath;
    std::optional<std::string> thumbnailUrl;
    std::optional<std::string> thumbnailUploadName;
    std::optional<std::string> thumbnailOriginalFileName;
    std::string mimeType;
    std::string uploadName;  // empty until uploaded

    static constexpr std::string_view kTypeName = "GetChatMessagesItemMedia";
    static constexpr auto describe() {
        using M = GetChatMessagesItemMedia;
        return std::tuple{required("name", &M::name),
                          defaulted("size", &M::size),
                          required("type", &M::type),
                          required("fileUrl", &M::fileUrl),
                          transient("downloadedFilePath", &M::downloadedFilePath),
                          transient("isLoadingDownloadedFilePath", &M::isLoadingDownloadedFilePath),
                          optional("url", &M::url),
                          transient("localPath", &M::localPath),
                          optional("thumbnailUrl", &M::thumbnailUrl),
                          optional("thumbnailUploadName", &M::thumbnailUploadName),
                          optional("thumbnailOriginalFileName", &M::thumbnailOriginalFileName),
                          required("mimeType", &M::mimeType),
                          required("uploadName", &M::uploadName)};
    }
    bool operator==(const GetChatMessagesItemMedia&) const = default;
};

extern template struct WireModel<GetChatMessagesItemMedia>;

}  // namespace tandrell::core::models
