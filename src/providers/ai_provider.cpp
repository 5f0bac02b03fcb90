#include "providers/ai_provider.h"

#include "models/ai_model.h"
#include "providers/custom_model_provider.h"
#include "utils/console.h"

#include <QByteArray>

namespace quillmere {

using state::Lifetime;
using state::Ref;

const std::array<AIBrandInfo, 4> &aiBrands()
{
    static const std::array<AIBrandInfo, 4> table = {{
        {AIBrand::google, QStringLiteral("Google"), QStringLiteral("images/icons/gemini-color.svg"),
         QStringLiteral("gemini"), QStringLiteral("Gemini"), &geminiApiKeyProvider,
         QStringLiteral("https://generativelanguage.googleapis.com"), "QUILLMERE_GEMINI_BASE_URL"},
        {AIBrand::anthropic, QStringLiteral("Anthropic"),
         QStringLiteral("images/icons/anthropic.svg"), QStringLiteral("anthropic"),
         QStringLiteral("Anthropic"), &anthropicApiKeyProvider,
         QStringLiteral("https://api.anthropic.com"), "QUILLMERE_ANTHROPIC_BASE_URL"},
        {AIBrand::openai, QStringLiteral("OpenAI"), QStringLiteral("images/icons/openai.svg"),
         QStringLiteral("openai"), QStringLiteral("OpenAI"), &openAIApiKeyProvider,
         QStringLiteral("https://api.openai.com"), "QUILLMERE_OPENAI_BASE_URL"},
        {AIBrand::xai, QStringLiteral("xAI"), QStringLiteral("images/icons/grok.svg"),
         QStringLiteral("xai"), QStringLiteral("xAI"), &xAIApiKeyProvider,
         QStringLiteral("https://api.x.ai"), "QUILLMERE_XAI_BASE_URL"},
    }};
    return table;
}

const AIBrandInfo &brandInfo(AIBrand brand)
{
    return aiBrands()[static_cast<std::size_t>(brand)];
}

const std::array<const AIBrandInfo *, 4> &aiBrandsInKeyOrder()
{
    static const std::array<const AIBrandInfo *, 4> order = {
        &brandInfo(AIBrand::google), &brandInfo(AIBrand::openai), &brandInfo(AIBrand::anthropic),
        &brandInfo(AIBrand::xai)};
    return order;
}

const AIBrandInfo *brandWithKeyName(const QString &keyProviderName)
{
    for (const AIBrandInfo &info : aiBrands()) {
        if (info.keyProviderName == keyProviderName)
            return &info;
    }
    return nullptr;
}

QString baseUrl(AIBrand brand)
{
    static const std::array<QString, 4> urls = [] {
        std::array<QString, 4> out;
        for (const AIBrandInfo &info : aiBrands()) {
            QString value = qEnvironmentVariable(info.baseUrlVariable);
            if (value.isEmpty())
                value = info.builtInBaseUrl;
            while (value.endsWith(u'/'))
                value.chop(1);
            out[static_cast<std::size_t>(info.brand)] = value;
        }
        return out;
    }();
    return urls[static_cast<std::size_t>(brand)];
}

QString keyFlags(const std::function<QString(const AIBrandInfo &)> &flagOf)
{
    QString text;
    for (const AIBrandInfo *info : aiBrandsInKeyOrder()) {
        if (!text.isEmpty())
            text += QStringLiteral(", ");
        text += info->keyLabel + QStringLiteral(": ") + flagOf(*info);
    }
    return text;
}

const state::StateProvider<QString> currentModelProvider("currentModelProvider",
                                                         [](Ref &) { return kDefaultModelCode; });

const state::Provider<AiServicePtr> aiServiceProvider(
    "aiServiceProvider",
    [](Ref &ref) {
        // Read first and watched after the service has started listening: a key change then
        // reaches the running service before it makes this provider build the next one.
        AiService::Keys keys;
        for (const AIBrandInfo *info : aiBrandsInKeyOrder())
            keys[static_cast<std::size_t>(info->brand)] = ref.read(*info->keyProvider);
        const QString modelCode = ref.read(currentModelProvider);

        consoleLine(QStringLiteral("[aiServiceProvider] Creating service with keys available: ")
                    + keyFlags([&](const AIBrandInfo &info) {
                          return presenceFlag(keys[static_cast<std::size_t>(info.brand)]);
                      }));
        consoleLine(QStringLiteral("[aiServiceProvider] Using model: ") + modelCode);

        auto service = AiService::create(ref, std::move(keys), modelCode);
        for (const AIBrandInfo *info : aiBrandsInKeyOrder())
            ref.watch(*info->keyProvider);
        ref.watch(currentModelProvider);
        state::Container *container = &ref.container();
        container->afterFrame(
            [container, service] { container->set(currentModelProvider, service->modelCode()); });
        return service;
    },
    Lifetime::AutoDispose);

const state::Provider<AiServicePtr> aiProvider(
    "aiProvider", [](Ref &ref) { return ref.watch(aiServiceProvider); }, Lifetime::AutoDispose);

const state::StateProvider<bool> isGeneratingProvider("isGeneratingProvider",
                                                      [](Ref &) { return false; });

} // namespace quillmere
