/*
 * Builds the System tab, a single reset row whose tap starts resetApp as a detached coroutine.
 * resetApp asks for confirmation, then clears the preference store. It starts key deletions
 * through the API-key notifier, then deletes the stored conversations, prompts, custom models and
 * API keys one awaited call at a time, and starts the theme and accent saves. After a one-second
 * pause it announces the reset and hands off to restartPages, which closes the home page and
 * pushes a fresh workspace home on timers tied to the root. Any exception thrown inside the try
 * stops the remaining steps and appears in an error-coloured message bar if the screen is still
 * shown.
 */
#include "screens/settings_screen.h"

#include "platform/preferences.h"
#include "providers/custom_model_provider.h"
#include "providers/custom_prompt_provider.h"
#include "providers/platform_provider.h"
#include "providers/theme_provider.h"
#include "screens/settings_tabs.h"
#include "services/database.h"
#include "utils/error_text.h"
#include "utils/task_errors.h"
#include "widgets/kit/icon_font.h"
#include "widgets/kit/message_bar.h"
#include "widgets/kit/modal_dialog.h"
#include "widgets/kit/settings_kit.h"
#include "widgets/scope/current_theme.h"
#include "widgets/scope/provider_scope.h"
#include "widgets/shell/app_shell.h"
#include "widgets/shell/home_pages.h"
#include "widgets/shell/routes.h"

#include <QLabel>
#include <QTimer>
#include <QVBoxLayout>

#include <QCoroTimer>

#include <chrono>
#include <exception>

namespace quillmere {

namespace {
using namespace std::chrono_literals;

// The same four names are used both for the notifier's key deletions and for the database's
// API-key rows.
const QStringList &resetProviderNames()
{
    static const QStringList names{QStringLiteral("gemini"), QStringLiteral("anthropic"),
                                   QStringLiteral("openai"), QStringLiteral("xai")};
    return names;
}

QString resetConfirmationText()
{
    // Joined with newlines, so each empty entry becomes a blank line between the paragraphs.
    return QStringList{QStringLiteral("This will reset all app settings to default values "
                                      "including:"),
                       QString(),
                       QStringLiteral("• All API keys"),
                       QStringLiteral("• Theme preferences"),
                       QStringLiteral("• Recent project history"),
                       QStringLiteral("• Saved conversations"),
                       QStringLiteral("• Custom prompts"),
                       QStringLiteral("• Custom models"),
                       QString(),
                       QStringLiteral("The app will automatically restart. This action cannot be "
                                      "undone. Continue?")}
        .join(u'\n');
}

// Cancel carries false and Reset true. An empty result, with no button value, also counts as no,
// so only an explicit Reset returns true.
QCoro::Task<bool> confirmReset(QWidget *screen)
{
    const auto theme = currentTheme(screen);
    auto *card =
        new DialogCard(screen, QStringLiteral("Reset All Settings?"), theme->colorScheme.error);
    card->setObjectName(QStringLiteral("resetConfirmation"));
    auto *text = plainLabel(resetConfirmationText(), card);
    text->setObjectName(QStringLiteral("resetConfirmationText"));
    text->setWordWrap(true);
    setVariant(text, Variant::body);
    card->body()->addWidget(text);
    card->addButton(QStringLiteral("Cancel"), QVariant(false), theme->colorScheme.secondary);
    card->addButton(QStringLiteral("Reset"), QVariant(true), Variant::errorText);
    auto answer = showModalDialog(screen, card);
    const auto result = co_await answer;
    co_return result && result->toBool();
}

/// Steps 11 and 12 of the reset: run from timers on the root, after the screen's part is done.
void restartPages(QPointer<QWidget> screen, QPointer<QWidget> root)
{
    // Both timers use the root as context, so they never fire once the root is destroyed. The
    // first runs after 1000 ms and the second 500 ms later, 1.5 s after the message.
    QTimer::singleShot(1000, root, [screen, root] {
        auto *pages = dynamic_cast<HomePages *>(root.data());
        // Stops if the settings page was closed meanwhile or the root is not a HomePages.
        if (!SettingsScreen::isShown(screen) || !pages)
            return;
        pages->closeHome();
        QTimer::singleShot(500, root, [root] {
            // Only the root is checked at this stage; the screen is not checked again.
            auto *pages = dynamic_cast<HomePages *>(root.data());
            if (!pages)
                return;
            // Set directly: a restart raises no cancel flag.
            containerOf(root).set(currentContentProvider, screenOf(root, Route::workspace));
            pages->pushFreshHome();
        });
    });
}

// Declared ahead because the reset tile's handler, defined first, starts it.
QCoro::Task<> resetApp(QPointer<QWidget> screen);

// The row is returned without a parent; _buildSystemContent adds it to the column's layout.
QWidget *_buildSystemResetAppTile(QWidget *screen)
{
    auto *row = new LinkRow(icons::restart, QStringLiteral("Reset App Settings"),
                            QStringLiteral("Reset all app settings and data to default. Clears API "
                                           "keys, preferences, history and user data."),
                            icons::arrowForwardIos, LinkRow::Tint::error);
    row->setObjectName(QStringLiteral("resetAppRow"));
    QPointer<QWidget> screenPtr(screen);
    QObject::connect(row, &QPushButton::clicked, row, [screenPtr] {
        startDetached(resetApp(screenPtr),
                      errorLead(QStringLiteral("SettingsScreen"), QStringLiteral("resetting app")));
    });
    return row;
}

QCoro::Task<> resetApp(QPointer<QWidget> screen)
{
    // Nothing is asked or changed if the page is already gone.
    if (!SettingsScreen::isShown(screen))
        co_return;
    auto confirming = confirmReset(screen);
    // A refusal ends the reset before anything has been cleared.
    if (!co_await confirming)
        co_return;

    // The container outlives the screen; the root too, but it is checked before every use.
    QPointer<state::Container> container(&containerOf(screen));
    QPointer<QWidget> root(scopeRoot(screen));
    // The database and the three notifiers are fetched once, before the first await, and used
    // throughout.
    const AppDatabasePtr database = container->read(databaseProvider);
    const auto keys = container->notifierPtr(apiKeyProvider);
    const auto themeMode = container->notifierPtr(themeProvider);
    const auto accent = container->notifierPtr(accentColorProvider);

    std::exception_ptr failure;
    try {
        // The preferences are cleared first, before any database work.
        requireService(*container, preferenceStoreProvider, "the preference store")->clear();

        // These deletions are not awaited; their errors go to the detached error handler, not to
        // the catch below.
        for (const QString &name : resetProviderNames())
            startDetached(keys->deleteApiKey(name), errorLead(QStringLiteral("SettingsScreen"),
                                                              QStringLiteral("deleting key")));

        auto conversations = database->getAllConversations();
        // Each row is deleted and awaited in turn, so a throw stops the loop partway through.
        for (const auto &conversation : co_await conversations) {
            auto deleting = database->deleteConversation(conversation.id);
            co_await deleting;
        }
        auto prompts = database->getAllPrompts();
        for (const auto &prompt : co_await prompts) {
            // Entries without an id have no row to delete and are skipped.
            if (!prompt->id)
                continue;
            auto deleting = database->deletePrompt(*prompt->id);
            co_await deleting;
        }
        auto models = database->getAllCustomModels();
        for (const auto &model : co_await models) {
            if (!model->id)
                continue;
            auto deleting = database->deleteCustomModel(*model->id);
            co_await deleting;
        }
        for (const QString &name : resetProviderNames()) {
            auto deleting = database->deleteApiKey(name);
            co_await deleting;
        }

        // Theme and accent are set to dark and kDefaultAccentColor without waiting for the saves
        // to finish.
        startDetached(themeMode->setTheme(ThemeMode::dark),
                      errorLead(QStringLiteral("SettingsScreen"), QStringLiteral("saving theme")));
        startDetached(accent->setAccentColor(QColor::fromRgba(kDefaultAccentColor)),
                      errorLead(QStringLiteral("SettingsScreen"), QStringLiteral("saving accent")));

        auto waiting = QCoro::sleepFor(1s);
        co_await waiting;
        // After the pause the page may be gone; then neither the message nor the restart happens.
        if (SettingsScreen::isShown(screen)) {
            showMessageBar(screen, QStringLiteral("App reset complete. The app will now restart."),
                           QColor(), 3000);
            restartPages(screen, root);
        }
    } catch (...) {
        // Keeps the exception so that it can be reported once the try block has ended.
        failure = std::current_exception();
    }
    // Shown for 4000 ms, and only while the page is still shown.
    if (failure && SettingsScreen::isShown(screen))
        showMessageBar(screen, QStringLiteral("Error resetting app: ") + errorText(failure),
                       currentTheme(screen)->colorScheme.error, 4000);
}

} // namespace

QWidget *_buildSystemContent(QWidget *screen)
{
    auto *column = settingsColumn(QStringLiteral("System"), screen);
    auto *layout = qobject_cast<QVBoxLayout *>(column->layout());
    layout->addWidget(_buildSystemResetAppTile(screen));
    // A 48-pixel gap is left after the reset row.
    layout->addSpacing(48);
    return _buildScrollableContent(column);
}

} // namespace quillmere
