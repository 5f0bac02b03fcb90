// Window state, its listener and the updater set-up of the entry point.
#include "main.h"

#include "platform/preferences.h"
#include "platform/registry.h"
#include "platform/screen_info.h"
#include "platform/software_updater.h"
#include "utils/console.h"
#include "utils/task_errors.h"

#include <QProcessEnvironment>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <optional>
#include <stdexcept>

namespace quillmere {

namespace {
const QString kMaximized = QStringLiteral("window_maximized");
const QString kX = QStringLiteral("window_position_x");
const QString kY = QStringLiteral("window_position_y");
const QString kWidth = QStringLiteral("window_width");
const QString kHeight = QStringLiteral("window_height");

// Beyond any screen; larger values (and 3e9 would not even fit an int) are damage.
constexpr double kMaxCoordinate = 1e6;
// Start-up's own window changes (placement by the window manager, the restore) have arrived by
// then; the plug-in reports a resize or move once it has rested for a quarter second.
constexpr int kSettleMs = 1000;

// The bounds last seen while the window was maximised, per window manager: right after an
// unmaximise the window still reports them for a moment, and they are not its own geometry.
struct MaximizedBounds
{
    std::weak_ptr<platform::WindowManager> windowManager;
    QRectF bounds;
};
MaximizedBounds &lastMaximizedBounds()
{
    static MaximizedBounds value;
    return value;
}

// A window that starts maximised saved nothing while it did: its frame is noted once start-up
// has settled, so that its first unmaximise is recognised too.
QCoro::Task<> noteMaximizedFrame()
{
    try {
        const auto wm = platform::get<platform::WindowManager>();
        if (!wm || !co_await wm->isMaximized())
            co_return;
        const QRectF bounds = co_await wm->getBounds();
        lastMaximizedBounds() = {wm, bounds};
    } catch (...) {
        // Only a hint for later saves; they report their own failures.
    }
}

// The stored geometry when every value is finite and sane, else nothing (with a console line).
std::optional<QRectF> saneGeometry(double x, double y, double width, double height)
{
    const std::pair<const QString &, double> values[] = {
        {kX, x}, {kY, y}, {kWidth, width}, {kHeight, height}};
    for (const auto &[key, value] : values) {
        const bool sizeKey = &key == &kWidth || &key == &kHeight;
        if (!std::isfinite(value) || std::abs(value) > kMaxCoordinate || (sizeKey && value <= 0)) {
            consoleLine(u"Ignoring stored window geometry: " + key + u" holds "
                        + QString::number(value));
            return std::nullopt;
        }
    }
    return QRectF(x, y, width, height);
}

// A window larger than the screen, or on a screen that is gone, is fitted onto the screen it
// overlaps most (the first one when it overlaps none).
QRectF fittedOntoScreen(QRectF rect)
{
    const auto screens = platform::get<platform::ScreenInfo>();
    if (!screens)
        return rect;
    const QList<platform::Display> displays = screens->displays();
    QRectF area;
    double best = 0;
    for (const auto &display : displays) {
        const QRectF overlap = display.visibleFrame.intersected(rect);
        const double size = overlap.width() * overlap.height();
        if (size > best) {
            best = size;
            area = display.visibleFrame;
        }
    }
    if (area.isEmpty() && !displays.isEmpty())
        area = displays.first().visibleFrame;
    if (area.isEmpty())
        return rect;
    rect.setWidth(std::min(rect.width(), area.width()));
    rect.setHeight(std::min(rect.height(), area.height()));
    rect.moveLeft(std::clamp(rect.left(), area.left(), area.right() - rect.width()));
    rect.moveTop(std::clamp(rect.top(), area.top(), area.bottom() - rect.height()));
    return rect;
}
} // namespace

platform::WindowOptions mainWindowOptions()
{
    platform::WindowOptions o;
    o.size = QSizeF(1280, 800);
    o.center = true;
    o.minimumSize = QSizeF(800, 600);
    // On a smaller screen the first size is fitted to the free area it is centred on, as a
    // restored geometry is; never below the minimum.
    if (const auto screens = platform::get<platform::ScreenInfo>()) {
        const QRectF area = platform::centringArea(*screens);
        if (!area.isEmpty())
            o.size = o.size.boundedTo(area.size()).expandedTo(o.minimumSize);
    }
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
    if (width && height && x && y) {
        if (const auto stored = saneGeometry(*x, *y, *width, *height)) {
            const QRectF bounds = fittedOntoScreen(*stored);
            co_await wm->setBounds(bounds, true);
        }
    }
}

// Resizing and moving save many times a second: the file is written once per burst.
QCoro::Task<> saveWindowStateSteps()
{
    auto prefs = platform::require<platform::PreferenceStore>("the preference store");
    auto wm = platform::require<platform::WindowManager>("the window manager");
    const bool maximized = co_await wm->isMaximized();
    prefs->writeSoon([&] { prefs->setBool(kMaximized, maximized); });
    MaximizedBounds &last = lastMaximizedBounds();
    if (maximized) {
        const QRectF bounds = co_await wm->getBounds();
        last = {wm, bounds};
    } else {
        const QRectF bounds = co_await wm->getBounds();
        // Still the maximised frame: the geometry after unmaximising follows with the resize.
        if (last.windowManager.lock() == wm && bounds == last.bounds)
            co_return;
        prefs->writeSoon([&] {
            prefs->setDouble(kX, bounds.left());
            prefs->setDouble(kY, bounds.top());
            prefs->setDouble(kWidth, bounds.right() - bounds.left());
            prefs->setDouble(kHeight, bounds.bottom() - bounds.top());
        });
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

StartupHoldListener::StartupHoldListener(std::shared_ptr<platform::WindowListener> inner)
    : m_inner(std::move(inner))
{}

void StartupHoldListener::releaseOnceSettled()
{
    std::weak_ptr<StartupHoldListener> weak = shared_from_this();
    QTimer::singleShot(kSettleMs, [weak] {
        if (auto self = weak.lock()) {
            self->m_held = false;
            self->m_noting = noteMaximizedFrame();
        }
    });
}

void StartupHoldListener::onWindowResized()
{
    if (!m_held)
        m_inner->onWindowResized();
}
void StartupHoldListener::onWindowMoved()
{
    if (!m_held)
        m_inner->onWindowMoved();
}
void StartupHoldListener::onWindowMaximize()
{
    if (!m_held)
        m_inner->onWindowMaximize();
}
void StartupHoldListener::onWindowUnmaximize()
{
    if (!m_held)
        m_inner->onWindowUnmaximize();
}
void StartupHoldListener::onWindowClose()
{
    m_inner->onWindowClose(); // closing is the user's, also during start-up
}

} // namespace quillmere
