#pragma once

#include "models/ai_brand.h"
#include "models/ai_model.h"
#include "services/ai_service.h"
#include "state/container.h"

#include <QString>

#include <optional>

namespace quillmere {

/// The per-provider key provider of `brand` (declared in providers/custom_model_provider.h).
const state::Provider<std::optional<QString>> &apiKeyProviderOf(AIBrand brand);

/// The model code the AI service uses.
extern const state::StateProvider<QString> currentModelProvider;
/// The AI service, built from the four keys and the current model code; dropped while unwatched.
extern const state::Provider<AiServicePtr> aiServiceProvider;
/// The name by which the rest of the system reads the AI service.
extern const state::Provider<AiServicePtr> aiProvider;
/// True while an analysis is generated.
extern const state::StateProvider<bool> isGeneratingProvider;

} // namespace quillmere
