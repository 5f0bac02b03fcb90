/*
 * Keeps one screen cell per route in the state container, each empty at first because unbound
 * returns no screen. screenProviderOf maps a route to its cell, and screenOf reads that cell in
 * the container of the scope that holds the context widget. navigateTo passes a bound screen to
 * the shell's navigation, which raises the cancel flag before showing it. An unbound route is
 * reported on the console and not shown.
 */
#include "widgets/shell/routes.h"

#include "utils/console.h"
#include "widgets/scope/provider_scope.h"
#include "widgets/shell/app_shell.h"

namespace quillmere {

namespace {
ContentScreenPtr unbound(state::Ref &)
{
    return ContentScreenPtr();
}
} // namespace

const state::StateProvider<ContentScreenPtr> workspaceScreenProvider("workspaceScreenProvider",
                                                                     unbound);
const state::StateProvider<ContentScreenPtr> modelsScreenProvider("modelsScreenProvider", unbound);
const state::StateProvider<ContentScreenPtr> promptsScreenProvider("promptsScreenProvider",
                                                                   unbound);
const state::StateProvider<ContentScreenPtr> settingsScreenProvider("settingsScreenProvider",
                                                                    unbound);

const state::StateProvider<ContentScreenPtr> &screenProviderOf(Route route)
{
    switch (route) {
    case Route::workspace:
        return workspaceScreenProvider;
    case Route::models:
        return modelsScreenProvider;
    case Route::prompts:
        return promptsScreenProvider;
    case Route::settings:
        return settingsScreenProvider;
    }
    // Reached only for a value outside the four enumerators; it falls back to the workspace cell
    // so the function always returns a reference.
    return workspaceScreenProvider;
}

ContentScreenPtr screenOf(const QWidget *context, Route route)
{
    return containerOf(context).read(screenProviderOf(route));
}

bool navigateTo(const QWidget *context, Route route)
{
    auto screen = screenOf(context, route);
    if (!screen) {
        // The cell's name less its suffix is the route's own name.
        const QString cell = QString::fromLatin1(screenProviderOf(route).name());
        // For the settings route the name loses its 14-character suffix, and the line reads
        // "[navigation] No settings screen is registered".
        consoleLine(QStringLiteral("[navigation] No ")
                    + cell.chopped(QLatin1String("ScreenProvider").size())
                    + QStringLiteral(" screen is registered"));
        return false;
    }
    AppShellNavigationExtension::navigateTo(context, std::move(screen));
    return true;
}

} // namespace quillmere
