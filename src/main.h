#pragma once

#include "platform/site_addresses.h"
#include "platform/window_manager.h"

#include <QString>

#include <QCoroTask>

#include <memory>
#include <optional>

namespace quillmere {

/// The library's entry point: prepares and shows the window, reads the stored keys and theme,
/// configures the updater, styles the title bar and starts the user interface.
QCoro::Task<> main();

/// The root started by main (null before).
QWidget *appRoot();

/// The fixed options of the main window; its first size is fitted to a smaller screen.
platform::WindowOptions mainWindowOptions();

QCoro::Task<> restoreWindowState();
QCoro::Task<> saveWindowState();
QCoro::Task<> setupAutoUpdater();

/// Saves the window geometry on every handled window event.
class WindowManagerListener final : public platform::WindowListener
{
public:
    void onWindowResized() override;
    void onWindowMoved() override;
    void onWindowMaximize() override;
    void onWindowUnmaximize() override;
    void onWindowClose() override;
};

/// Holds window events back from `inner` during start-up, whose own changes (the window manager
/// placing the window, the restore) are not the user's; closing always goes through.
class StartupHoldListener final : public platform::WindowListener,
                                  public std::enable_shared_from_this<StartupHoldListener>
{
public:
    explicit StartupHoldListener(std::shared_ptr<platform::WindowListener> inner);
    /// Ends the hold once the changes under way have been reported.
    void releaseOnceSettled();
    bool isHolding() const { return m_held; }

    void onWindowResized() override;
    void onWindowMoved() override;
    void onWindowMaximize() override;
    void onWindowUnmaximize() override;
    void onWindowClose() override;

private:
    std::shared_ptr<platform::WindowListener> m_inner;
    bool m_held = true;
    std::optional<QCoro::Task<>> m_noting;
};

} // namespace quillmere
