// The application library of the Qt engine tests: it records how the engine started it.
#pragma once

#include "ue/embedding.h"

extern "C" {
// The context of the latest start (its argv copied).
UE_APP_EXPORT const UeAppContext* ue_test_app_context(void);
UE_APP_EXPORT int ue_test_app_starts(void);
// The arguments of the latest start, joined by '|'.
UE_APP_EXPORT const char* ue_test_app_arguments(void);
}
