#pragma once

#include "state/container.h"

namespace quillmere {

/// Raised by the navigation on every call (it notifies on every assignment); the workspace
/// lowers it.
extern const state::StateProvider<bool> shouldCancelOperationsProvider;

} // namespace quillmere
