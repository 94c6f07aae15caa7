#pragma once

namespace tandrell::shell {

// Whether the operating system's theme setting is dark (followed for the life of the process).
bool operatingSystemIsDark();

}  // namespace tandrell::shell
