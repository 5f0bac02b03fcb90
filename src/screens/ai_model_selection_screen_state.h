#pragma once

// The model catalogue and the selected model record (the screen itself lives beside this).

#include "models/ai_model.h"
#include "state/container.h"

#include <QList>

namespace quillmere {

/// Sixteen newly made built-in models followed by the current custom models; recomputed, with
/// new records throughout, whenever the custom models are reloaded.
extern const state::Provider<QList<AIModelPtr>> aiModelsProvider;

/// The selected model record; starts as a constant record equal to the default catalogue row
/// but never one of the catalogue's entries.
extern const state::StateProvider<AIModelPtr> selectedModelProvider;

/// The constant record selectedModelProvider starts with.
AIModelPtr initialSelectedModel();

} // namespace quillmere
