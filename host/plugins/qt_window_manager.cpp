/*
 * Carries out window commands on one top-level widget and reports window changes to listeners.
 * Each command acts directly on the widget's state and checks the guarded pointer first, so
 * nothing happens once the widget is destroyed. Most tasks finish before they return. The
 * exception is an animated setBounds, which resumes only when its animation ends. Events reach the
 * class through an event filter that is installed when the first listener is added. Resize and
 * move events restart single-shot timers, so a drag produces one notification once it stops.
 * Maximise changes are compared with the last state seen, so only real transitions are reported.
 */
#include "plugins/qt_window_manager.h"

#include "platform/registry.h"
#include "platform/screen_info.h"

#include <QEvent>
#include <QGuiApplication>
#include <QPropertyAnimation>
#include <QScreen>
#include <QWindowStateChangeEvent>

#include <algorithm>
#include <coroutine>

namespace quillmere::host {

namespace {
// The pause, in milliseconds, that must pass without further resize or move events before a
// listener hears of them.
constexpr int kSettleMs = 250;
}

QtWindowManager::QtWindowManager(QWidget &window)
    : m_window(&window)
{
    // Both timers are single-shot: each event restarts the countdown, and a notification fires
    // only after a quiet interval.
    for (QTimer *t : {&m_resizeEnd, &m_moveEnd}) {
        t->setSingleShot(true);
        t->setInterval(kSettleMs);
    }
    // Giving `this` as the context object disconnects these lambdas when the manager is destroyed.
    connect(&m_resizeEnd, &QTimer::timeout, this,
            [this] { notify([](auto &l) { l.onWindowResized(); }); });
    connect(&m_moveEnd, &QTimer::timeout, this,
            [this] { notify([](auto &l) { l.onWindowMoved(); }); });
}

QCoro::Task<> QtWindowManager::ensureInitialized()
{
    co_return;
}

QCoro::Task<> QtWindowManager::waitUntilReady()
{
    co_return;
}

// The window-button flag is ignored. Only the hidden style does anything, and only on macOS.
QCoro::Task<> QtWindowManager::setTitleBarStyle(platform::TitleBarStyle style, bool)
{
#ifdef Q_OS_MACOS
    if (m_window && style == platform::TitleBarStyle::hidden)
        m_window->setWindowFlag(Qt::NoTitleBarBackgroundHint, true);
#else
    Q_UNUSED(style); // other window systems keep their normal frame
#endif
    co_return;
}

QCoro::Task<bool> QtWindowManager::isFullScreen()
{
    co_return m_window && m_window->isFullScreen();
}

QCoro::Task<> QtWindowManager::setFullScreen(bool fullScreen)
{
    // Only the full-screen bit changes, so a maximised or minimised bit already set survives the
    // switch.
    if (m_window)
        m_window->setWindowState(fullScreen ? (m_window->windowState() | Qt::WindowFullScreen)
                                            : (m_window->windowState() & ~Qt::WindowFullScreen));
    co_return;
}

QCoro::Task<bool> QtWindowManager::isMaximized()
{
    co_return m_window && m_window->isMaximized();
}

QCoro::Task<> QtWindowManager::maximize()
{
    if (m_window)
        m_window->setWindowState(m_window->windowState() | Qt::WindowMaximized);
    co_return;
}

QCoro::Task<> QtWindowManager::unmaximize()
{
    if (m_window)
        m_window->setWindowState(m_window->windowState() & ~Qt::WindowMaximized);
    co_return;
}

QCoro::Task<bool> QtWindowManager::isMinimized()
{
    co_return m_window && m_window->isMinimized();
}

QCoro::Task<> QtWindowManager::restore()
{
    if (m_window)
        m_window->setWindowState(m_window->windowState() & ~Qt::WindowMinimized);
    co_return;
}

// The animate flag is ignored and the resize happens at once. toSize rounds each dimension to the
// nearest integer.
QCoro::Task<> QtWindowManager::setSize(QSizeF size, bool)
{
    if (m_window)
        m_window->resize(size.toSize());
    co_return;
}

// Centres the window on the area that platform::centringArea picks from the registered screen
// info. With no ScreenInfo registered, or an empty area, the window stays where it is.
QCoro::Task<> QtWindowManager::center()
{
    if (!m_window)
        co_return;
    QRectF area;
    if (auto screens = platform::get<platform::ScreenInfo>())
        area = platform::centringArea(*screens);
    if (area.isEmpty())
        co_return;
    // Example: on an area of 1920 by 1080 at the origin, a 2000 by 800 window centred at 960 gets
    // a left edge near -40, which the next step moves to 0. Its top of 140 stays.
    QRect g = m_window->geometry();
    g.moveCenter(area.center().toPoint());
    // A window larger than the area keeps its top left corner, and so its title bar, on it.
    g.moveTopLeft(QPoint(std::max(g.left(), int(area.left())), std::max(g.top(), int(area.top()))));
    m_window->move(g.topLeft());
    co_return;
}

QCoro::Task<> QtWindowManager::setMinimumSize(QSizeF size)
{
    if (m_window)
        m_window->setMinimumSize(size.toSize());
    co_return;
}

QCoro::Task<> QtWindowManager::setBackgroundColor(QColor color)
{
#ifdef Q_OS_MACOS
    // Only a fully transparent colour has an effect. Nothing here clears the attribute again.
    if (m_window && color.alpha() == 0)
        m_window->setAttribute(Qt::WA_TranslucentBackground);
#else
    Q_UNUSED(color); // a transparent window needs a compositor; keep the normal background
#endif
    co_return;
}

QCoro::Task<> QtWindowManager::setSkipTaskbar(bool skip)
{
    // Qt::Tool keeps the window off the task bar. A false argument leaves the flags as they are.
    if (m_window && skip)
        m_window->setWindowFlag(Qt::Tool, true);
    co_return;
}

QCoro::Task<> QtWindowManager::show()
{
    if (m_window) {
        // Raising after show brings an already visible window in front of the others.
        m_window->show();
        m_window->raise();
    }
    co_return;
}

QCoro::Task<> QtWindowManager::focus()
{
    if (m_window)
        m_window->activateWindow();
    co_return;
}

QCoro::Task<QRectF> QtWindowManager::getBounds()
{
    // Client geometry without the frame, unlike the frame rectangle that WindowSizePlugin reports.
    co_return m_window ? QRectF(m_window->geometry()) : QRectF();
}

QCoro::Task<> QtWindowManager::setBounds(QRectF bounds, bool animate)
{
    if (!m_window)
        co_return;
    const QRect target = bounds.toRect();
    // A hidden window has nothing to animate, so it takes the target geometry at once, as it does
    // when no animation is asked for.
    if (!animate || !m_window->isVisible()) {
        m_window->setGeometry(target);
        co_return;
    }
    // An awaitable that suspends the coroutine until the animation emits finished.
    struct Finished
    {
        QPropertyAnimation *animation;
        // Always suspends: the animation has not started yet, so it cannot be finished.
        bool await_ready() const noexcept { return false; }
        // Connecting before start means the finished signal cannot be missed. The single-shot
        // connection drops itself after resuming the coroutine once.
        void await_suspend(std::coroutine_handle<> handle)
        {
            QObject::connect(
                animation, &QAbstractAnimation::finished, animation, [handle] { handle.resume(); },
                Qt::SingleShotConnection);
            animation->start(QAbstractAnimation::DeleteWhenStopped);
        }
        void await_resume() const noexcept {}
    };
    // Parented to this manager and set to delete itself when stopped. It animates from the current
    // geometry to the target over 200 ms.
    auto *animation = new QPropertyAnimation(m_window, "geometry", this);
    animation->setDuration(200);
    animation->setEndValue(target);
    Finished finished{animation}; // named: GCC 12 destroys co_await temporaries twice
    co_await finished;
}

// The filter is installed only for the first listener, so later listeners share it. The maximised
// state at that moment is the baseline for the first transition reported.
void QtWindowManager::addListener(std::shared_ptr<platform::WindowListener> listener)
{
    if (m_listeners.empty() && m_window) {
        m_wasMaximized = m_window->isMaximized();
        m_window->installEventFilter(this);
    }
    m_listeners.push_back(std::move(listener));
}

template<class F>
void QtWindowManager::notify(F &&fn)
{
    // Iterates over a copy, so a listener that adds another listener during a callback cannot
    // invalidate the loop. The copied shared_ptrs also keep every listener alive while it is
    // called.
    const auto listeners = m_listeners;
    for (const auto &l : listeners)
        fn(*l);
}

bool QtWindowManager::eventFilter(QObject *watched, QEvent *event)
{
    // Only the managed widget's events count. A null m_window never equals a live watched object.
    if (watched != m_window)
        return false;
    switch (event->type()) {
    case QEvent::Resize:
        // Restarting the timer pushes the notification back, so only the last resize of a burst is
        // reported, 250 ms after it.
        m_resizeEnd.start();
        break;
    case QEvent::Move:
        m_moveEnd.start();
        break;
    case QEvent::WindowStateChange: {
        const bool maximized = m_window->isMaximized();
        // State-change events also arrive for minimise and full screen. Only a change in the
        // maximised bit is passed on.
        if (maximized != m_wasMaximized) {
            m_wasMaximized = maximized;
            if (maximized)
                notify([](auto &l) { l.onWindowMaximize(); });
            else
                notify([](auto &l) { l.onWindowUnmaximize(); });
        }
        break;
    }
    case QEvent::Close:
        // Listeners hear of every Close event, including one the widget later ignores.
        notify([](auto &l) { l.onWindowClose(); });
        break;
    default:
        break;
    }
    // Always returns false, so the widget still handles every event itself and a close is never
    // held back here.
    return false;
}

} // namespace quillmere::host
