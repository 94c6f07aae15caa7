#pragma once

#include "platform/http/request_options.h"
#include "platform/http/response.h"

#include <QCoroTask>
#include <exception>

namespace platform::http {

class HttpClient;

// One step of the pipeline. onRequest may change the request or reject it by throwing; a rejection
// there reaches the caller directly. onError sees every failed send: it resolves with a response,
// or throws (the incoming error unchanged, or a new one) to hand the failure on.
class Interceptor {
public:
    virtual ~Interceptor() = default;
    virtual QCoro::Task<void> onRequest(RequestOptions& request);
    virtual QCoro::Task<Response> onError(std::exception_ptr error);
};

}  // namespace platform::http
