#pragma once

#include <QColor>
#include <QRectF>
#include <QSizeF>

#include <QCoroTask>

#include <functional>
#include <memory>

namespace quillmere::platform {

enum class TitleBarStyle { normal, hidden };

/// Fixed options applied to the main window before it is first shown.
struct WindowOptions
{
    QSizeF size;
    bool center = false;
    QSizeF minimumSize;
    QColor backgroundColor;
    bool skipTaskbar = false;
    TitleBarStyle titleBarStyle = TitleBarStyle::normal;
    bool windowButtonVisibility = true;
};

/// Window events. Resized and moved arrive once a resize or move has ended.
class WindowListener
{
public:
    virtual ~WindowListener() = default;
    virtual void onWindowResized() {}
    virtual void onWindowMoved() {}
    virtual void onWindowMaximize() {}
    virtual void onWindowUnmaximize() {}
    virtual void onWindowClose() {}
};

/// The main window: set-up, geometry (logical pixels) and events.
class WindowManager
{
public:
    virtual ~WindowManager() = default;

    virtual QCoro::Task<> ensureInitialized() = 0;
    /// Completes once the window can be shown.
    virtual QCoro::Task<> waitUntilReady() = 0;
    virtual QCoro::Task<> setTitleBarStyle(TitleBarStyle style, bool windowButtonVisibility) = 0;
    virtual QCoro::Task<bool> isFullScreen() = 0;
    virtual QCoro::Task<> setFullScreen(bool fullScreen) = 0;
    virtual QCoro::Task<bool> isMaximized() = 0;
    virtual QCoro::Task<> maximize() = 0;
    virtual QCoro::Task<> unmaximize() = 0;
    virtual QCoro::Task<bool> isMinimized() = 0;
    virtual QCoro::Task<> restore() = 0;
    virtual QCoro::Task<> setSize(QSizeF size, bool animate) = 0;
    virtual QCoro::Task<> center() = 0;
    virtual QCoro::Task<> setMinimumSize(QSizeF size) = 0;
    virtual QCoro::Task<> setBackgroundColor(QColor color) = 0;
    virtual QCoro::Task<> setSkipTaskbar(bool skip) = 0;
    virtual QCoro::Task<> show() = 0;
    virtual QCoro::Task<> focus() = 0;
    virtual QCoro::Task<QRectF> getBounds() = 0;
    virtual QCoro::Task<> setBounds(QRectF bounds, bool animate) = 0;
    virtual void addListener(std::shared_ptr<WindowListener> listener) = 0;
};

/// Waits until the window can be shown, applies `options` step by step, then calls `ready`, which
/// starts whatever follows without this waiting for it.
QCoro::Task<> waitUntilReadyToShow(std::shared_ptr<WindowManager> windowManager,
                                   WindowOptions options, std::function<void()> ready);

} // namespace quillmere::platform
