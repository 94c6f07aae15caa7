// Translation tables: GET /getLocales, outside the session. The store's tables are served in the
// envelope; tests put any payload there, or script failures for the path.
#include "endpoint_families.h"

namespace tandrell::testkit {

void registerLocaleEndpoints(ApiRouter& router, ApiStore& store) {
    auto* s = &store;
    router.add(
        "GET", "/getLocales", [s](const ApiCall&) { return ApiReply::data(s->localeTables); },
        /*requiresSession=*/false);
}

}  // namespace tandrell::testkit
