#pragma once

#include "app_theme.h"
#include "state/container.h"

#include <memory>

namespace quillmere {

using ThemePtr = std::shared_ptr<const AppTheme>;

/// The theme in force, set by the application root whenever the theme mode, the accent colour or
/// the platform's appearance changes. Screens read their colours from it.
extern const state::StateProvider<ThemePtr> currentThemeProvider;

/// The platform's own light or dark appearance (what the system theme mode follows).
extern const state::StateProvider<Brightness> platformBrightnessProvider;

/// The current theme of the container above `context`, or the default dark theme outside one.
ThemePtr currentTheme(const QWidget *context);

} // namespace quillmere
