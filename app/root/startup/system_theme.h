#pragma once

namespace platform::ui {
class SystemBrightness;
}  // namespace platform::ui

namespace tandrell::shell {

// The operating system's theme setting, followed for the life of the process.
platform::ui::SystemBrightness& operatingSystemBrightness();
// Whether it is dark.
bool operatingSystemIsDark();

}  // namespace tandrell::shell
