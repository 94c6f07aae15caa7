#include "calls/views/call_view_services.h"

#include <QtWidgets/QApplication>

namespace tandrell::calls {

namespace {

std::function<CallViewServices()>& sharedProvider() {
    static std::function<CallViewServices()> provider;
    return provider;
}

}  // namespace

CallViewServices CallViewServices::shared() {
    return sharedProvider() ? sharedProvider()() : CallViewServices{};
}

void CallViewServices::setSharedProvider(std::function<CallViewServices()> provider) {
    sharedProvider() = std::move(provider);
}

bool systemReducesAnimations() {
    // Qt reads the system's interface-effects setting where the platform has one.
    return !QApplication::isEffectEnabled(Qt::UI_General);
}

}  // namespace tandrell::calls
