#include "root/startup/system_theme.h"

#include "platform/ui/system_brightness.h"

namespace tandrell::shell {

platform::ui::SystemBrightness& operatingSystemBrightness() {
    static auto* brightness = new platform::ui::SystemBrightness;  // lives as long as the process
    return *brightness;
}

bool operatingSystemIsDark() {
    return operatingSystemBrightness().isDark();
}

}  // namespace tandrell::shell
