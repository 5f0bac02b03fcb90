#pragma once

// The whole application in a main window, built as the host builds it: fake platform plug-ins
// and keyring, and an engine view that runs the entry point and shows the root.

#include "support/fake_platform.h"
#include "support/fake_window_platform.h"

#include <QColor>
#include <QMainWindow>
#include <QSize>
#include <QString>

#include <memory>

namespace quillmere {
class MyApp;
}

namespace quillmere::test {

class AppWindowFixture
{
public:
    /// Registers the fakes and stores the theme mode ("ThemeMode.<name>") and accent colour that
    /// the start-up will load.
    AppWindowFixture(const QString &themeMode, QRgb accent);
    /// Closes the window first, then drops the database and the fakes.
    ~AppWindowFixture();
    AppWindowFixture(const AppWindowFixture &) = delete;
    AppWindowFixture &operator=(const AppWindowFixture &) = delete;

    /// Shows the window at `size` and waits for the root; root() is null when it did not come.
    void start(QSize size);

    MyApp *root() const { return m_root; }
    QMainWindow *window() const { return m_window.get(); }
    /// The window plug-ins' fakes (folder picker, updater, ...).
    FakeWindowPlatform &fakes() const { return *m_fakes; }

    /// Saves the window as a PNG when QUILLMERE_SNAPSHOT_DIR names a folder (for looking at it).
    void snapshot(const QString &name) const;

private:
    std::unique_ptr<FakePlatform> m_platform;
    std::unique_ptr<FakeWindowPlatform> m_fakes;
    std::unique_ptr<QMainWindow> m_window;
    MyApp *m_root = nullptr;
};

} // namespace quillmere::test
