#include "shell/startup/system_theme.h"

#include "platform/ui/system_brightness.h"

namespace tandrell::shell {

bool operatingSystemIsDark() {
    static auto* brightness = new platform::ui::SystemBrightness;  // lives as long as the process
    return brightness->isDark();
}

}  // namespace tandrell::shell
