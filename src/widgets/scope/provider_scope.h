#pragma once

#include "state/container.h"

#include <QWidget>

namespace quillmere {

/// Marks `root` as the widget below which `container` is the application's state container.
void setProviderScope(QWidget *root, state::Container *container);

/// The state container of the nearest marked widget at or above `context`. A widget outside
/// every scope is a bug: a debug build stops with a message naming the widget, a release build
/// throws std::logic_error.
state::Container &containerOf(const QWidget *context);

/// Whether `context` is inside a scope.
bool isInProviderScope(const QWidget *context);

/// The outermost marked widget at or above `context`. Window-level parts (dialogs, message bars)
/// hang from it, so they reach the same container and theme as the screen that opened them.
/// Outside every scope it fails like containerOf.
QWidget *scopeRoot(const QWidget *context);

} // namespace quillmere
