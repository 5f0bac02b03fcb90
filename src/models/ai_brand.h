#pragma once

#include "models/ai_model.h"

#include <QString>

#include <array>
#include <functional>

namespace quillmere {

/// One of the four AI providers: the one table from which start-up, the key holder, the AI
/// service and the screens take a provider's names and address. Its key provider:
/// apiKeyProviderOf in providers/ai_provider.h.
struct AIBrandInfo
{
    AIBrand brand; // also the service's AiProviderType of the same index
    QString label; // "Google", "Anthropic", "OpenAI", "xAI"
    QString iconAsset; // e.g. "images/icons/gemini-color.svg"
    QString keyProviderName; // "gemini", "anthropic", "openai", "xai": the key's name everywhere
    QString keyLabel; // "Gemini", "Anthropic", "OpenAI", "xAI": how console lines name the key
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

} // namespace quillmere
