// Window state, its listener and the updater set-up of the entry point.
#include "main.h"

#include "platform/preferences.h"
#include "platform/registry.h"
#include "platform/software_updater.h"
#include "utils/console.h"
#include "utils/task_errors.h"

#include <QProcessEnvironment>

#include <stdexcept>

namespace quillmere {

namespace {
const QString kMaximized = QStringLiteral("window_maximized");
const QString kX = QStringLiteral("window_position_x");
const QString kY = QStringLiteral("window_position_y");
const QString kWidth = QStringLiteral("window_width");
const QString kHeight = QStringLiteral("window_height");

QString fromEnvironment(const char *name, const QString &builtIn)
{
    const QString value = qEnvironmentVariable(name);
    return value.isEmpty() ? builtIn : value;
}
} // namespace

QString makerSiteBaseUrl()
{
    return fromEnvironment("QUILLMERE_SITE_URL", QStringLiteral("https://quillmere.example"));
}

QString updateFeedUrl()
{
    return fromEnvironment("QUILLMERE_UPDATE_FEED_URL",
                           QStringLiteral("https://quillmere.example/appcast.xml"));
}

platform::WindowOptions mainWindowOptions()
{
    platform::WindowOptions o;
    o.size = QSizeF(1280, 800);
    o.center = true;
    o.minimumSize = QSizeF(800, 600);
    o.backgroundColor = QColor(0, 0, 0, 0);
    o.skipTaskbar = false;
    o.titleBarStyle = platform::TitleBarStyle::hidden;
    o.windowButtonVisibility = true;
    return o;
}

namespace {
QCoro::Task<> restoreWindowStateSteps()
{
    auto prefs = platform::require<platform::PreferenceStore>("the preference store");
    auto wm = platform::require<platform::WindowManager>("the window manager");
    if (prefs->getBool(kMaximized).value_or(false)) {
        co_await wm->maximize();
        co_return;
    }
    const auto width = prefs->getDouble(kWidth);
    const auto height = prefs->getDouble(kHeight);
    const auto x = prefs->getDouble(kX);
    const auto y = prefs->getDouble(kY);
    if (width && height && x && y)
        co_await wm->setBounds(QRectF(QPointF(*x, *y), QPointF(*x + *width, *y + *height)), true);
}

QCoro::Task<> saveWindowStateSteps()
{
    auto prefs = platform::require<platform::PreferenceStore>("the preference store");
    auto wm = platform::require<platform::WindowManager>("the window manager");
    const bool maximized = co_await wm->isMaximized();
    prefs->setBool(kMaximized, maximized);
    if (!maximized) {
        const QRectF bounds = co_await wm->getBounds();
        prefs->setDouble(kX, bounds.left());
        prefs->setDouble(kY, bounds.top());
        prefs->setDouble(kWidth, bounds.right() - bounds.left());
        prefs->setDouble(kHeight, bounds.bottom() - bounds.top());
    }
}

QCoro::Task<> configureUpdater(QString feed)
{
    auto updater = platform::require<platform::SoftwareUpdater>("the software updater");
    co_await updater->setFeedURL(feed);
    co_await updater->setScheduledCheckInterval(86400);
    consoleLine(QStringLiteral("Auto Updater configured with URL: ") + feed
                + QStringLiteral(" and automatic checks enabled"));
}
} // namespace

QCoro::Task<> restoreWindowState()
{
    auto restored =
        logErrors(restoreWindowStateSteps(), QStringLiteral("Error restoring window state: "));
    co_await restored;
}

QCoro::Task<> saveWindowState()
{
    auto saved = logErrors(saveWindowStateSteps(), QStringLiteral("Error saving window state: "));
    co_await saved;
}

QCoro::Task<> setupAutoUpdater()
{
    const QString feed = updateFeedUrl();
    if (feed.contains(QStringLiteral("YOUR_APPCAST"))) {
        consoleLine(QStringLiteral(
            "Warning: Auto-update feed URL is not set in main. Update checks disabled."));
        co_return;
    }
    auto configured =
        logErrors(configureUpdater(feed), QStringLiteral("Error configuring auto updater: "));
    co_await configured;
}

namespace {
QString saveLead()
{
    return errorLead(QStringLiteral("WindowManagerListener"),
                     QStringLiteral("saving window state"));
}
} // namespace

// Each callback only starts a save; saves may overlap and the last write of each key stands.
void WindowManagerListener::onWindowResized()
{
    startDetached(saveWindowState(), saveLead());
}
void WindowManagerListener::onWindowMoved()
{
    startDetached(saveWindowState(), saveLead());
}
void WindowManagerListener::onWindowMaximize()
{
    startDetached(saveWindowState(), saveLead());
}
void WindowManagerListener::onWindowUnmaximize()
{
    startDetached(saveWindowState(), saveLead());
}
void WindowManagerListener::onWindowClose()
{
    startDetached(saveWindowState(), saveLead());
}

} // namespace quillmere
