#pragma once

// Screens that a lower layer opens without naming them. The root registers them at start-up.

#include "widgets/shell/app_shell.h"

namespace quillmere {

/// Shows the registered settings screen in the right pane; false when none is registered.
bool openSettingsScreen(const QWidget *context);

} // namespace quillmere
