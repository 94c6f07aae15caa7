// A stand-in application library planted where the host must not look (the current directory).
#include <cstdio>
#include <cstdlib>

#include "ue/embedding.h"

extern "C" UE_APP_EXPORT int ue_app_main(const UeAppContext*) {
    std::printf("planted app started\n");
    std::fflush(stdout);
    std::_Exit(3);
}
