#pragma once

#include "platform/http/interceptor.h"

namespace tandrell::core {

class DioClient;

// The request half of the client's interceptor pair: connectivity gate, session header, base-URL
// synchronisation, request log line.
class RequestStep : public platform::http::Interceptor {
public:
    explicit RequestStep(DioClient& client) : client_(client) {}
    QCoro::Task<void> onRequest(platform::http::RequestOptions& request) override;

    static constexpr const char* kOfflineMessage =
        "No internet connection. Check your network and try again.";

private:
    DioClient& client_;
};

}  // namespace tandrell::core
