/*
 * Declares the manager as a QObject as well as a platform window manager. The QObject base
 * provides the event filter, owns the two timers' connections and parents the geometry animation.
 */
#pragma once

#include "platform/window_manager.h"

#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <vector>

namespace quillmere::host {

/// The window manager over a Qt top-level widget. Resized and moved are reported once the
/// window has kept still for 250 ms; maximise, unmaximise and close at once.
class QtWindowManager final : public QObject, public platform::WindowManager
{
    Q_OBJECT
public:
    explicit QtWindowManager(QWidget &window);

    QCoro::Task<> ensureInitialized() override;
    QCoro::Task<> waitUntilReady() override;
    QCoro::Task<> setTitleBarStyle(platform::TitleBarStyle style,
                                   bool windowButtonVisibility) override;
    QCoro::Task<bool> isFullScreen() override;
    QCoro::Task<> setFullScreen(bool fullScreen) override;
    QCoro::Task<bool> isMaximized() override;
    QCoro::Task<> maximize() override;
    QCoro::Task<> unmaximize() override;
    QCoro::Task<bool> isMinimized() override;
    QCoro::Task<> restore() override;
    QCoro::Task<> setSize(QSizeF size, bool animate) override;
    QCoro::Task<> center() override;
    QCoro::Task<> setMinimumSize(QSizeF size) override;
    QCoro::Task<> setBackgroundColor(QColor color) override;
    QCoro::Task<> setSkipTaskbar(bool skip) override;
    QCoro::Task<> show() override;
    QCoro::Task<> focus() override;
    QCoro::Task<QRectF> getBounds() override;
    QCoro::Task<> setBounds(QRectF bounds, bool animate) override;
    void addListener(std::shared_ptr<platform::WindowListener> listener) override;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    template<class F>
    void notify(F &&fn);

    // Becomes null when the widget is destroyed. Every method checks it before acting.
    QPointer<QWidget> m_window;
    // Restarted by each resize event; its timeout reports the resize.
    QTimer m_resizeEnd;
    // Restarted by each move event; its timeout reports the move.
    QTimer m_moveEnd;
    // The last maximised state seen, so that only real changes reach the listeners.
    bool m_wasMaximized = false;
    // Shared ownership. Nothing in this class removes a listener once added.
    std::vector<std::shared_ptr<platform::WindowListener>> m_listeners;
};

} // namespace quillmere::host
