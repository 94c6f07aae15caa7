#pragma once

#include "root/settings/developer_options_screen.h"
#include "root/settings/settings_services.h"
#include "shell/routes/app_routes.h"

#include <functional>

namespace tandrell::shell {

// Puts the settings page ("/settings") and the developer options ("/developer-options") into the route
// table's pages, and the compact settings form into the settings dialog. The services are read when a page
// is built.
void installSettingsPages(ShellPages& pages, std::function<SettingsServices()> settings,
                          std::function<DeveloperOptionsServices()> developerOptions);

}  // namespace tandrell::shell
