/*
 * Shows short messages as a rounded bar near the bottom of a window, one at a time per window.
 * showMessageBar either creates a MessageBar or, while one is shown, queues the options in a Queue
 * object kept as a named child of the window. dismiss runs from the timer or the action button. It
 * hides and deletes the bar, then shows the next queued one. The bar re-places itself whenever the
 * window is resized.
 */
#include "widgets/message_bar.h"

#include "widgets/current_theme.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QTimer>

#include <deque>

namespace quillmere {

namespace {
constexpr int kMargin = 16;
constexpr const char *kQueueName = "quillmereMessageBarQueue";

/// The bars of one window: the one shown and those waiting; lives as long as the window.
class Queue : public QObject
{
public:
    using QObject::QObject;
    QPointer<MessageBar> shown;
    std::deque<MessageBarOptions> waiting;
};

// The queue is looked up by object name among the window's direct children and made on first use;
// the window owns it, so it lives as long as the window.
Queue &queueOf(QWidget *window)
{
    auto *queue = dynamic_cast<Queue *>(
        window->findChild<QObject *>(QLatin1String(kQueueName), Qt::FindDirectChildrenOnly));
    if (!queue) {
        queue = new Queue(window);
        queue->setObjectName(QLatin1String(kQueueName));
    }
    return *queue;
}
} // namespace

MessageBar::MessageBar(QWidget *window, MessageBarOptions options)
    : QFrame(window)
    , m_options(std::move(options))
{
    setObjectName(QStringLiteral("messageBar"));
    const auto theme = currentTheme(window);
    // An invalid colour means none was given; the theme's bar colour is used instead.
    if (!m_options.backgroundColor.isValid())
        m_options.backgroundColor = theme->messageBarBackground;

    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(16, 14, 8, 14);
    auto *label = new QLabel(m_options.text, this);
    label->setWordWrap(true);
    label->setStyleSheet(theme->messageBarText.css());
    layout->addWidget(label, 1);
    if (m_options.action) {
        auto *button = new QPushButton(m_options.action->label, this);
        button->setFlat(true);
        button->setCursor(Qt::PointingHandCursor);
        button->setStyleSheet(QStringLiteral("QPushButton { background: transparent; color: %1; "
                                             "font-weight: 600; padding: 4px 8px; }")
                                  .arg(cssColor(theme->messageBarText.color)));
        connect(button, &QPushButton::clicked, this, [this] {
            // The callback is taken before dismiss, which schedules this bar's deletion and may
            // already show the next bar.
            auto fn = m_options.action->onPressed;
            dismiss();
            if (fn)
                fn();
        });
        layout->addWidget(button);
    }
    setAttribute(Qt::WA_TranslucentBackground);

    m_timer = new QTimer(this);
    // Fires once, after durationMs, and dismisses the bar.
    m_timer->setSingleShot(true);
    connect(m_timer, &QTimer::timeout, this, &MessageBar::dismiss);
    m_timer->start(m_options.durationMs);

    // Watches the window's resizes so that place keeps the bar positioned.
    window->installEventFilter(this);
    place();
    show();
    raise();
}

QString MessageBar::text() const
{
    return m_options.text;
}

void MessageBar::dismiss()
{
    // A second call, once the bar is hidden and its timer stopped, does nothing, so closed is
    // emitted once and the next bar is not shown twice.
    if (!isVisible() && !m_timer->isActive())
        return;
    m_timer->stop();
    hide();
    emit closed();
    QWidget *window = parentWidget();
    deleteLater();
    if (!window)
        return;
    auto &queue = queueOf(window);
    queue.shown = nullptr;
    if (!queue.waiting.empty()) {
        auto next = std::move(queue.waiting.front());
        queue.waiting.pop_front();
        showMessageBar(window, std::move(next));
    }
}

MessageBar *MessageBar::current(const QWidget *window)
{
    // Creates the window's queue if there is none yet; returns null when no bar is shown.
    auto *w = const_cast<QWidget *>(window->window());
    return queueOf(w).shown;
}

bool MessageBar::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == parentWidget() && event->type() == QEvent::Resize)
        place();
    return QFrame::eventFilter(watched, event);
}

void MessageBar::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), 4, 4);
    p.fillPath(path, m_options.backgroundColor);
}

void MessageBar::place()
{
    QWidget *window = parentWidget();
    // The width is the window width less both margins, capped further by the options' width, never
    // below 0. Example: a window 800 px wide with width 400 gives min(768, 400) = 400, placed at x
    // = 200 and 16 px above the bottom.
    const int available = window->width() - 2 * kMargin;
    const int width = std::min(available, m_options.width.value_or(available));
    setFixedWidth(std::max(width, 0));
    adjustSize();
    move((window->width() - this->width()) / 2, window->height() - height() - kMargin);
    raise();
}

void showMessageBar(QWidget *context, MessageBarOptions options)
{
    // Bars queue per top-level window of context, not per widget.
    QWidget *window = context->window();
    auto &queue = queueOf(window);
    if (queue.shown) {
        queue.waiting.push_back(std::move(options));
        return;
    }
    queue.shown = new MessageBar(window, std::move(options));
}

} // namespace quillmere
