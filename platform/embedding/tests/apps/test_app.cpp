/*
 * Records each start, its context and its arguments joined with '|', for a test to read back
 * through the exported getters.
 */
#include <string>

#include "../test_app.h"

namespace {

UeAppContext lastContext{};
int starts = 0;
std::string arguments;

}  // namespace

extern "C" {

UE_APP_EXPORT int ue_app_main(const UeAppContext* context) {
    lastContext = *context;
    arguments.clear();
    for (int i = 0; i < context->argc; ++i) {
        arguments += (i ? "|" : "") + std::string(context->argv[i]);
    }
    // The array belongs to the caller, so the kept copy drops the pointer and the joined text
    // stands in.
    lastContext.argv = nullptr;
    ++starts;
    return 0;
}

UE_APP_EXPORT const UeAppContext* ue_test_app_context(void) {
    return &lastContext;
}
UE_APP_EXPORT int ue_test_app_starts(void) {
    return starts;
}
UE_APP_EXPORT const char* ue_test_app_arguments(void) {
    return arguments.c_str();
}
}
