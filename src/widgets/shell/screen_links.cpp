/*
 * Opens the settings screen through the shell's navigation when the root has registered one in the
 * context's scope; otherwise it writes a console line and returns false.
 */
#include "widgets/shell/screen_links.h"

#include "utils/console.h"
#include "widgets/scope/provider_scope.h"
#include "widgets/shell/app_shell.h"

namespace quillmere {

bool openSettingsScreen(const QWidget *context)
{
    auto screen = containerOf(context).read(settingsScreenProvider);
    if (!screen) {
        consoleLine(QStringLiteral("[navigation] No settings screen is registered"));
        return false;
    }
    AppShellNavigationExtension::navigateTo(context, std::move(screen));
    return true;
}

} // namespace quillmere
