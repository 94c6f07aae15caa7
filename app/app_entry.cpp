// The application library's entry point: the engine calls it once, on the first pass of its event loop.
#include <QWidget>

#include "root/startup/app_main.h"
#include "ue/embedding.h"

extern "C" UE_APP_EXPORT int ue_app_main(const UeAppContext* context) {
    if (context == nullptr || context->struct_size < sizeof(UeAppContext) || context->root_view == nullptr) {
        return 1;
    }
    return tandrell::shell::startApplication(context->messenger, static_cast<QWidget*>(context->root_view));
}
