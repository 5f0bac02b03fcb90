/*
 * Builds the model catalogue and the selected-model state; the catalogue watches the custom
 * models, so it is rebuilt when they change.
 */
#include "screens/ai_model_selection_screen_state.h"

#include "providers/custom_model_provider.h"

namespace quillmere {

AIModelPtr initialSelectedModel()
{
    // A function-local static, made once on the first call; every call then returns the same
    // pointer.
    static const AIModelPtr model = std::make_shared<const AIModel>(AIModel{
        QStringLiteral("Gemini 2.5 Flash Preview"),
        QStringLiteral("Adaptive thinking, cost efficiency with multimodal capabilities"),
        AIBrand::google,
        kDefaultModelCode,
        1000000,
        QStringLiteral("PREVIEW"),
        std::nullopt,
    });
    return model;
}

const state::Provider<QList<AIModelPtr>> aiModelsProvider("aiModelsProvider", [](state::Ref &ref) {
    QList<AIModelPtr> models = makeBuiltInModels();
    // Custom models come after the built-ins; watching them makes this provider recompute on their
    // change.
    models.append(ref.watch(customModelsProvider));
    return models;
});

const state::StateProvider<AIModelPtr> selectedModelProvider("selectedModelProvider",
                                                             [](state::Ref &) {
                                                                 return initialSelectedModel();
                                                             });

} // namespace quillmere
