/*
 * Fills in the page builders of the route table and of the settings dialog. Each lambda holds its
 * own copy of the service getter, so it stays usable after this call; the compact form is the same
 * SettingsScreen without the desktop layout.
 */
#include "root/settings/settings_pages.h"

#include "root/settings/settings_screen.h"
#include "shell/widgets/settings_dialog.h"

namespace tandrell::shell {

void installSettingsPages(ShellPages& pages, std::function<SettingsServices()> settings,
                          std::function<DeveloperOptionsServices()> developerOptions) {
    pages.settings = [settings](bool useDesktopLayout) -> QWidget* {
        return new SettingsScreen(settings(), useDesktopLayout);
    };
    pages.developerOptions = [developerOptions]() -> QWidget* {
        return new DeveloperOptionsScreen(developerOptions());
    };
    SettingsDialog::setCompactForm([settings](const platform::ui::DialogHandle&) -> QWidget* {
        return new SettingsScreen(settings(), false);
    });
}

}  // namespace tandrell::shell
