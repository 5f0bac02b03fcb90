#pragma once

#include "app_theme.h"
#include "state/container.h"

#include <functional>
#include <memory>

class QWidget;

namespace quillmere {

using ThemePtr = std::shared_ptr<const AppTheme>;

/// The theme in force, set by the application root whenever the theme mode, the accent colour or
/// the platform's appearance changes. Screens read their colours from it.
extern const state::StateProvider<ThemePtr> currentThemeProvider;

/// The platform's own light or dark appearance (what the system theme mode follows).
extern const state::StateProvider<Brightness> platformBrightnessProvider;

/// The current theme of the container above `context`. Outside every scope a debug build stops
/// (see containerOf); a release build falls back to the built-in dark theme.
ThemePtr currentTheme(const QWidget *context);

/// Calls `apply` with the current theme now and again on every change while `widget` lives.
/// `widget` must already be inside a scope.
void bindTheme(QWidget *widget, std::function<void(const AppTheme &)> apply);

} // namespace quillmere
