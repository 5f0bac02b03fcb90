/*
 * Builds the Legal and About tab contents of the settings screen. Each Legal card starts a
 * detached coroutine that appends a fixed path to the maker site's base address and passes it to
 * the browser launcher read from the provider container. A failing launcher only writes to the
 * console. A launcher that reports it did not open the page shows a message bar, and only while
 * the screen is still shown. The About card shows a placeholder version line that is replaced one
 * event-loop turn later from the package information, and both columns are wrapped by
 * _buildScrollableContent.
 */
#include "screens/settings_screen.h"

#include "platform/browser_launcher.h"
#include "platform/package_info.h"
#include "platform/site_addresses.h"
#include "providers/platform_provider.h"
#include "screens/settings_tabs.h"
#include "utils/console.h"
#include "utils/error_text.h"
#include "utils/task_errors.h"
#include "widgets/kit/icon_font.h"
#include "widgets/kit/message_bar.h"
#include "widgets/kit/settings_kit.h"
#include "widgets/scope/provider_scope.h"

#include <QLabel>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>

#include <exception>

namespace quillmere {

namespace {
// The screen is held by QPointer so that, after the launcher's await, isShown can tell whether the
// page was destroyed or hidden. For example, the path "/privacy-policy.html" is appended to
// makerSiteBaseUrl() by plain string concatenation, so every path must begin with a slash.
QCoro::Task<> openLegalPage(QPointer<QWidget> screen, QString path, QString failureMessage)
{
    const QUrl url(makerSiteBaseUrl() + path);
    // The container is reached through the screen before the first suspension.
    auto opening = platform::openInBrowser(containerOf(screen).read(browserLauncherProvider), url);
    const auto result = co_await opening;
    if (result.failure) {
        // A failing launcher ends the action; only the console hears of it.
        consoleLine(QStringLiteral("Error launching URL: ") + errorText(result.failure));
        co_return;
    }
    // A message appears only when the launcher reports not opened and the screen is still shown;
    // otherwise nothing is reported.
    if (!result.opened && SettingsScreen::isShown(screen))
        showMessageBar(screen, failureMessage);
}

/// "Version 1.0.0+1"; nothing while the package information cannot be read.
std::optional<QString> versionText(const QWidget *context)
{
    // A null package-info result leaves the "Loading version..." placeholder in place.
    auto info = containerOf(context).read(packageInfoProvider);
    if (!info)
        return std::nullopt;
    return QStringLiteral("Version ") + info->version() + u'+' + info->buildNumber();
}

// The card is returned without a parent, and the caller attaches it. The row's name comes from the
// title, giving for example "legalRow_Privacy Policy". The row is the connection's context, so
// onTap is released together with the row.
QWidget *_buildLegalTile(char16_t icon, std::function<void()> onTap, const QString &title)
{
    auto *card = settingsCard();
    auto *row =
        new LinkRow(icon, title, QString(), icons::arrowForwardIos, LinkRow::Tint::normal, card);
    row->setObjectName(QStringLiteral("legalRow_") + title);
    QObject::connect(row, &QPushButton::clicked, row, [onTap = std::move(onTap)] { onTap(); });
    cardLayout(card)->addWidget(row);
    return card;
}

// Fixes the privacy page's path and failure text for openLegalPage.
QCoro::Task<> _showPrivacyPolicy(QPointer<QWidget> screen)
{
    auto opening = openLegalPage(screen, QStringLiteral("/privacy-policy.html"),
                                 QStringLiteral("Could not open Privacy Policy URL"));
    co_await opening;
}

// Fixes the disclaimer page's path and failure text for openLegalPage.
QCoro::Task<> _showDisclaimer(QPointer<QWidget> screen)
{
    auto opening = openLegalPage(screen, QStringLiteral("/disclaimer.html"),
                                 QStringLiteral("Could not open Disclaimer URL"));
    co_await opening;
}

QWidget *_buildAboutTile(QWidget *screen)
{
    auto *card = settingsCard(screen);
    card->setObjectName(QStringLiteral("aboutCard"));
    auto *layout = cardLayout(card);
    layout->setContentsMargins(20, 20, 20, 20);
    layout->setSpacing(6);
    auto *title = plainLabel(QStringLiteral("Tessbrook"), card);
    title->setObjectName(QStringLiteral("aboutTitle"));
    setVariant(title, Variant::sectionHeader);
    layout->addWidget(title);
    auto *version = plainLabel(QStringLiteral("Loading version..."), card);
    version->setObjectName(QStringLiteral("versionLine"));
    setVariant(version, Variant::muted);
    layout->addWidget(version);
    layout->addSpacing(16);
    auto *rights = plainLabel(
        QStringLiteral("© 2026 Tessbrook. All rights reserved. Quillmere is provided as is, "
                       "without warranty of any kind."),
        card);
    rights->setObjectName(QStringLiteral("rightsNotice"));
    rights->setWordWrap(true);
    setVariant(rights, Variant::muted);
    layout->addWidget(rights);
    // Asked anew on every showing; the answer arrives after the first frame.
    QTimer::singleShot(0, version, [version] {
        if (const auto text = versionText(version))
            version->setText(*text);
    });
    return card;
}

} // namespace

// Both taps capture the same QPointer to the screen, so a coroutine started after the screen is
// gone sees null.
QWidget *_buildLegalContent(QWidget *screen)
{
    auto *column = settingsColumn(QStringLiteral("Legal"), screen);
    auto *layout = qobject_cast<QVBoxLayout *>(column->layout());
    QPointer<QWidget> screenPtr(screen);
    auto *privacy = _buildLegalTile(
        icons::privacyTip,
        [screenPtr] {
            startDetached(_showPrivacyPolicy(screenPtr),
                          errorLead(QStringLiteral("SettingsScreen"),
                                    QStringLiteral("opening the privacy policy")));
        },
        QStringLiteral("Privacy Policy"));
    // The tile was built without a parent, so it is attached to the column here.
    privacy->setParent(column);
    layout->addWidget(privacy);
    layout->addSpacing(8);
    auto *disclaimer = _buildLegalTile(
        icons::info,
        [screenPtr] {
            startDetached(_showDisclaimer(screenPtr),
                          errorLead(QStringLiteral("SettingsScreen"),
                                    QStringLiteral("opening the disclaimer")));
        },
        QStringLiteral("Disclaimer"));
    disclaimer->setParent(column);
    layout->addWidget(disclaimer);
    return _buildScrollableContent(column);
}

QWidget *_buildAboutContent(QWidget *screen)
{
    auto *column = settingsColumn(QStringLiteral("About"), screen);
    // This tile, unlike the legal ones, is built with the column as its parent.
    column->layout()->addWidget(_buildAboutTile(column));
    return _buildScrollableContent(column);
}

} // namespace quillmere
