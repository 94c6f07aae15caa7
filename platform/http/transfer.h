#pragma once

#include "platform/http/http_error.h"
#include "platform/http/request_options.h"
#include "platform/http/response.h"

#include <QCoroTask>
#include <QNetworkAccessManager>
#include <QSslConfiguration>
#include <optional>

namespace platform::http::detail {

// One exchange on the wire, without redirects or status checks: yields the response of any status,
// throws HttpError for time-outs and transport failures. The reply is aborted when `owner` is destroyed, and
// the exchange fails with kind cancel when the manager goes away with the reply; the manager and `owner` are
// not touched after the start.
QCoro::Task<Response> transfer(QNetworkAccessManager& manager, const QObject& owner, RequestOptions request,
                               QUrl url, std::optional<QSslConfiguration> ssl);

}  // namespace platform::http::detail
