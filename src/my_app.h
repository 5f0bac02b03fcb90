#pragma once

#include "app_theme.h"
#include "state/container.h"
#include "widgets/shell/home_pages.h"

#include <QWidget>

namespace quillmere {

class AppShell;

/// The application title given to the window system.
QString applicationTitle();

/// The root of the user interface: applies the light or dark theme built from the accent colour
/// app-wide (rebuilt at once when the accent colour, the theme mode or the platform's appearance
/// changes) and shows the shell as its home page.
class MyApp : public QWidget, public HomePages
{
    Q_OBJECT
public:
    explicit MyApp(state::Container &container, QWidget *parent = nullptr);

    state::Container &container() const { return m_container; }
    AppShell *home() const { return m_home; }
    void closeHome() override;
    void pushFreshHome() override;

protected:
    bool event(QEvent *event) override;

private:
    /// The shell with the file tree as its left pane.
    AppShell *makeHome();
    void rebuildTheme();
    void fadeFromCurrentLook();

    state::Container &m_container;
    AppShell *m_home = nullptr;
};

/// The platform's own appearance, as far as the toolkit can tell.
Brightness systemBrightness();

} // namespace quillmere
