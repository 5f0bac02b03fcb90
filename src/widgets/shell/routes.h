#pragma once

// The screens of the right pane by route. A screen asks for a route and never names another
// screen; the root binds each route to its screen at start-up.

#include "state/container.h"
#include "widgets/shell/content_screen.h"

namespace quillmere {

enum class Route { workspace, models, prompts, settings };

/// The screen of each route; empty until the root binds it.
extern const state::StateProvider<ContentScreenPtr> workspaceScreenProvider;
extern const state::StateProvider<ContentScreenPtr> modelsScreenProvider;
extern const state::StateProvider<ContentScreenPtr> promptsScreenProvider;
extern const state::StateProvider<ContentScreenPtr> settingsScreenProvider;

/// The cell that holds the screen of `route`.
const state::StateProvider<ContentScreenPtr> &screenProviderOf(Route route);

/// The screen bound to `route` in the scope of `context`; none while the route is unbound.
ContentScreenPtr screenOf(const QWidget *context, Route route);

/// Shows the screen of `route` in the right pane, raising the cancel flag first; false, with a
/// console line, while the route is unbound.
bool navigateTo(const QWidget *context, Route route);

} // namespace quillmere
