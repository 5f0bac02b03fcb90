#include "main_startup.h"
#include "utils/error_text.h"

#include "models/ai_model.h"
#include "my_app.h"
#include "providers/ai_provider.h"
#include "providers/custom_model_provider.h"
#include "services/content_processing_service.h"
#include "services/database.h"
#include "utils/console.h"

#include <exception>

namespace quillmere {

namespace {
// Once one read has failed, the file is locked or broken: the others would only wait it out
// again, so they are skipped and the start goes on.
QCoro::Task<std::optional<QString>> readKey(AppDatabasePtr database, QString provider,
                                            bool &readable)
{
    if (!readable)
        co_return std::nullopt;
    std::exception_ptr failure;
    try {
        co_return co_await database->getApiKey(provider);
    } catch (...) {
        failure = std::current_exception();
    }
    readable = false;
    consoleLine(QStringLiteral("[main] Error reading the stored API key of ") + provider
                + QStringLiteral(": ") + errorText(failure)
                + QStringLiteral("; going on without the stored API keys"));
    co_return std::nullopt;
}
} // namespace

QCoro::Task<StartupValues> readStartupValues()
{
    StartupValues v;
    auto database = AppDatabase::instance();
    bool readable = true;
    v.geminiKey = co_await readKey(database, kGeminiProviderName, readable);
    v.openAIKey = co_await readKey(database, kOpenAIProviderName, readable);
    v.anthropicKey = co_await readKey(database, kAnthropicProviderName, readable);
    v.xAIKey = co_await readKey(database, kXAIProviderName, readable);
    consoleLine(QStringLiteral("[main] Preloaded API keys - Gemini: ") + presenceFlag(v.geminiKey)
                + QStringLiteral(", OpenAI: ") + presenceFlag(v.openAIKey)
                + QStringLiteral(", Anthropic: ") + presenceFlag(v.anthropicKey)
                + QStringLiteral(", xAI: ") + presenceFlag(v.xAIKey));

    std::exception_ptr failure;
    try {
        v.themeMode = co_await ThemePreferences::loadThemeMode();
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        consoleLine(QStringLiteral("[main] Error loading the theme mode: ") + errorText(failure));
        failure = nullptr;
    }
    try {
        v.accentColor = co_await ThemePreferences::loadAccentColor();
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure)
        consoleLine(QStringLiteral("[main] Error loading the accent colour: ")
                    + errorText(failure));
    co_return v;
}

QWidget *runApp(StartupValues values)
{
    const ApiKeyMap keys({{kGeminiProviderName, values.geminiKey},
                          {kOpenAIProviderName, values.openAIKey},
                          {kAnthropicProviderName, values.anthropicKey},
                          {kXAIProviderName, values.xAIKey}});
    const ThemeMode mode = values.themeMode;
    const QColor accent = values.accentColor;
    std::vector<state::Override> overrides{
        apiKeyProvider.overrideWith([keys](state::Ref &) {
            auto notifier = ApiKeyNotifier::create(AppDatabase::instance());
            notifier->initializeWithKeys(keys);
            return notifier;
        }),
        currentModelProvider.overrideWithValue(kDefaultModelCode),
        themeProvider.overrideWith(
            [mode](state::Ref &) { return std::make_shared<ThemeModeNotifier>(mode); }),
        accentColorProvider.overrideWith(
            [accent](state::Ref &) { return std::make_shared<AccentColorNotifier>(accent); }),
        contentProcessingServiceProvider.overrideWith(
            [](state::Ref &ref) { return ContentProcessingService::create(ref.container()); }),
    };
    auto *container = new state::Container(std::move(overrides));
    auto *root = new MyApp(*container);
    container->setParent(root);
    return root;
}

} // namespace quillmere
