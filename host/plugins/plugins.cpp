/*
 * Builds the program's platform services on top of Qt and registers each one with the registry
 * under a string key and its interface type. Most services are small local classes that forward
 * straight to a Qt call. The window-bound services keep a guarded pointer to the main window, so a
 * call made after the window is destroyed does nothing or returns an empty value. The preferences
 * file lives in the writable app configuration folder, which is created before the store gets its
 * path. The Finder resolver differs between macOS and other systems.
 */
#include "plugins/plugins.h"

#include "plugins/appcast_updater.h"
#include "plugins/desktop_browser_launcher.h"
#include "plugins/qt_window_manager.h"

#include "platform/app_directories.h"
#include "platform/browser_launcher.h"
#include "platform/folder_picker.h"
#include "platform/keychain_credential_store.h"
#include "platform/local_finder_resolver.h"
#include "platform/osascript_finder_resolver.h"
#include "platform/package_info.h"
#include "platform/process_exit.h"
#include "platform/registry.h"
#include "platform/screen_info.h"
#include "platform/settings_preference_store.h"
#include "platform/title_bar_styling.h"
#include "platform/window_size.h"
#include "utils/console.h"
#include "utils/directory_probe.h"

#include <QCoreApplication>
#include <QCursor>
#include <QDir>
#include <QFileDialog>
#include <QGuiApplication>
#include <QPointer>
#include <QScreen>
#include <QStandardPaths>
#include <QWidget>

namespace quillmere::host {

namespace {

// Title bar styling over the main window. Only the transparent title bar has an effect, and only
// on macOS; every other step completes at once and changes nothing.
class TitleBarPlugin final : public platform::TitleBarStyling
{
public:
    explicit TitleBarPlugin(QWidget &window)
        : m_window(&window)
    {}
    // Nothing needs setting up, so the task completes at once.
    QCoro::Task<> initialize() override { co_return; }
    QCoro::Task<> makeTitlebarTransparent() override
    {
#ifdef Q_OS_MACOS
        // The guarded pointer is null once the window has been destroyed, so a late call changes
        // nothing.
        if (m_window)
            m_window->setWindowFlag(Qt::NoTitleBarBackgroundHint, true);
#endif
        co_return;
    }
    QCoro::Task<> enableFullSizeContentView() override
    {
        // Qt has no full-size content view of its own; on macOS the transparent title bar above
        // lets the content show under it. Elsewhere the normal frame stays.
        co_return;
    }
    // The title stays visible; the task completes without touching the window.
    QCoro::Task<> hideTitle() override
    {
        co_return;
    }

private:
    // A QPointer rather than a reference, so a plug-in that outlives the widget reads null instead
    // of a dangling address.
    QPointer<QWidget> m_window;
};

// Version and build number are fixed when the program is built, taken from macros the build
// defines.
class PackageInfoPlugin final : public platform::PackageInfo
{
public:
    QString version() const override { return QStringLiteral(QUILLMERE_VERSION); }
    QString buildNumber() const override { return QStringLiteral(QUILLMERE_BUILD_NUMBER); }
};

// Maps the documents folder to the app's writable data location.
class StandardAppDirectories final : public platform::AppDirectories
{
public:
    QString documentsDirectory() const override
    {
        // Creates the folder and any missing parents on every call, so a caller can write into the
        // returned path at once. The result of mkpath is not checked.
        const QString dir = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
        QDir().mkpath(dir);
        return dir;
    }
};

class ScreenInfoPlugin final : public platform::ScreenInfo
{
public:
    // Reports one entry per screen, in Qt's own order, where the first screen is the primary one.
    // Each entry holds the full geometry, the available geometry (without task bars or docks) and
    // the device pixel ratio.
    QList<platform::Display> displays() const override
    {
        QList<platform::Display> result;
        for (QScreen *s : QGuiApplication::screens())
            result.append(
                {QRectF(s->geometry()), QRectF(s->availableGeometry()), s->devicePixelRatio()});
        return result;
    }
    // Global cursor position in device-independent coordinates, the same space as the screen
    // geometries.
    QPointF cursorPosition() const override { return QCursor::pos(); }
};

class WindowSizePlugin final : public platform::WindowSize
{
public:
    explicit WindowSizePlugin(QWidget &window)
        : m_window(&window)
    {}
    // Frame geometry includes the window decorations, unlike geometry(). It is an empty rectangle
    // once the window is gone.
    QRectF windowFrame() const override
    {
        return m_window ? QRectF(m_window->frameGeometry()) : QRectF();
    }

private:
    QPointer<QWidget> m_window;
};

class FolderPickerPlugin final : public platform::FolderPicker
{
public:
    explicit FolderPickerPlugin(QWidget &window)
        : m_window(&window)
    {}
    // The dialog is modal and runs its own event loop until the user chooses. With the window
    // gone, the null pointer makes it a parentless dialog.
    QCoro::Task<std::optional<QString>> pickFolder(QString startFolder) override
    {
        const QString dir = QFileDialog::getExistingDirectory(m_window, QString(), startFolder,
                                                              QFileDialog::ShowDirsOnly);
        // Qt returns an empty string when the dialog is cancelled, which becomes nullopt here.
        if (dir.isEmpty())
            co_return std::nullopt;
        co_return dir;
    }

private:
    QPointer<QWidget> m_window;
};

class ProcessExitPlugin final : public platform::ProcessExit
{
public:
    // QCoreApplication::exit asks the running event loop to return `code`; the process ends only
    // after control leaves the loop.
    void exit(int code) override { QCoreApplication::exit(code); }
};

} // namespace

// Every service is shared through a shared_ptr, so the registry and anyone who fetched a service
// keep it alive together.
void registerNativePlugins(platform::Registry &r, QWidget &window)
{
    r.add<platform::SoftwareUpdater>(QStringLiteral("updater"), std::make_shared<AppcastUpdater>());
    r.add<platform::TitleBarStyling>(QStringLiteral("title_bar_styling"),
                                     std::make_shared<TitleBarPlugin>(window));
    r.add<platform::PackageInfo>(QStringLiteral("package_info"),
                                 std::make_shared<PackageInfoPlugin>());
    r.add<platform::AppDirectories>(QStringLiteral("app_directories"),
                                    std::make_shared<StandardAppDirectories>());
    r.add<platform::ScreenInfo>(QStringLiteral("screen_info"),
                                std::make_shared<ScreenInfoPlugin>());
    // The folder must exist before the preference store opens its file in it. consoleLine is
    // passed to the store alongside the path.
    const QString config = QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation);
    QDir().mkpath(config);
    r.add<platform::PreferenceStore>(QStringLiteral("preferences"),
                                     std::make_shared<platform::SettingsPreferenceStore>(
                                         config + QStringLiteral("/preferences.ini"), consoleLine));
    // The SQLite driver is linked in through Qt SQL; the database layer binds to it directly.
    r.addKey(QStringLiteral("sqlite"));
    // The launcher looks up its handlers on each call, so nothing is probed at registration time.
    r.add<platform::BrowserLauncher>(QStringLiteral("browser_launcher"),
                                     std::make_shared<DesktopBrowserLauncher>());
    r.add<platform::WindowManager>(QStringLiteral("window_manager"),
                                   std::make_shared<QtWindowManager>(window));
    r.add<platform::WindowSize>(QStringLiteral("window_size"),
                                std::make_shared<WindowSizePlugin>(window));
    // Reached through the registry as well: folder picker, process exit, Finder step, keychain.
    r.add<platform::FolderPicker>(QStringLiteral("folder_picker"),
                                  std::make_shared<FolderPickerPlugin>(window));
    // Exit is requested through the event loop rather than by ending the process directly.
    r.add<platform::ProcessExit>(QStringLiteral("process_exit"),
                                 std::make_shared<ProcessExitPlugin>());
#ifdef Q_OS_MACOS
    // On macOS the resolver runs through osascript.
    r.add<platform::FinderResolver>(QStringLiteral("finder_resolver"),
                                    std::make_shared<platform::OsascriptFinderResolver>());
#else
    // Elsewhere the resolver takes a predicate that holds for `path` when probeDirectoryListing
    // returns no value for it.
    r.add<platform::FinderResolver>(
        QStringLiteral("finder_resolver"),
        std::make_shared<platform::LocalFinderResolver>(
            [](const QString &path) { return !probeDirectoryListing(path).has_value(); }));
#endif
    // Registered last under the key "keychain".
    r.add<platform::CredentialStore>(QStringLiteral("keychain"),
                                     std::make_shared<platform::KeychainCredentialStore>());
}

} // namespace quillmere::host
