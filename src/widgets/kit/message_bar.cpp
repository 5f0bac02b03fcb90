/*
 * Shows short messages as a rounded bar floating at the bottom of a scope root, one at a time per
 * root. showMessageBar finds or creates the root's Queue child; while a bar is shown, new options
 * wait there. Each bar cuts its text to kMaxLines lines and re-places itself when the root
 * resizes. It closes on a single-shot timer or its action, and dismiss then shows the next waiting
 * options.
 */
#include "widgets/kit/message_bar.h"

#include "utils/console.h"
#include "widgets/kit/style_kit.h"
#include "widgets/scope/current_theme.h"
#include "widgets/scope/provider_scope.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QTextLayout>
#include <QTimer>

#include <deque>

namespace quillmere {

namespace {
constexpr int kMargin = 16;
constexpr const char *kQueueName = "quillmereMessageBarQueue";
// More characters than kMaxLines lines hold at any width a window has: nothing beyond them is
// laid out, however long the text.
constexpr qsizetype kMaxLaidOut = 4096;

/// `text` as wrapped at `width`, cut after `maxLines` lines with an ellipsis.
QString cutToLines(const QString &text, const QFont &font, int width, int maxLines)
{
    // Only the first kMaxLaidOut characters are laid out; a longer text always takes the cutting
    // path below, even when those characters fit.
    const bool beyond = text.size() > kMaxLaidOut;
    const QString head = beyond ? text.first(kMaxLaidOut) : text;
    QString laid = head;
    // Newlines become line separators so that the layout breaks a line at each of them.
    laid.replace(QLatin1Char('\n'), QChar::LineSeparator);
    QTextLayout layout(laid, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine())
        line.setLineWidth(std::max(width, 1));
    layout.endLayout();
    if (layout.lineCount() <= maxLines && !beyond)
        return text;
    // The text is kept whole up to the start of the last allowed line; only that line is
    // shortened.
    const QTextLine last = layout.lineAt(maxLines - 1);
    QString tail = head.mid(last.textStart(), last.textLength());
    while (tail.endsWith(QLatin1Char('\n')))
        tail.chop(1);
    const QFontMetrics metrics(font);
    const QString ellipsis(QChar(0x2026));
    // Characters are dropped from the end until the line plus the ellipsis fits: a line measuring
    // 300 px at a 280 px width loses characters until it measures at most 280.
    while (!tail.isEmpty() && metrics.horizontalAdvance(tail + ellipsis) > width)
        tail.chop(1);
    return head.first(last.textStart()) + tail + ellipsis;
}

/// The bars of one scope root: the one shown and those waiting; lives as long as the root.
class Queue : public QObject
{
public:
    using QObject::QObject;
    QPointer<MessageBar> shown;
    std::deque<MessageBarOptions> waiting;
};

// The queue is found by object name among the host's direct children and is created on first use,
// so it lives and dies with the host.
Queue &queueOf(QWidget *host)
{
    auto *queue = dynamic_cast<Queue *>(
        host->findChild<QObject *>(QLatin1String(kQueueName), Qt::FindDirectChildrenOnly));
    if (!queue) {
        queue = new Queue(host);
        queue->setObjectName(QLatin1String(kQueueName));
    }
    return *queue;
}
} // namespace

MessageBar::MessageBar(QWidget *host, MessageBarOptions options)
    : QFrame(host)
    , m_options(std::move(options))
{
    setObjectName(QStringLiteral("messageBar"));
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(16, 14, 8, 14);
    m_label = styledLabel(
        QString(), m_options.bold ? Variant::messageBarTextStrong : Variant::messageBarText, this);
    auto *label = m_label;
    label->setObjectName(QStringLiteral("messageBarText"));
    label->setWordWrap(true);
    if (m_options.centred)
        label->setAlignment(Qt::AlignCenter);
    layout->addWidget(label, 1);
    if (m_options.action) {
        auto *button = styledButton(m_options.action->label, Variant::messageBarAction, this);
        m_action = button;
        button->setFlat(true);
        button->setCursor(Qt::PointingHandCursor);
        // The callback is copied first, so it still runs after dismiss has closed this bar and may
        // already have shown the next waiting one.
        connect(button, &QPushButton::clicked, this, [this] {
            auto fn = m_options.action->onPressed;
            dismiss();
            if (fn)
                fn();
        });
        layout->addWidget(button);
    }
    setAttribute(Qt::WA_TranslucentBackground);

    m_timer = new QTimer(this);
    m_timer->setSingleShot(true);
    connect(m_timer, &QTimer::timeout, this, &MessageBar::dismiss);
    m_timer->start(m_options.durationMs);

    // Text and action follow the application style sheet; the background is painted.
    state::listenWhile(this, containerOf(host), currentThemeProvider,
                       [this](auto, auto) { update(); });
    // Watching the host's resizes lets place() recentre the bar and rewrap its text.
    host->installEventFilter(this);
    place();
    show();
    raise();
}

QColor MessageBar::backgroundColor() const
{
    return m_options.backgroundColor.isValid() ? m_options.backgroundColor
                                               : currentTheme(this)->messageBarBackground;
}

QString MessageBar::text() const
{
    return m_options.text;
}

QString MessageBar::shownText() const
{
    return m_label->text();
}

void MessageBar::dismiss()
{
    // A second call after the bar has closed returns here, so closed is emitted once.
    if (!isVisible() && !m_timer->isActive())
        return;
    m_timer->stop();
    hide();
    emit closed();
    // The host is read before deleteLater; the queue lives on the host, so the next bar is shown
    // there.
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

MessageBar *MessageBar::current(const QWidget *context)
{
    // Asking creates the queue if the root had none; the result is null once the shown bar is
    // gone.
    return queueOf(scopeRoot(context)).shown;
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
    p.fillPath(path, backgroundColor());
}

void MessageBar::place()
{
    QWidget *host = parentWidget();
    const int available = host->width() - 2 * kMargin;
    // With no width set, the bar spans the host less 16 px on each side; a set width is capped at
    // that, so 600 px asked in a 500 px host gives 468.
    const int width = std::min(available, m_options.width.value_or(available));
    setFixedWidth(std::max(width, 0));
    // A long text (an error quoting a whole prompt) must not fill the window.
    m_label->ensurePolished();
    const QMargins margins = layout()->contentsMargins();
    // The text width leaves out the layout margins, the action button with its spacing, and the
    // label's own frame.
    const int textWidth = this->width() - margins.left() - margins.right()
                          - (m_action ? m_action->sizeHint().width() + layout()->spacing() : 0)
                          - (m_label->width() - m_label->contentsRect().width());
    const QString shown = cutToLines(m_options.text, m_label->font(), textWidth, kMaxLines);
    m_label->setText(shown);
    m_label->setAccessibleName(shown);
    // The uncut text goes to the console once, so a cut message can still be read in full there.
    if (shown != m_options.text && !m_reportedCut) {
        m_reportedCut = true;
        consoleLine(m_options.text);
    }
    adjustSize();
    move((host->width() - this->width()) / 2, host->height() - height() - kMargin);
    raise();
}

void showMessageBar(QWidget *context, MessageBarOptions options)
{
    // Hung from the scope's root, like dialogs, so the bar reaches the container and theme.
    QWidget *host = scopeRoot(context);
    auto &queue = queueOf(host);
    if (queue.shown) {
        queue.waiting.push_back(std::move(options));
        return;
    }
    queue.shown = new MessageBar(host, std::move(options));
}

} // namespace quillmere
