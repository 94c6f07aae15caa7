/*
 * The default steps of an interceptor let a request pass unchanged and hand a failure on.
 */
#include "platform/http/interceptor.h"

namespace platform::http {

QCoro::Task<void> Interceptor::onRequest(RequestOptions&) {
    co_return;
}

QCoro::Task<Response> Interceptor::onError(std::exception_ptr error) {
    std::rethrow_exception(error);
    // Never reached, but it makes this a coroutine, so the exception travels in the task.
    co_return Response{};
}

}  // namespace platform::http
