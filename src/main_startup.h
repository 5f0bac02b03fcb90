#pragma once

// What the entry point reads before the user interface starts, and the start of the interface.

#include "providers/custom_model_provider.h"
#include "providers/theme_provider.h"
#include "state/container.h"

#include <QColor>
#include <QString>
#include <QWidget>

#include <QCoroTask>

#include <optional>
#include <vector>

namespace quillmere {

struct StartupValues
{
    ApiKeyMap keys; // the four provider names in key order, each with its stored key or none
    ThemeMode themeMode = kDefaultThemeMode;
    QColor accentColor = QColor::fromRgba(kDefaultAccentColor);
};

/// Steps 5 to 8 of the start-up: the database, the stored keys (with their console line), the
/// theme mode and the accent colour. A value that cannot be read is logged and left at its
/// default, so bad stored data never stops the start.
QCoro::Task<StartupValues> readStartupValues();

/// `overrides` and the bindings of the shell's routes (workspace, models, prompts, settings) to
/// their screens.
std::vector<state::Override> withScreenRoutes(std::vector<state::Override> overrides);

/// Starts the user interface: the state container with the start-up values as initial values,
/// holding the application root, made inside `parent`. Returns the root widget, which owns the
/// container.
QWidget *runApp(StartupValues values, QWidget *parent = nullptr);

} // namespace quillmere
