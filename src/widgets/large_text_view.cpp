/*
 * Shows a large plain text read-only in a fixed-pitch font, with selection, copy and an
 * accessibility interface. setPlainText scans the text once for the start index of each line and
 * for the longest line, capped at 4000 columns; everything after works from that index. Each
 * character advances one width of "M" and tabs jump to stops four characters apart. So columnX and
 * indexAt turn indices into x positions and back by walking one line, and paintEvent draws only
 * the lines in view. The selection is two text indices, m_anchor and m_cursor, in either order.
 */
#include "widgets/large_text_view.h"

#include <QAccessibleWidget>
#include <QClipboard>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QTextOption>

#include <algorithm>

namespace quillmere {

namespace {
constexpr int kTabWidth = 4;
constexpr int kPadding = 4;
// Lines longer than this are drawn cut: nobody reads a million characters sideways.
constexpr qsizetype kMaxDrawnColumns = 4000;
/// Exposes the view as a read-only text to the platform's accessibility layer.
class AccessibleLargeText final : public QAccessibleWidget, public QAccessibleTextInterface
{
public:
    explicit AccessibleLargeText(LargeTextView *view)
        : QAccessibleWidget(view, QAccessible::EditableText)
    {}
    LargeTextView *view() const { return static_cast<LargeTextView *>(widget()); }

    void *interface_cast(QAccessible::InterfaceType t) override
    {
        if (t == QAccessible::TextInterface)
            return static_cast<QAccessibleTextInterface *>(this);
        return QAccessibleWidget::interface_cast(t);
    }
    QAccessible::State state() const override
    {
        // The state is read-only, multi-line and selectable, so assistive tools see text that can
        // be read and selected but not changed.
        QAccessible::State s = QAccessibleWidget::state();
        s.readOnly = true;
        s.multiLine = true;
        s.selectableText = true;
        return s;
    }
    QString text(QAccessible::Text t) const override
    {
        if (t == QAccessible::Value)
            return view()->toPlainText();
        return QAccessibleWidget::text(t);
    }

    // QAccessibleTextInterface
    void selection(int index, int *start, int *end) const override
    {
        *start = *end = 0;
        // There is at most one selection, at index 0; any other index reports an empty range at 0.
        if (index == 0)
            view()->selectionRange(start, end);
    }
    int selectionCount() const override
    {
        int a = 0, b = 0;
        view()->selectionRange(&a, &b);
        // An anchor equal to the cursor is a caret, not a selection.
        return a == b ? 0 : 1;
    }
    void addSelection(int start, int end) override { setSelection(0, start, end); }
    void removeSelection(int) override { view()->select(0, 0); }
    void setSelection(int, int start, int end) override { view()->select(start, end); }
    int cursorPosition() const override
    {
        int a = 0, b = 0;
        view()->selectionRange(&a, &b);
        // The reported caret is the larger end of the selection, whichever side the mouse moved.
        return b;
    }
    void setCursorPosition(int position) override { view()->select(position, position); }
    QString text(int start, int end) const override
    {
        return view()->toPlainText().mid(start, end - start);
    }
    int characterCount() const override { return int(view()->toPlainText().size()); }
    QRect characterRect(int offset) const override
    {
        // An offset equal to the character count is allowed: it is the position after the last
        // character.
        if (offset < 0 || offset > characterCount())
            return {};
        const QRectF r = view()->characterRect(offset);
        // The view's rectangle is in viewport coordinates, but the platform works in screen
        // coordinates.
        return QRect(view()->viewport()->mapToGlobal(r.topLeft().toPoint()), r.size().toSize());
    }
    int offsetAtPoint(const QPoint &point) const override
    {
        return int(view()->indexAtPoint(view()->viewport()->mapFromGlobal(point)));
    }
    void scrollToSubstring(int start, int) override { view()->ensureVisible(start); }
    // The view has no formatting, so every offset reports an empty attribute span at itself.
    QString attributes(int offset, int *start, int *end) const override
    {
        *start = *end = offset;
        return {};
    }
};

QAccessibleInterface *accessibleFactory(const QString &className, QObject *object)
{
    // Only this view's class gets the text interface; returning null leaves other objects to other
    // factories.
    if (className == QLatin1String("quillmere::LargeTextView") && object->isWidgetType())
        return new AccessibleLargeText(static_cast<LargeTextView *>(object));
    return nullptr;
}

} // namespace

void LargeTextView::selectionRange(int *start, int *end) const
{
    *start = int(std::min(m_anchor, m_cursor));
    *end = int(std::max(m_anchor, m_cursor));
}

void LargeTextView::select(qsizetype start, qsizetype end)
{
    // Both ends are clamped into the text: select(-5, 1000) on a 10-character text selects 0 to
    // 10.
    m_anchor = std::clamp<qsizetype>(start, 0, m_text.size());
    m_cursor = std::clamp<qsizetype>(end, 0, m_text.size());
    viewport()->update();
}

LargeTextView::LargeTextView(QWidget *parent)
    : QAbstractScrollArea(parent)
{
    // The first view constructed installs the factory, once per process.
    static const bool factoryInstalled = [] {
        QAccessible::installFactory(accessibleFactory);
        return true;
    }();
    Q_UNUSED(factoryInstalled);
    setFocusPolicy(Qt::StrongFocus);
    viewport()->setCursor(Qt::IBeamCursor);
    QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    mono.setFamily(QStringLiteral("monospace"));
    mono.setStyleHint(QFont::Monospace);
    setFont(mono);
    // Called with no event, changeEvent computes the line and character metrics directly, so they
    // are set even if setFont sent no font change.
    changeEvent(nullptr);
}

void LargeTextView::setPlainText(const QString &text)
{
    // The same shared string set again (same data pointer and size) is not rescanned.
    if (text.constData() == m_text.constData() && text.size() == m_text.size())
        return;
    m_text = text;
    m_lineStarts.clear();
    m_lineStarts.push_back(0);
    m_longestLine = 0;
    const QChar *data = m_text.constData();
    const qsizetype n = m_text.size();
    qsizetype start = 0;
    for (qsizetype i = 0; i < n; ++i) {
        if (data[i] == u'\n') {
            m_longestLine = std::max(m_longestLine, i - start);
            start = i + 1;
            m_lineStarts.push_back(start);
        }
    }
    // The longest line sets the horizontal scroll range, so it is capped at the columns that are
    // drawn.
    m_longestLine = std::min(std::max(m_longestLine, n - start), kMaxDrawnColumns);
    m_anchor = m_cursor = 0;
    verticalScrollBar()->setValue(0);
    horizontalScrollBar()->setValue(0);
    updateScrollBars();
    viewport()->update();
    emit textChanged();
}

void LargeTextView::setPlaceholderText(const QString &text)
{
    if (m_placeholder == text)
        return;
    m_placeholder = text;
    viewport()->update();
}

void LargeTextView::setRightMargin(int px)
{
    setViewportMargins(0, 0, px, 0);
}

QString LargeTextView::selectedText() const
{
    const qsizetype from = std::min(m_anchor, m_cursor);
    const qsizetype to = std::max(m_anchor, m_cursor);
    return m_text.mid(from, to - from);
}

void LargeTextView::selectAll()
{
    m_anchor = 0;
    m_cursor = m_text.size();
    viewport()->update();
}

void LargeTextView::copy() const
{
    const QString text = selectedText();
    if (!text.isEmpty())
        QGuiApplication::clipboard()->setText(text);
}

qsizetype LargeTextView::lineEnd(qsizetype line) const
{
    return line + 1 < lineCount() ? m_lineStarts[size_t(line + 1)] - 1 : m_text.size();
}

qsizetype LargeTextView::lineOf(qsizetype index) const
{
    const auto it = std::upper_bound(m_lineStarts.begin(), m_lineStarts.end(), index);
    return std::max<qsizetype>(0, qsizetype(it - m_lineStarts.begin()) - 1);
}

int LargeTextView::visibleLines() const
{
    // Only whole lines count, with at least one, so the page step never drops to zero.
    return std::max(1, int(std::floor((viewport()->height() - 2 * kPadding) / m_linePitch)));
}

int LargeTextView::heightForLines(qsizetype lines) const
{
    const QMargins m = viewportMargins();
    // The height adds the padding, frame and viewport margins, plus the horizontal scroll bar when
    // it can scroll and is not switched off.
    int height = int(std::ceil(double(lines) * m_linePitch)) + 2 * kPadding + 2 * frameWidth()
                 + m.top() + m.bottom();
    if (horizontalScrollBar()->maximum() > 0
        && horizontalScrollBarPolicy() != Qt::ScrollBarAlwaysOff)
        height += horizontalScrollBar()->sizeHint().height();
    return height;
}

QRectF LargeTextView::characterRect(qsizetype index) const
{
    index = std::clamp<qsizetype>(index, 0, m_text.size());
    const qsizetype line = lineOf(index);
    const double x = columnX(line, index);
    // At a line's end the rectangle is one character wide. Inside a line it reaches the next
    // character, so a tab's rectangle spans to its tab stop.
    const double next = index < lineEnd(line) ? columnX(line, index + 1) : x + m_charWidth;
    const double y = kPadding + double(line - verticalScrollBar()->value()) * m_linePitch;
    return QRectF(kPadding - horizontalScrollBar()->value() + x, y, next - x, m_linePitch);
}

qsizetype LargeTextView::indexAtPoint(const QPoint &pos) const
{
    // Points outside the viewport, in the top padding or below the last line give -1. indexAt
    // instead clamps such points onto the first or last line.
    if (m_text.isEmpty() || !viewport()->rect().contains(pos) || pos.y() < kPadding)
        return -1;
    const qsizetype line =
        verticalScrollBar()->value() + qsizetype(std::floor((pos.y() - kPadding) / m_linePitch));
    if (line >= lineCount())
        return -1;
    return indexAt(pos);
}

void LargeTextView::ensureVisible(qsizetype index)
{
    index = std::clamp<qsizetype>(index, 0, m_text.size());
    const qsizetype line = lineOf(index);
    auto *v = verticalScrollBar();
    if (line < v->value())
        v->setValue(int(line));
    else if (line >= v->value() + visibleLines())
        v->setValue(int(line - visibleLines() + 1));
    auto *h = horizontalScrollBar();
    // The index is capped at 4000 columns past the line start, since nothing beyond that is drawn.
    const double x = columnX(line, std::min(index, m_lineStarts[size_t(line)] + kMaxDrawnColumns));
    const int room = viewport()->width() - 2 * kPadding;
    if (x < h->value())
        h->setValue(int(x));
    else if (x + m_charWidth > h->value() + room)
        h->setValue(int(std::ceil(x + m_charWidth - room)));
}

double LargeTextView::columnX(qsizetype line, qsizetype index) const
{
    double x = 0;
    // Example with 8 px characters: in "ab\t" the tab starts at 16 and jumps to the next stop,
    // (floor(16/32) + 1) * 32 = 32.
    for (qsizetype i = m_lineStarts[size_t(line)]; i < index; ++i) {
        if (m_text.at(i) == u'\t')
            x = (std::floor(x / (kTabWidth * m_charWidth)) + 1) * kTabWidth * m_charWidth;
        else
            x += m_charWidth;
    }
    return x;
}

qsizetype LargeTextView::indexAt(const QPoint &pos) const
{
    const qsizetype line = std::clamp<qsizetype>(
        verticalScrollBar()->value()
            + qsizetype(std::floor(std::max(0, pos.y() - kPadding) / m_linePitch)),
        0, lineCount() - 1);
    const double target = pos.x() - kPadding + horizontalScrollBar()->value();
    const qsizetype end = lineEnd(line);
    double x = 0;
    for (qsizetype i = m_lineStarts[size_t(line)]; i < end; ++i) {
        const double next = m_text.at(i) == u'\t' ? (std::floor(x / (kTabWidth * m_charWidth)) + 1)
                                                        * kTabWidth * m_charWidth
                                                  : x + m_charWidth;
        // The result is the first character whose midpoint lies right of the point. Example with 8
        // px characters: a target at 11 passes the first midpoint at 4 and stops before the second
        // at 12, so it returns start + 1.
        if (target < (x + next) / 2)
            return i;
        x = next;
    }
    return end;
}

void LargeTextView::updateScrollBars()
{
    const int visible = visibleLines();
    // The vertical bar counts lines and ranges so that the last page ends on the last line; the
    // horizontal one counts pixels.
    verticalScrollBar()->setRange(0, int(std::max<qsizetype>(0, lineCount() - visible)));
    verticalScrollBar()->setPageStep(visible);
    verticalScrollBar()->setSingleStep(1);
    const int contentWidth = int(m_longestLine * m_charWidth) + 2 * kPadding;
    horizontalScrollBar()->setRange(0, std::max(0, contentWidth - viewport()->width()));
    horizontalScrollBar()->setPageStep(viewport()->width());
    horizontalScrollBar()->setSingleStep(int(m_charWidth * 4));
}

void LargeTextView::paintEvent(QPaintEvent *)
{
    QPainter p(viewport());
    p.setFont(font());
    const QPalette &pal = palette();
    if (m_text.isEmpty()) {
        if (!m_placeholder.isEmpty()) {
            p.setPen(pal.color(QPalette::PlaceholderText));
            p.drawText(viewport()->rect().adjusted(kPadding, kPadding, -kPadding, -kPadding),
                       Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, m_placeholder);
        }
        return;
    }
    QTextOption option;
    option.setWrapMode(QTextOption::NoWrap);
    option.setTabStopDistance(kTabWidth * m_charWidth);
    const qsizetype first = verticalScrollBar()->value();
    // Drawing goes one line past the partial last line in view, clamped to the text's last line.
    const qsizetype last = std::min(
        lineCount() - 1, first + qsizetype(std::ceil(viewport()->height() / m_linePitch)) + 1);
    // The glyphs stand centred in the line's height.
    const double glyphTop = (m_linePitch - m_glyphHeight) / 2;
    const double dx = kPadding - horizontalScrollBar()->value();
    const qsizetype selFrom = std::min(m_anchor, m_cursor);
    const qsizetype selTo = std::max(m_anchor, m_cursor);
    const QColor selection = pal.color(QPalette::Highlight);
    for (qsizetype line = first; line <= last; ++line) {
        const double y = kPadding + double(line - first) * m_linePitch;
        const qsizetype start = m_lineStarts[size_t(line)];
        const qsizetype end = lineEnd(line);
        // Any selection that overlaps this line, its line feed included, is filled on it.
        if (selTo > selFrom && selFrom <= end && selTo >= start) {
            const double x0 = columnX(line, std::max(selFrom, start));
            // When the selection runs past the line's end, one more character width marks the line
            // feed as selected.
            const double x1 = selTo > end ? columnX(line, end) + m_charWidth : columnX(line, selTo);
            p.fillRect(QRectF(dx + x0, y, x1 - x0, m_linePitch), selection);
        }
        const qsizetype length = std::min(end - start, kMaxDrawnColumns);
        p.setPen(pal.color(QPalette::Text));
        p.drawText(QRectF(dx, y + glyphTop, length * m_charWidth * 2 + 100, m_glyphHeight),
                   QStringView(m_text).mid(start, length).toString(), option);
    }
}

void LargeTextView::resizeEvent(QResizeEvent *event)
{
    QAbstractScrollArea::resizeEvent(event);
    updateScrollBars();
}

void LargeTextView::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton || m_text.isEmpty())
        return;
    m_cursor = indexAt(event->position().toPoint());
    // Shift keeps the anchor and extends the selection; a plain click collapses it to a caret.
    if (!(event->modifiers() & Qt::ShiftModifier))
        m_anchor = m_cursor;
    viewport()->update();
}

void LargeTextView::mouseMoveEvent(QMouseEvent *event)
{
    if (!(event->buttons() & Qt::LeftButton) || m_text.isEmpty())
        return;
    m_cursor = indexAt(event->position().toPoint());
    viewport()->update();
}

void LargeTextView::keyPressEvent(QKeyEvent *event)
{
    if (event->matches(QKeySequence::SelectAll)) {
        selectAll();
        return;
    }
    if (event->matches(QKeySequence::Copy)) {
        copy();
        return;
    }
    // Other keys go to the scroll area, which scrolls with them.
    QAbstractScrollArea::keyPressEvent(event);
}

void LargeTextView::changeEvent(QEvent *event)
{
    if (event)
        QAbstractScrollArea::changeEvent(event);
    if (!event || event->type() == QEvent::FontChange) {
        const QFontMetricsF fm(font());
        // The pitch is the font's whole-pixel line spacing scaled by kLineHeightPercent.
        m_lineHeight = std::max(1, int(std::ceil(fm.lineSpacing())));
        m_linePitch = m_lineHeight * kLineHeightPercent / 100.0;
        m_glyphHeight = fm.ascent() + fm.descent();
        // The advance of "M" serves as the width of every character. It is kept at 1 or more
        // because positions and scroll steps are multiples of it.
        m_charWidth = std::max(1.0, fm.horizontalAdvance(u'M'));
        updateScrollBars();
    }
}

} // namespace quillmere
