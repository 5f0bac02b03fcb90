#pragma once

#include "state/container.h"
#include "widgets/shell/content_screen.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

namespace quillmere {

class GradientBackground;

/// The screen shown in the shell's right pane; at first the workspace, which the root supplies
/// as this cell's initial value. Lives as long as the container so the pane survives a rebuild
/// of the shell.
extern const state::StateProvider<ContentScreenPtr> currentContentProvider;

struct AppShellNavigationExtension
{
    /// Shows `screen` in the right pane, raising the cancel flag first (on every call).
    static void navigateTo(const QWidget *context, ContentScreenPtr screen);
};

/// The one page: the left pane (the file tree) with a draggable width, the current content screen
/// on the right, over the gradient background.
class AppShell : public QWidget
{
    Q_OBJECT
public:
    /// Builds the left pane inside the given parent. The root supplies it (the file tree) as it
    /// supplies the workspace: the file tree asks the shell for its routes, so the shell cannot
    /// name it.
    using PaneBuilder = std::function<QWidget *(QWidget *parent)>;

    /// `container` is the application's state container.
    AppShell(state::Container &container, const PaneBuilder &leftPane, QWidget *parent = nullptr);

    /// The left pane's width; none before the first layout.
    std::optional<double> sidebarWidth() const { return m_sidebarWidth; }
    QWidget *leftPane() const { return m_leftPane; }
    QWidget *rightPane() const { return m_rightContent; }
    QWidget *dragHandle() const { return m_handle; }

    /// The width the left pane takes at a layout with available width `width`.
    static double layoutSidebarWidth(std::optional<double> current, double width);

    /// One horizontal drag update on the handle.
    void dragBy(double dx);

protected:
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void relayout();
    void showContent(const ContentScreenPtr &screen);

    std::optional<double> m_sidebarWidth;
    GradientBackground *m_background = nullptr;
    QWidget *m_row = nullptr;
    QWidget *m_leftPane = nullptr;
    QWidget *m_divider = nullptr;
    QWidget *m_rightPane = nullptr;
    QPointer<QWidget> m_rightContent;
    QWidget *m_handle = nullptr;
};

} // namespace quillmere
