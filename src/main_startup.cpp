#include "main_startup.h"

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

QString errorText(std::exception_ptr e)
{
    try {
        std::rethrow_exception(e);
    } catch (const std::exception &ex) {
        return QString::fromUtf8(ex.what());
    } catch (...) {
        return QStringLiteral("unknown error");
    }
}

QString presence(const std::optional<QString> &key)
{
    return key ? QStringLiteral("true") : QStringLiteral("false");
}

/// The key operations of the database object, for the key holder made at start-up.
class DatabaseKeyStore final : public ApiKeyStore
{
public:
    explicit DatabaseKeyStore(AppDatabasePtr database)
        : m_database(std::move(database))
    {}
    QCoro::Task<std::optional<QString>> getApiKey(QString provider) override
    {
        return m_database->getApiKey(std::move(provider));
    }
    QCoro::Task<void> setApiKey(QString provider, QString key) override
    {
        return m_database->setApiKey(std::move(provider), std::move(key));
    }
    QCoro::Task<void> deleteApiKey(QString provider) override
    {
        return m_database->deleteApiKey(std::move(provider));
    }

private:
    AppDatabasePtr m_database;
};

QCoro::Task<std::optional<QString>> readKey(AppDatabasePtr database, QString provider)
{
    std::exception_ptr failure;
    try {
        co_return co_await database->getApiKey(provider);
    } catch (...) {
        failure = std::current_exception();
    }
    consoleLine(QStringLiteral("[main] Error reading the stored API key of ") + provider
                + QStringLiteral(": ") + errorText(failure));
    co_return std::nullopt;
}
} // namespace

QCoro::Task<StartupValues> readStartupValues()
{
    StartupValues v;
    auto database = AppDatabase::instance();
    v.geminiKey = co_await readKey(database, kGeminiProviderName);
    v.openAIKey = co_await readKey(database, kOpenAIProviderName);
    v.anthropicKey = co_await readKey(database, kAnthropicProviderName);
    v.xAIKey = co_await readKey(database, kXAIProviderName);
    consoleLine(QStringLiteral("[main] Preloaded API keys - Gemini: ") + presence(v.geminiKey)
                + QStringLiteral(", OpenAI: ") + presence(v.openAIKey)
                + QStringLiteral(", Anthropic: ") + presence(v.anthropicKey)
                + QStringLiteral(", xAI: ") + presence(v.xAIKey));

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
        consoleLine(QStringLiteral("[main] Error loading the accent colour: ") + errorText(failure));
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
            auto notifier = ApiKeyNotifier::create(std::make_shared<DatabaseKeyStore>(AppDatabase::instance()));
            notifier->initializeWithKeys(keys);
            return notifier;
        }),
        currentModelProvider.overrideWithValue(kDefaultModelCode),
        themeProvider.overrideWith([mode](state::Ref &) { return std::make_shared<ThemeModeNotifier>(mode); }),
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
