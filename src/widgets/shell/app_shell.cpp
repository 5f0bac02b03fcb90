#include "widgets/shell/app_shell.h"

#include "providers/workspace_content_provider.h"
#include "widgets/scope/current_theme.h"
#include "widgets/scope/provider_scope.h"
#include "widgets/shell/gradient_background.h"

#include <QEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

#include <cmath>

namespace quillmere {

// Empty until the root puts the workspace in: the shell cannot name a screen.
const state::StateProvider<ContentScreenPtr> currentContentProvider("currentContentProvider",
                                                                    [](state::Ref &) {
                                                                        return ContentScreenPtr();
                                                                    });

namespace {
/// Where a screen's first focus is kept: a child of the screen, gone with it.
class FirstFocus : public QObject
{
public:
    using QObject::QObject;
    QPointer<QWidget> control;
};
} // namespace

namespace {
FirstFocus *firstFocusHolder(const QWidget *screen)
{
    for (QObject *child : screen->children()) {
        if (auto *held = dynamic_cast<FirstFocus *>(child))
            return held;
    }
    return nullptr;
}
} // namespace

void setFirstFocus(QWidget *screen, QWidget *control)
{
    FirstFocus *held = firstFocusHolder(screen);
    if (!held)
        held = new FirstFocus(screen);
    held->control = control;
}

QWidget *firstFocus(const QWidget *screen)
{
    const FirstFocus *held = firstFocusHolder(screen);
    return held ? held->control.data() : nullptr;
}

void AppShellNavigationExtension::navigateTo(const QWidget *context, ContentScreenPtr screen)
{
    auto &container = containerOf(context);
    container.set(shouldCancelOperationsProvider, true);
    container.set(currentContentProvider, std::move(screen));
}

namespace {
constexpr double kMinSidebar = 150;
constexpr double kMaxSidebarFraction = 0.6;
constexpr int kHandleWidth = 6;

class Divider : public QWidget
{
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter(this).fillRect(rect(), currentTheme(this)->divider);
    }
};

/// A transparent strip over the pane border; horizontal drags resize the left pane.
class DragHandle : public QWidget
{
public:
    DragHandle(AppShell *shell)
        : QWidget(shell)
        , m_shell(shell)
    {
        setObjectName(QStringLiteral("sidebarDragHandle"));
        setAccessibleName(QStringLiteral("Resize Sidebar"));
        setCursor(Qt::SizeHorCursor);
        setAttribute(Qt::WA_TranslucentBackground);
    }

protected:
    void mousePressEvent(QMouseEvent *e) override
    {
        m_last = e->globalPosition().x();
        e->accept();
    }
    void mouseMoveEvent(QMouseEvent *e) override
    {
        if (!(e->buttons() & Qt::LeftButton))
            return;
        const double x = e->globalPosition().x();
        const double dx = x - m_last;
        m_last = x;
        m_shell->dragBy(dx);
    }

private:
    AppShell *m_shell;
    double m_last = 0;
};
} // namespace

AppShell::AppShell(state::Container &container, const PaneBuilder &leftPane, QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("AppShell"));
    setProviderScope(this, &container);
    m_row = new QWidget;
    m_row->setObjectName(QStringLiteral("shellRow"));
    m_background = new GradientBackground(m_row, this);

    // Made in its place: moving a built tree of widgets styles all of it again.
    m_leftPane = leftPane(m_row);
    if (m_leftPane->parentWidget() != m_row)
        m_leftPane->setParent(m_row);
    m_divider = new Divider(m_row);
    m_divider->setObjectName(QStringLiteral("shellDivider"));
    m_rightPane = new QWidget(m_row);
    m_rightPane->setObjectName(QStringLiteral("rightPane"));
    auto *rightLayout = new QVBoxLayout(m_rightPane);
    rightLayout->setContentsMargins(0, 0, 0, 0);
    m_handle = new DragHandle(this);

    state::bind(this, container, currentContentProvider,
                [this](const ContentScreenPtr &screen) { showContent(screen); });
}

double AppShell::layoutSidebarWidth(std::optional<double> current, double width)
{
    const double value = current.value_or(0.25 * width);
    // Below a width of 250 the upper bound falls under the lower one; the lower bound wins.
    return std::max(kMinSidebar, std::min(value, kMaxSidebarFraction * width));
}

void AppShell::dragBy(double dx)
{
    if (!m_sidebarWidth)
        return;
    m_sidebarWidth = *m_sidebarWidth + dx;
    relayout();
}

void AppShell::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    relayout();
}

void AppShell::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::ApplicationPaletteChange)
        m_divider->update();
    QWidget::changeEvent(event);
}

void AppShell::relayout()
{
    const double w = width();
    m_sidebarWidth = layoutSidebarWidth(m_sidebarWidth, w);
    const int left = static_cast<int>(std::lround(*m_sidebarWidth));
    m_background->setGeometry(rect());
    m_leftPane->setGeometry(0, 0, left, height());
    m_divider->setGeometry(left, 0, 1, height());
    m_rightPane->setGeometry(left + 1, 0, std::max(0, width() - left - 1), height());
    m_handle->setGeometry(left - kHandleWidth / 2, 0, kHandleWidth, height());
    m_handle->raise();
}

void AppShell::showContent(const ContentScreenPtr &screen)
{
    // The old screen may be the one whose handler navigated: let that handler return first.
    const bool navigated = m_rightContent != nullptr;
    if (m_rightContent) {
        m_rightContent->hide();
        m_rightContent->deleteLater();
    }
    if (!screen)
        return;
    m_rightContent = screen->build(m_rightPane);
    m_rightPane->layout()->addWidget(m_rightContent);
    m_rightContent->show();
    // Opening or closing a screen puts the keyboard where the user now works.
    if (QWidget *first = firstFocus(m_rightContent); navigated && first) {
        first->setFocus(Qt::OtherFocusReason);
        // A first focus below the fold (the model in use at the end of a long list) is
        // scrolled into view once the screen is laid out, as Tab would.
        QTimer::singleShot(0, first, [first] {
            for (QWidget *p = first->parentWidget(); p; p = p->parentWidget()) {
                if (auto *area = qobject_cast<QScrollArea *>(p)) {
                    if (QWidget *content = area->widget(); content && content->layout())
                        content->layout()->activate();
                    area->ensureWidgetVisible(first);
                    return;
                }
            }
        });
    }
}

} // namespace quillmere
