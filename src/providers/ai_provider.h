#pragma once

#include "models/ai_model.h"
#include "services/ai_service.h"
#include "state/container.h"

#include <QString>

#include <array>
#include <functional>
#include <optional>

namespace quillmere {

/// One of the four AI providers: the one table from which start-up, the key holder, the AI
/// service and the screens take a provider's names, key and address.
struct AIBrandInfo
{
    AIBrand brand; // also the service's AiProviderType of the same index
    QString label; // "Google", "Anthropic", "OpenAI", "xAI"
    QString iconAsset; // e.g. "images/icons/gemini-color.svg"
    QString keyProviderName; // "gemini", "anthropic", "openai", "xai": the key's name everywhere
    QString keyLabel; // "Gemini", "Anthropic", "OpenAI", "xAI": how console lines name the key
    const state::Provider<std::optional<QString>> *keyProvider; // the per-provider key provider
    QString builtInBaseUrl; // scheme and host, no trailing slash
    const char *baseUrlVariable; // the environment variable that replaces it
};

/// The four providers in brand order: google, anthropic, openai, xai.
const std::array<AIBrandInfo, 4> &aiBrands();

const AIBrandInfo &brandInfo(AIBrand brand);

/// The four in the order their keys are read, listed and reported: gemini, openai, anthropic,
/// xai.
const std::array<const AIBrandInfo *, 4> &aiBrandsInKeyOrder();

/// The provider whose key is named `keyProviderName`; null for any other name.
const AIBrandInfo *brandWithKeyName(const QString &keyProviderName);

/// The provider's base address: its environment variable when set at the first call, else the
/// built-in one; kept for the life of the process.
QString baseUrl(AIBrand brand);

/// "Gemini: <flag>, OpenAI: <flag>, Anthropic: <flag>, xAI: <flag>", in key order.
QString keyFlags(const std::function<QString(const AIBrandInfo &)> &flagOf);

/// The model code the AI service uses.
extern const state::StateProvider<QString> currentModelProvider;
/// The AI service, built from the four keys and the current model code; dropped while unwatched.
extern const state::Provider<AiServicePtr> aiServiceProvider;
/// The name by which the rest of the system reads the AI service.
extern const state::Provider<AiServicePtr> aiProvider;
/// True while an analysis is generated.
extern const state::StateProvider<bool> isGeneratingProvider;

} // namespace quillmere
