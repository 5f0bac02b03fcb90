#pragma once

// Fakes of the window-related platform plug-ins that write every call into one shared log.

#include "platform/browser_launcher.h"
#include "platform/folder_picker.h"
#include "platform/package_info.h"
#include "platform/process_exit.h"
#include "platform/screen_info.h"
#include "platform/software_updater.h"
#include "platform/title_bar_styling.h"
#include "platform/window_manager.h"

#include <QStringList>

#include <coroutine>

#include <memory>
#include <stdexcept>
#include <vector>

namespace quillmere::test {

/// A log of platform calls, shared by the fakes below, in call order.
struct CallLog
{
    QStringList calls;
    void add(const QString &call) { calls.append(call); }
};
using CallLogPtr = std::shared_ptr<CallLog>;

class FakeWindowManager final : public platform::WindowManager
{
public:
    explicit FakeWindowManager(CallLogPtr log);

    QCoro::Task<> ensureInitialized() override;
    QCoro::Task<> waitUntilReady() override;
    QCoro::Task<> setTitleBarStyle(platform::TitleBarStyle style, bool buttons) override;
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

    /// Simulated window state.
    bool maximized = false;
    bool fullScreen = false;
    bool minimized = false;
    QRectF bounds{0, 0, 800, 600};
    /// When set, getBounds throws this text.
    QString boundsError;
    std::vector<std::shared_ptr<platform::WindowListener>> listeners;

private:
    CallLogPtr m_log;
};

class FakeTitleBarStyling final : public platform::TitleBarStyling
{
public:
    explicit FakeTitleBarStyling(CallLogPtr log)
        : m_log(std::move(log))
    {}
    QCoro::Task<> initialize() override;
    QCoro::Task<> makeTitlebarTransparent() override;
    QCoro::Task<> enableFullSizeContentView() override;
    QCoro::Task<> hideTitle() override;

private:
    CallLogPtr m_log;
};

class FakeSoftwareUpdater final : public platform::SoftwareUpdater
{
public:
    explicit FakeSoftwareUpdater(CallLogPtr log)
        : m_log(std::move(log))
    {}
    QCoro::Task<> setFeedURL(QString url) override;
    QCoro::Task<> setScheduledCheckInterval(int seconds) override;
    QCoro::Task<> checkForUpdates(bool inBackground) override;

    /// When set, setFeedURL throws this text.
    QString feedError;

private:
    CallLogPtr m_log;
};

class FakeFolderPicker final : public platform::FolderPicker
{
public:
    QCoro::Task<std::optional<QString>> pickFolder(QString startFolder) override;

    /// What the next picks return, in order; an empty queue answers "cancelled".
    QList<std::optional<QString>> answers;
    /// When set, the pick throws this text.
    QString error;
    int opened = 0;
    /// The folder each pick was asked to open in.
    QStringList startFolders;
    /// While true, picks wait until release() is called.
    bool hold = false;
    void release();

private:
    std::vector<std::coroutine_handle<>> m_waiting;
    friend struct HoldAwaiter;
};

class FakeProcessExit final : public platform::ProcessExit
{
public:
    void exit(int code) override { codes.append(code); }
    QList<int> codes;
};

/// One screen of 1920 × 1080 whose top 25 pixels are taken by a menu bar, unless changed.
class FakeScreenInfo final : public platform::ScreenInfo
{
public:
    QList<platform::Display> displays() const override { return screens; }
    QPointF cursorPosition() const override { return {}; }

    QList<platform::Display> screens{
        platform::Display{QRectF(0, 0, 1920, 1080), QRectF(0, 25, 1920, 1055), 1.0}};
};

/// Registers the fakes above with the process-wide registry (beside FakePlatform's own) and
/// keeps them reachable for checks.
struct FakeWindowPlatform
{
    FakeWindowPlatform();

    CallLogPtr log = std::make_shared<CallLog>();
    std::shared_ptr<FakeWindowManager> windowManager;
    std::shared_ptr<FakeTitleBarStyling> titleBar;
    std::shared_ptr<FakeSoftwareUpdater> updater;
    std::shared_ptr<FakeFolderPicker> folderPicker;
    std::shared_ptr<FakeProcessExit> processExit;
    std::shared_ptr<FakeScreenInfo> screenInfo;
};

} // namespace quillmere::test
