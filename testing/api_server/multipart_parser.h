#pragma once

#include "recorded_request.h"

#include <optional>
#include <vector>

namespace tandrell::testkit {

// Splits a multipart/form-data body into its parts; nothing when the body does not follow the
// boundary of the content type.
std::optional<std::vector<ReceivedPart>> parseMultipart(const QByteArray& contentType,
                                                        const QByteArray& body);

}  // namespace tandrell::testkit
