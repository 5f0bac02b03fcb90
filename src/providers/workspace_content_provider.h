#pragma once

// The workspace's shared cells: they outlive every workspace and restore it after a pane swap.

#include "state/container.h"

#include <QString>

#include <optional>

namespace quillmere {

/// Raised by the navigation on every call (it notifies on every assignment); the workspace
/// lowers it.
extern const state::StateProvider<bool> shouldCancelOperationsProvider;

/// The question as last typed, enhanced or cleared; none until the first edit.
extern const state::StateProvider<std::optional<QString>> questionContentProvider;

/// The analysis as last streamed or cleared; none until the first run.
extern const state::StateProvider<std::optional<QString>> aiAnalysisContentProvider;

} // namespace quillmere
