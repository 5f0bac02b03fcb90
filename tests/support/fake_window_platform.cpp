/*
 * Implements the window-platform fakes. The window manager, title-bar styling and updater each add
 * one readable line per call to a shared call log, so a test can check the order of calls across
 * plug-ins. The window manager also keeps full-screen, maximised, minimised and bounds state,
 * which later queries return. The folder picker can hold each request until release() and then
 * answers from a queue. FakeWindowPlatform builds the fakes and registers each in the platform
 * registry under its name.
 */
#include "support/fake_window_platform.h"

#include "platform/registry.h"

#include <coroutine>

namespace quillmere::test {

namespace {
QString num(double v)
{
    return QString::number(v);
}
// Formats as "x,y wxh": a rectangle at 10,20 of 800 by 600 gives "10,20 800x600".
QString rect(const QRectF &r)
{
    return QStringLiteral("%1,%2 %3x%4")
        .arg(num(r.x()), num(r.y()), num(r.width()), num(r.height()));
}
} // namespace

FakeWindowManager::FakeWindowManager(CallLogPtr log)
    : m_log(std::move(log))
{}

QCoro::Task<> FakeWindowManager::ensureInitialized()
{
    m_log->add(QStringLiteral("wm.ensureInitialized"));
    co_return;
}
QCoro::Task<> FakeWindowManager::waitUntilReady()
{
    m_log->add(QStringLiteral("wm.waitUntilReady"));
    co_return;
}
QCoro::Task<> FakeWindowManager::setTitleBarStyle(platform::TitleBarStyle style, bool buttons)
{
    m_log->add(QStringLiteral("wm.setTitleBarStyle %1 buttons=%2")
                   .arg(style == platform::TitleBarStyle::hidden ? QStringLiteral("hidden")
                                                                 : QStringLiteral("normal"))
                   .arg(buttons));
    co_return;
}
QCoro::Task<bool> FakeWindowManager::isFullScreen()
{
    m_log->add(QStringLiteral("wm.isFullScreen"));
    co_return fullScreen;
}
QCoro::Task<> FakeWindowManager::setFullScreen(bool value)
{
    m_log->add(QStringLiteral("wm.setFullScreen %1").arg(value));
    fullScreen = value;
    co_return;
}
QCoro::Task<bool> FakeWindowManager::isMaximized()
{
    m_log->add(QStringLiteral("wm.isMaximized"));
    co_return maximized;
}
QCoro::Task<> FakeWindowManager::maximize()
{
    m_log->add(QStringLiteral("wm.maximize"));
    maximized = true;
    co_return;
}
QCoro::Task<> FakeWindowManager::unmaximize()
{
    m_log->add(QStringLiteral("wm.unmaximize"));
    maximized = false;
    co_return;
}
QCoro::Task<bool> FakeWindowManager::isMinimized()
{
    m_log->add(QStringLiteral("wm.isMinimized"));
    co_return minimized;
}
QCoro::Task<> FakeWindowManager::restore()
{
    m_log->add(QStringLiteral("wm.restore"));
    minimized = false;
    co_return;
}
QCoro::Task<> FakeWindowManager::setSize(QSizeF size, bool animate)
{
    m_log->add(QStringLiteral("wm.setSize %1x%2 animate=%3")
                   .arg(num(size.width()), num(size.height()))
                   .arg(animate));
    // setSize keeps the top-left corner; only the width and height change.
    bounds.setSize(size);
    co_return;
}
QCoro::Task<> FakeWindowManager::center()
{
    m_log->add(QStringLiteral("wm.center"));
    // As a window system centres: on the free area of the display, whatever the window's size.
    if (const auto screens = platform::get<platform::ScreenInfo>()) {
        // moveCenter keeps the size and shifts only the position.
        if (const QRectF area = platform::centringArea(*screens); !area.isEmpty())
            bounds.moveCenter(area.center());
    }
    co_return;
}
QCoro::Task<> FakeWindowManager::setMinimumSize(QSizeF size)
{
    m_log->add(
        QStringLiteral("wm.setMinimumSize %1x%2").arg(num(size.width()), num(size.height())));
    co_return;
}
QCoro::Task<> FakeWindowManager::setBackgroundColor(QColor color)
{
    // Logged as eight zero-padded hex digits of the ARGB value; opaque white gives ffffffff.
    m_log->add(
        QStringLiteral("wm.setBackgroundColor %1").arg(color.rgba(), 8, 16, QLatin1Char('0')));
    co_return;
}
QCoro::Task<> FakeWindowManager::setSkipTaskbar(bool skip)
{
    m_log->add(QStringLiteral("wm.setSkipTaskbar %1").arg(skip));
    co_return;
}
QCoro::Task<> FakeWindowManager::show()
{
    m_log->add(QStringLiteral("wm.show"));
    co_return;
}
QCoro::Task<> FakeWindowManager::focus()
{
    m_log->add(QStringLiteral("wm.focus"));
    co_return;
}
QCoro::Task<QRectF> FakeWindowManager::getBounds()
{
    m_log->add(QStringLiteral("wm.getBounds"));
    // The call is logged before a non-empty boundsError makes it fail, so the log still shows the
    // attempt.
    if (!boundsError.isEmpty())
        throw std::runtime_error(boundsError.toStdString());
    co_return bounds;
}
QCoro::Task<> FakeWindowManager::setBounds(QRectF value, bool animate)
{
    m_log->add(QStringLiteral("wm.setBounds %1 animate=%2").arg(rect(value)).arg(animate));
    bounds = value;
    co_return;
}
void FakeWindowManager::addListener(std::shared_ptr<platform::WindowListener> listener)
{
    m_log->add(QStringLiteral("wm.addListener"));
    listeners.push_back(std::move(listener));
}

QCoro::Task<> FakeTitleBarStyling::initialize()
{
    m_log->add(QStringLiteral("titleBar.initialize"));
    co_return;
}
QCoro::Task<> FakeTitleBarStyling::makeTitlebarTransparent()
{
    m_log->add(QStringLiteral("titleBar.makeTitlebarTransparent"));
    co_return;
}
QCoro::Task<> FakeTitleBarStyling::enableFullSizeContentView()
{
    m_log->add(QStringLiteral("titleBar.enableFullSizeContentView"));
    co_return;
}
QCoro::Task<> FakeTitleBarStyling::hideTitle()
{
    m_log->add(QStringLiteral("titleBar.hideTitle"));
    co_return;
}

QCoro::Task<> FakeSoftwareUpdater::setFeedURL(QString url)
{
    m_log->add(QStringLiteral("updater.setFeedURL ") + url);
    // As with the bounds, the URL is logged before a non-empty feedError throws.
    if (!feedError.isEmpty())
        throw std::runtime_error(feedError.toStdString());
    co_return;
}
QCoro::Task<> FakeSoftwareUpdater::setScheduledCheckInterval(int seconds)
{
    m_log->add(QStringLiteral("updater.setScheduledCheckInterval %1").arg(seconds));
    co_return;
}
QCoro::Task<> FakeSoftwareUpdater::checkForUpdates(bool inBackground)
{
    m_log->add(QStringLiteral("updater.checkForUpdates background=%1").arg(inBackground));
    co_return;
}

// Suspends pickFolder while the picker's hold flag is set, parking the coroutine handle for
// release() to resume; with hold unset it continues at once.
struct HoldAwaiter
{
    FakeFolderPicker *picker;
    bool await_ready() const noexcept { return !picker->hold; }
    void await_suspend(std::coroutine_handle<> h) { picker->m_waiting.push_back(h); }
    void await_resume() const noexcept {}
};

QCoro::Task<std::optional<QString>> FakeFolderPicker::pickFolder(QString startFolder)
{
    // Updated before the hold, so a test can see that a picker was opened, and with which folder,
    // while the request is still held.
    ++opened;
    startFolders.append(startFolder);
    co_await HoldAwaiter{this};
    // After the hold, a non-empty error wins over any queued answer.
    if (!error.isEmpty())
        throw std::runtime_error(error.toStdString());
    // Answers are used up in order, one per call; once the queue is empty every call gives
    // nullopt.
    if (answers.isEmpty())
        co_return std::nullopt;
    co_return answers.takeFirst();
}

void FakeFolderPicker::release()
{
    hold = false;
    // The list is swapped out before resuming, so handles added while resuming do not disturb the
    // loop.
    auto waiting = std::exchange(m_waiting, {});
    for (auto h : waiting)
        h.resume();
}

// The window manager, title bar and updater receive the same log, so their lines interleave in
// call order.
FakeWindowPlatform::FakeWindowPlatform()
    : windowManager(std::make_shared<FakeWindowManager>(log))
    , titleBar(std::make_shared<FakeTitleBarStyling>(log))
    , updater(std::make_shared<FakeSoftwareUpdater>(log))
    , folderPicker(std::make_shared<FakeFolderPicker>())
    , processExit(std::make_shared<FakeProcessExit>())
    , screenInfo(std::make_shared<FakeScreenInfo>())
{
    // Nothing is cleared here; entries are added to the registry as it stands, and FakePlatform's
    // destructor is what empties it.
    auto &r = platform::registry();
    r.add<platform::SoftwareUpdater>(QStringLiteral("updater"), updater);
    r.add<platform::TitleBarStyling>(QStringLiteral("title_bar_styling"), titleBar);
    r.add<platform::WindowManager>(QStringLiteral("window_manager"), windowManager);
    r.add<platform::FolderPicker>(QStringLiteral("folder_picker"), folderPicker);
    r.add<platform::ProcessExit>(QStringLiteral("process_exit"), processExit);
    r.add<platform::ScreenInfo>(QStringLiteral("screen_info"), screenInfo);
}

} // namespace quillmere::test
