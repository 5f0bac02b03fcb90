/*
 * Reads the values the interface starts with, then builds the interface from them.
 * readStartupValues fills a StartupValues: the stored API key of each provider in key order (via
 * readKey, which shares one readable flag across the loop), then the theme mode and accent colour,
 * keeping defaults for anything unreadable. runApp turns those values into initial-value overrides
 * of the state container, adds the route-to-screen bindings from withScreenRoutes, and creates the
 * MyApp root on that container. So readStartupValues must finish before runApp is called with its
 * result.
 */
#include "main_startup.h"

#include "models/ai_model.h"
#include "my_app.h"
#include "providers/ai_provider.h"
#include "providers/content_processing_provider.h"
#include "providers/custom_model_provider.h"
#include "screens/ai_model_selection_screen.h"
#include "screens/code_context_screen_content.h"
#include "screens/prompt_library_screen.h"
#include "screens/settings_screen.h"
#include "services/database.h"
#include "utils/console.h"
#include "utils/error_text.h"
#include "utils/task_errors.h"
#include "widgets/shell/app_shell.h"
#include "widgets/shell/routes.h"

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
    // Clearing the shared flag makes each later call return none at once; if the second of four
    // providers fails, the third and fourth are not read.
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
    QList<ApiKeyMap::Entry> keys;
    // Every provider gets an entry, with none as its key when it was skipped or failed, so the map
    // always holds the full key order.
    for (const AIBrandInfo *info : aiBrandsInKeyOrder()) {
        std::optional<QString> key = co_await readKey(database, info->keyProviderName, readable);
        keys.append({info->keyProviderName, std::move(key)});
    }
    v.keys = ApiKeyMap(std::move(keys));
    consoleLine(QStringLiteral("[main] Preloaded API keys - ")
                + keyFlags([&v](const AIBrandInfo &info) {
                      return presenceFlag(v.keys.value(info.keyProviderName));
                  }));

    auto mode = logErrors(ThemePreferences::loadThemeMode(),
                          QStringLiteral("[main] Error loading the theme mode: "));
    // Only a value that was loaded replaces the default already set in v.
    if (const auto loaded = co_await mode)
        v.themeMode = *loaded;
    auto accent = logErrors(ThemePreferences::loadAccentColor(),
                            QStringLiteral("[main] Error loading the accent colour: "));
    if (const auto loaded = co_await accent)
        v.accentColor = *loaded;
    co_return v;
}

std::vector<state::Override> withScreenRoutes(std::vector<state::Override> overrides)
{
    overrides.push_back(
        workspaceScreenProvider.overrideWithValue(CodeContextScreenContent::create()));
    overrides.push_back(modelsScreenProvider.overrideWithValue(AIModelSelectionScreen::create()));
    overrides.push_back(promptsScreenProvider.overrideWithValue(PromptLibraryScreen::create()));
    overrides.push_back(settingsScreenProvider.overrideWithValue(SettingsScreen::create()));
    return overrides;
}

QWidget *runApp(StartupValues values, QWidget *parent)
{
    // Copied out because the lambdas below run later, when a provider is first read, after runApp
    // has returned.
    const ApiKeyMap keys = values.keys;
    const ThemeMode mode = values.themeMode;
    const QColor accent = values.accentColor;
    std::vector<state::Override> overrides{
        apiKeyProvider.overrideWith([keys](state::Ref &) {
            // The notifier starts from the preloaded keys and does not wait for a fresh database
            // read.
            auto notifier = ApiKeyNotifier::create(AppDatabase::instance());
            notifier->initializeWithKeys(keys);
            return notifier;
        }),
        currentModelProvider.overrideWithValue(kDefaultModelCode),
        themeProvider.overrideWith(
            [mode](state::Ref &) { return std::make_shared<ThemeModeNotifier>(mode); }),
        accentColorProvider.overrideWith(
            [accent](state::Ref &) { return std::make_shared<AccentColorNotifier>(accent); }),
        currentContentProvider.overrideWithValue(CodeContextScreenContent::create()),
        contentProcessingServiceProvider.overrideWith(
            [](state::Ref &ref) { return makeContentProcessingService(ref.container()); }),
    };
    // The container must exist before the root, which is built on it, so it starts without a
    // parent.
    auto *container = new state::Container(withScreenRoutes(std::move(overrides)));
    // Made in its place: moving a built tree of widgets styles all of it again.
    auto *root = new MyApp(*container, parent);
    // Parenting it to the root means deleting the root also deletes the container.
    container->setParent(root);
    return root;
}

} // namespace quillmere
