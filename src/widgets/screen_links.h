#pragma once

// Screens that a lower layer opens without naming them. The root registers them at start-up.

#include "state/container.h"
#include "widgets/content_screen.h"

namespace quillmere {

/// The settings screen; null until the root registers it, and then its openers do nothing.
extern const state::StateProvider<ContentScreenPtr> settingsScreenProvider;

/// Shows the registered settings screen in the right pane; false when none is registered.
bool openSettingsScreen(const QWidget *context);

} // namespace quillmere
