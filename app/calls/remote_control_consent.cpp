/*
 * Provides the consent flow that stands for having none. One stateless object is made on first use
 * and handed to every caller; its tasks finish at once and its queries name no call.
 */
#include "calls/remote_control_consent.h"

namespace tandrell::calls {
namespace {

class NoConsentFlow : public RemoteControlConsent {
public:
    QCoro::Task<void> showRemoteControlRequestDialog(std::string, std::string) override { co_return; }
    std::optional<std::string> openDialogCallId() const override { return std::nullopt; }
    std::optional<std::string> accessibilityWaitCallId() const override { return std::nullopt; }
    QCoro::Task<void> dismissDialog() override { co_return; }
    QCoro::Task<void> abortAccessibilityWait() override { co_return; }
};

}  // namespace

RemoteControlConsent& RemoteControlConsent::none() {
    static NoConsentFlow flow;
    return flow;
}

}  // namespace tandrell::calls
