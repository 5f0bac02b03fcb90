/*
 * Prepares the main window before it is first shown. Each step is awaited in turn, and `ready`
 * runs only after the last one.
 */
#include "platform/window_manager.h"

namespace quillmere::platform {

QCoro::Task<> waitUntilReadyToShow(std::shared_ptr<WindowManager> wm, WindowOptions options,
                                   std::function<void()> ready)
{
    co_await wm->waitUntilReady();
    co_await wm->setTitleBarStyle(options.titleBarStyle, options.windowButtonVisibility);
    const bool fullScreen = co_await wm->isFullScreen();
    // The full-screen, maximized and minimized checks all run before sizing and centring, so those
    // later steps act on a window in its normal state.
    if (fullScreen)
        co_await wm->setFullScreen(false);
    const bool maximized = co_await wm->isMaximized();
    if (maximized)
        co_await wm->unmaximize();
    const bool minimized = co_await wm->isMinimized();
    if (minimized)
        co_await wm->restore();
    // QSizeF::isEmpty is true when either side is zero or negative, so a default size (-1, -1)
    // leaves the window's size alone. An invalid default QColor skips the background step the same
    // way.
    if (!options.size.isEmpty())
        co_await wm->setSize(options.size, false);
    if (options.center)
        co_await wm->center();
    if (!options.minimumSize.isEmpty())
        co_await wm->setMinimumSize(options.minimumSize);
    if (options.backgroundColor.isValid())
        co_await wm->setBackgroundColor(options.backgroundColor);
    co_await wm->setSkipTaskbar(options.skipTaskbar);
    // Started, not awaited: the callback interleaves with whoever awaits us.
    if (ready)
        ready();
}

} // namespace quillmere::platform
