/*
 * Builds the Updates tab, which holds two cards. Check for Updates runs a coroutine that shows a
 * progress dialog, reads the software updater from the container and awaits its check. The
 * progress dialog is closed whatever the outcome, and the outcome is then reported. A failed
 * request goes to the console and to an error dialog, any other failure goes to an error dialog
 * only, and success gets a console line. View Changelog opens the changelog page in the browser
 * and reports any failure only to the console.
 */
#include "screens/settings_screen.h"

#include "platform/browser_launcher.h"
#include "platform/site_addresses.h"
#include "platform/software_updater.h"
#include "providers/platform_provider.h"
#include "screens/settings_tabs.h"
#include "utils/console.h"
#include "utils/error_text.h"
#include "utils/task_errors.h"
#include "widgets/kit/icon_font.h"
#include "widgets/kit/modal_dialog.h"
#include "widgets/kit/progress_ring.h"
#include "widgets/kit/settings_kit.h"
#include "widgets/scope/current_theme.h"
#include "widgets/scope/provider_scope.h"

#include <QLabel>
#include <QUrl>
#include <QVBoxLayout>

#include <exception>

namespace quillmere {

namespace {
// The card's title label is hidden when it is found under the name "dialogTitle"; otherwise the
// empty title stays as it is.
ModalDialog *openProgressDialog(QWidget *context)
{
    auto *card = new DialogCard(context, QString());
    card->setObjectName(QStringLiteral("updateProgressDialog"));
    if (auto *title = card->findChild<QLabel *>(QStringLiteral("dialogTitle")))
        title->hide();
    auto *ring = new ProgressRing(card, 36);
    card->body()->addWidget(ring, 0, Qt::AlignHCenter);
    card->body()->addSpacing(16);
    auto *text = plainLabel(QStringLiteral("Checking for updates..."), card);
    setVariant(text, Variant::body);
    card->body()->addWidget(text, 0, Qt::AlignHCenter);
    // Clicking beside it does not close it: the screen waits for the updater.
    return new ModalDialog(context, card, false);
}

// The dialog has a single OK button carrying no value, and it is not kept: nothing waits for its
// answer.
void openErrorDialog(QWidget *context, const QString &text)
{
    auto *card = new DialogCard(context, QStringLiteral("Error"),
                                currentTheme(context)->colorScheme.error, true);
    card->setObjectName(QStringLiteral("updateErrorDialog"));
    auto *label = plainLabel(text, card);
    label->setWordWrap(true);
    setVariant(label, Variant::body);
    card->body()->addWidget(label);
    card->addButton(QStringLiteral("OK"), std::nullopt, Variant::text);
    new ModalDialog(context, card);
}

QCoro::Task<> _checkForUpdates(QPointer<QWidget> screen)
{
    // No dialog opens if the page has already gone.
    if (!SettingsScreen::isShown(screen))
        co_return;
    // A QPointer lets closeProgress skip a dialog that has already been destroyed.
    QPointer<ModalDialog> progress = openProgressDialog(screen);
    // Our own dialog goes in every case: left open over a page that is gone, it would block the
    // whole window with nothing to close it.
    const auto closeProgress = [&progress] {
        if (progress)
            progress->done(std::nullopt);
    };
    // Two slots tell the failures apart: the inner catch covers only the update request, and the
    // outer covers getting the updater.
    std::exception_ptr requestFailure;
    std::exception_ptr otherFailure;
    try {
        auto updater =
            requireService(containerOf(screen), softwareUpdaterProvider, "the software updater");
        try {
            auto request = updater->checkForUpdates(false);
            co_await request;
        } catch (...) {
            requestFailure = std::current_exception();
        }
    } catch (...) {
        otherFailure = std::current_exception();
    }
    // Runs before any reporting, on every path.
    closeProgress();
    if (requestFailure) {
        const QString text =
            QStringLiteral("Error checking for updates: ") + errorText(requestFailure);
        // A request failure is logged even when the page is gone and no dialog can open.
        consoleLine(text);
        if (SettingsScreen::isShown(screen))
            openErrorDialog(screen, text);
    } else if (otherFailure) {
        // A failure outside the request gets a dialog but no console line.
        if (SettingsScreen::isShown(screen))
            openErrorDialog(screen, QStringLiteral("Failed to check for updates: ")
                                        + errorText(otherFailure));
    } else {
        consoleLine(QStringLiteral("Checked for updates successfully"));
    }
}

// The context is used only before the await, to reach the container.
QCoro::Task<> _openChangelog(const QWidget *context)
{
    const QUrl url(makerSiteBaseUrl() + QStringLiteral("/changelog.html"));
    auto opening = platform::openInBrowser(containerOf(context).read(browserLauncherProvider), url);
    const auto result = co_await opening;
    if (result.failure)
        consoleLine(QStringLiteral("Error launching URL: ") + errorText(result.failure));
    else if (!result.opened)
        consoleLine(QStringLiteral("Could not launch ") + url.toString());
}

} // namespace

QWidget *_buildUpdatesContent(QWidget *screen)
{
    auto *column = settingsColumn(QStringLiteral("Updates"), screen);
    auto *layout = qobject_cast<QVBoxLayout *>(column->layout());
    QPointer<QWidget> screenPtr(screen);

    // Both cards are parented to the column and added to its layout in order, with a 12-pixel gap
    // between them.
    auto *checkCard = settingsCard(column);
    auto *check = new LinkRow(icons::update, QStringLiteral("Check for Updates"), QString(),
                              icons::arrowForwardIos, LinkRow::Tint::normal, checkCard);
    check->setObjectName(QStringLiteral("checkForUpdatesRow"));
    // Captures the QPointer, so a tap arriving after the screen is gone makes _checkForUpdates
    // return at once.
    QObject::connect(check, &QPushButton::clicked, check, [screenPtr] {
        startDetached(
            _checkForUpdates(screenPtr),
            errorLead(QStringLiteral("SettingsScreen"), QStringLiteral("checking for updates")));
    });
    cardLayout(checkCard)->addWidget(check);
    layout->addWidget(checkCard);
    layout->addSpacing(12);

    auto *logCard = settingsCard(column);
    auto *changelog = new LinkRow(icons::history, QStringLiteral("View Changelog"),
                                  QStringLiteral("See all version history and changes"),
                                  icons::openInNew, LinkRow::Tint::normal, logCard);
    changelog->setObjectName(QStringLiteral("viewChangelogRow"));
    // The row serves as both the context and the coroutine's argument; the connection ends when
    // the row is deleted.
    QObject::connect(changelog, &QPushButton::clicked, changelog, [changelog] {
        startDetached(
            _openChangelog(changelog),
            errorLead(QStringLiteral("SettingsScreen"), QStringLiteral("opening the changelog")));
    });
    cardLayout(logCard)->addWidget(changelog);
    layout->addWidget(logCard);
    return _buildScrollableContent(column);
}

} // namespace quillmere
