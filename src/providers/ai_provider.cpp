/*
 * Builds the AI service from the four brand keys and the current model code. The service is
 * rebuilt whenever a key or the code changes, and it is dropped when nothing watches it. Small
 * state cells hold the chosen model and whether an analysis is running.
 */
#include "providers/ai_provider.h"

#include "models/ai_model.h"
#include "providers/custom_model_provider.h"
#include "utils/console.h"

namespace quillmere {

using state::Lifetime;
using state::Ref;

const state::Provider<std::optional<QString>> &apiKeyProviderOf(AIBrand brand)
{
    // Every brand except xai returns from inside the switch. xai breaks out and reaches the final
    // return, as would any value outside the enum.
    switch (brand) {
    case AIBrand::google:
        return geminiApiKeyProvider;
    case AIBrand::anthropic:
        return anthropicApiKeyProvider;
    case AIBrand::openai:
        return openAIApiKeyProvider;
    case AIBrand::xai:
        break;
    }
    return xAIApiKeyProvider;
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
            keys[static_cast<std::size_t>(info->brand)] = ref.read(apiKeyProviderOf(info->brand));
        const QString modelCode = ref.read(currentModelProvider);

        consoleLine(QStringLiteral("[aiServiceProvider] Creating service with keys available: ")
                    + keyFlags([&](const AIBrandInfo &info) {
                          return presenceFlag(keys[static_cast<std::size_t>(info.brand)]);
                      }));
        consoleLine(QStringLiteral("[aiServiceProvider] Using model: ") + modelCode);

        state::Container *container = &ref.container();
        // The callback lets the service write a new model code back into the container. That write
        // changes a watched provider, so the next build uses the new code.
        auto service = AiService::create(
            *container, std::move(keys), modelCode,
            [container](const QString &code) { container->set(currentModelProvider, code); });
        // Raw pointer: this build holds the service while these listens last.
        AiService *self = service.get();
        for (const AIBrandInfo *info : aiBrandsInKeyOrder()) {
            // The brand becomes an AiProviderType by its underlying value, so the two enums must
            // list brands in the same order. Only the new key is passed to the running service.
            ref.listen(apiKeyProviderOf(info->brand),
                       [self, type = static_cast<AiProviderType>(info->brand)](
                           const std::optional<QString> &, const std::optional<QString> &next) {
                           self->onKeyChanged(type, next);
                       });
        }
        for (const AIBrandInfo *info : aiBrandsInKeyOrder())
            ref.watch(apiKeyProviderOf(info->brand));
        ref.watch(currentModelProvider);
        // After the current frame, the code the service ended up with is stored back, so
        // currentModelProvider matches the service.
        container->afterFrame(
            [container, service] { container->set(currentModelProvider, service->modelCode()); });
        return service;
    },
    Lifetime::AutoDispose);

// Forwards aiServiceProvider. Watching it keeps the service alive, because both providers
// auto-dispose.
const state::Provider<AiServicePtr> aiProvider(
    "aiProvider", [](Ref &ref) { return ref.watch(aiServiceProvider); }, Lifetime::AutoDispose);

const state::StateProvider<bool> isGeneratingProvider("isGeneratingProvider",
                                                      [](Ref &) { return false; });

} // namespace quillmere
