// Window state, its listener and the updater set-up of the entry point.
#include "main.h"
#include "utils/error_text.h"

#include "platform/preferences.h"
#include "platform/registry.h"
#include "platform/software_updater.h"
#include "utils/console.h"

#include <QProcessEnvironment>

#include <exception>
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

QCoro::Task<> restoreWindowState()
{
    std::exception_ptr failure;
    try {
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
            co_await wm->setBounds(QRectF(QPointF(*x, *y), QPointF(*x + *width, *y + *height)),
                                   true);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure)
        consoleLine(QStringLiteral("Error restoring window state: ") + errorText(failure));
}

QCoro::Task<> saveWindowState()
{
    std::exception_ptr failure;
    try {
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
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure)
        consoleLine(QStringLiteral("Error saving window state: ") + errorText(failure));
}

QCoro::Task<> setupAutoUpdater()
{
    const QString feed = updateFeedUrl();
    if (feed.contains(QStringLiteral("YOUR_APPCAST"))) {
        consoleLine(QStringLiteral(
            "Warning: Auto-update feed URL is not set in main. Update checks disabled."));
        co_return;
    }
    std::exception_ptr failure;
    try {
        auto updater = platform::require<platform::SoftwareUpdater>("the software updater");
        co_await updater->setFeedURL(feed);
        co_await updater->setScheduledCheckInterval(86400);
        consoleLine(QStringLiteral("Auto Updater configured with URL: ") + feed
                    + QStringLiteral(" and automatic checks enabled"));
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure)
        consoleLine(QStringLiteral("Error configuring auto updater: ") + errorText(failure));
}

// Each callback only starts a save; saves may overlap and the last write of each key stands.
void WindowManagerListener::onWindowResized()
{
    [[maybe_unused]] auto t = saveWindowState();
}
void WindowManagerListener::onWindowMoved()
{
    [[maybe_unused]] auto t = saveWindowState();
}
void WindowManagerListener::onWindowMaximize()
{
    [[maybe_unused]] auto t = saveWindowState();
}
void WindowManagerListener::onWindowUnmaximize()
{
    [[maybe_unused]] auto t = saveWindowState();
}
void WindowManagerListener::onWindowClose()
{
    [[maybe_unused]] auto t = saveWindowState();
}

} // namespace quillmere
