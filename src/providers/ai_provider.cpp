#include "providers/ai_provider.h"

#include "models/ai_model.h"
#include "providers/custom_model_provider.h"
#include "utils/console.h"

namespace quillmere {

using state::Lifetime;
using state::Ref;

const state::StateProvider<QString> currentModelProvider("currentModelProvider",
                                                         [](Ref &) { return kDefaultModelCode; });

const state::Provider<AiServicePtr> aiServiceProvider(
    "aiServiceProvider",
    [](Ref &ref) {
        // Read first and watched after the service has started listening: a key change then
        // reaches the running service before it makes this provider build the next one.
        auto gemini = ref.read(geminiApiKeyProvider);
        auto openAI = ref.read(openAIApiKeyProvider);
        auto anthropic = ref.read(anthropicApiKeyProvider);
        auto xai = ref.read(xAIApiKeyProvider);
        const QString modelCode = ref.read(currentModelProvider);

        consoleLine(QStringLiteral("[aiServiceProvider] Creating service with keys available: "
                                   "Gemini: ")
                    + presenceFlag(gemini) + QStringLiteral(", OpenAI: ") + presenceFlag(openAI)
                    + QStringLiteral(", Anthropic: ") + presenceFlag(anthropic)
                    + QStringLiteral(", xAI: ") + presenceFlag(xai));
        consoleLine(QStringLiteral("[aiServiceProvider] Using model: ") + modelCode);

        auto service = AiService::create(ref, std::move(gemini), std::move(openAI),
                                         std::move(anthropic), std::move(xai), modelCode);
        ref.watch(geminiApiKeyProvider);
        ref.watch(openAIApiKeyProvider);
        ref.watch(anthropicApiKeyProvider);
        ref.watch(xAIApiKeyProvider);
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
