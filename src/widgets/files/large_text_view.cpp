/*
 * Implements the view by splitting the text into lines at line feeds once, then shaping only the
 * lines the screen or a query needs. A line becomes a run of segments: each tab alone, and text
 * between tabs in pieces of up to 512 code units, cut between graphemes. Segments keep a
 * QTextLayout and their grapheme stops only while near the view; paintEvent frees the rest. Scroll
 * ranges start from a cheap column estimate and widen once a shaped line proves wider. The
 * selection is an anchor and a cursor in code units, which the accessibility interface reads and
 * sets through select().
 */
#include "widgets/files/large_text_view.h"

#include <QAccessibleWidget>
#include <QClipboard>
#include <QFontDatabase>
#include <QGlyphRun>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QTextBoundaryFinder>
#include <QTextLayout>
#include <QTextOption>

#include <algorithm>

namespace quillmere {

namespace {
// Tab stops fall every this many columns, each column m_charWidth pixels wide.
constexpr int kTabWidth = 4;
// Space in pixels between the viewport edge and the text, on every side; added or removed in each
// conversion between viewport and line coordinates.
constexpr int kPadding = 4;
// Text between tabs is shaped in pieces of at most this many code units, so a line of any
// length costs only its pieces in view to draw and to hit-test.
constexpr qsizetype kSegmentLength = 512;
// Wider than any piece of text a segment holds.
constexpr qreal kUnboundedWidth = 1e7;
// What a line or paragraph separator inside a line is drawn as: a return arrow.
constexpr QChar kSeparatorMark(0x21B5);

// True for strong right-to-left characters and for the right-to-left embedding, override and
// isolate marks; marks segments whose selection must be taken from glyph runs.
bool isRightToLeftCharacter(QChar c)
{
    switch (c.direction()) {
    case QChar::DirR:
    case QChar::DirAL:
    case QChar::DirRLE:
    case QChar::DirRLO:
    case QChar::DirRLI:
        return true;
    default:
        return false;
    }
}

/// Exposes the view as a read-only text to the platform's accessibility layer.
class AccessibleLargeText final : public QAccessibleWidget, public QAccessibleTextInterface
{
public:
    // The role is EditableText while state() reports the text as read-only.
    explicit AccessibleLargeText(LargeTextView *view)
        : QAccessibleWidget(view, QAccessible::EditableText)
    {}
    LargeTextView *view() const { return static_cast<LargeTextView *>(widget()); }

    // Hands out this object itself when the text interface is asked for.
    void *interface_cast(QAccessible::InterfaceType t) override
    {
        if (t == QAccessible::TextInterface)
            return static_cast<QAccessibleTextInterface *>(this);
        return QAccessibleWidget::interface_cast(t);
    }
    QAccessible::State state() const override
    {
        QAccessible::State s = QAccessibleWidget::state();
        s.readOnly = true;
        s.multiLine = true;
        s.selectableText = true;
        return s;
    }
    // The Value text is the whole plain text.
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
        // Only selection 0 exists; any other index reports the empty range 0 to 0.
        if (index == 0)
            view()->selectionRange(start, end);
    }
    // One selection when anchor and cursor differ, none when they meet.
    int selectionCount() const override
    {
        int a = 0, b = 0;
        view()->selectionRange(&a, &b);
        return a == b ? 0 : 1;
    }
    // There is only one selection, so adding one replaces it.
    void addSelection(int start, int end) override { setSelection(0, start, end); }
    // Collapses the selection to the start of the text.
    void removeSelection(int) override { view()->select(0, 0); }
    void setSelection(int, int start, int end) override { view()->select(start, end); }
    // Reports the upper end of the range, whichever end the cursor is on.
    int cursorPosition() const override
    {
        int a = 0, b = 0;
        view()->selectionRange(&a, &b);
        return b;
    }
    // Collapses the selection at `position`, snapped by select() so it never splits a surrogate
    // pair.
    void setCursorPosition(int position) override { view()->select(position, position); }
    QString text(int start, int end) const override
    {
        return view()->toPlainText().mid(start, end - start);
    }
    // Counts UTF-16 code units, the unit every offset here uses.
    int characterCount() const override { return int(view()->toPlainText().size()); }
    // An offset equal to the count is allowed and gives the one-character-wide box after the last
    // line; the viewport rectangle is mapped to global screen coordinates.
    QRect characterRect(int offset) const override
    {
        if (offset < 0 || offset > characterCount())
            return {};
        const QRectF r = view()->characterRect(offset);
        return QRect(view()->viewport()->mapToGlobal(r.topLeft().toPoint()), r.size().toSize());
    }
    // Gives -1 when the point lies off the text, as indexAtPoint() does.
    int offsetAtPoint(const QPoint &point) const override
    {
        return int(view()->indexAtPoint(view()->viewport()->mapFromGlobal(point)));
    }
    // Scrolls only the start of the substring into view.
    void scrollToSubstring(int start, int) override { view()->ensureVisible(start); }
    // No text attributes: an empty range at `offset` and an empty string.
    QString attributes(int offset, int *start, int *end) const override
    {
        *start = *end = offset;
        return {};
    }
};

// Builds the interface only for widgets whose meta-object class name is this view's.
QAccessibleInterface *accessibleFactory(const QString &className, QObject *object)
{
    if (className == QLatin1String("quillmere::LargeTextView") && object->isWidgetType())
        return new AccessibleLargeText(static_cast<LargeTextView *>(object));
    return nullptr;
}

} // namespace

/// A piece of a line: one tab, or text without tabs shaped as one.
struct LargeTextView::Segment
{
    // Absolute indexes into m_text; `end` is one past the last code unit of the piece.
    qsizetype start = 0; // in the text
    qsizetype end = 0;
    // In pixels, measured from the line's first piece; pieces are contiguous, so each x is the sum
    // of earlier widths.
    double x = 0; // from the line's start
    double width = 0;
    bool tab = false;
    // Set when the piece holds a right-to-left character; then a selected span may not be one
    // rectangle.
    bool rightToLeft = false; // the glyphs need not stand in the text's order
    // Dropped by lineLayout() for pieces far from the view and by dropLayoutsOutside(); shaped()
    // rebuilds it on demand.
    mutable std::unique_ptr<QTextLayout> layout; // kept while the piece is in view
    /// The gaps between graphemes (positions in the piece) and where they are drawn.
    mutable std::vector<std::pair<int, double>> stops;
};

// The pieces of one line in text order, with ascending x; `width` is the sum of their widths.
struct LargeTextView::LineLayout
{
    std::vector<Segment> segments;
    double width = 0;

    /// The segment holding `index`; the last one for the line's end.
    const Segment &at(qsizetype index) const
    {
        // Finds the first piece starting after `index`; the one before holds it. An index at the
        // line's end lands in the last piece. Callers check for an empty line first.
        auto it = std::upper_bound(segments.begin(), segments.end(), index,
                                   [](qsizetype i, const Segment &s) { return i < s.start; });
        return it == segments.begin() ? segments.front() : *(it - 1);
    }
    /// The first segment that reaches past `x`.
    std::vector<Segment>::const_iterator from(double x) const
    {
        // The first piece whose right edge lies beyond `x`, or end() when x is at or past the
        // line's width. With pieces 0..10 and 10..30, from(10) gives the second.
        return std::upper_bound(segments.begin(), segments.end(), x,
                                [](double v, const Segment &s) { return v < s.x + s.width; });
    }
};

// Defined here, where Segment and LineLayout are complete, since the unique_ptr members must
// destroy them.
LargeTextView::~LargeTextView() = default;

// Always ordered low then high, whichever way the selection was made.
void LargeTextView::selectionRange(int *start, int *end) const
{
    *start = int(std::min(m_anchor, m_cursor));
    *end = int(std::max(m_anchor, m_cursor));
}

// `start` becomes the anchor and `end` the cursor, so the direction is kept. In "a😀b" (a, high,
// low, b), select(2, 0) snaps 2 forward to 3 and leaves 0, giving anchor 3 and cursor 0. Equal
// ends both snap back.
void LargeTextView::select(qsizetype start, qsizetype end)
{
    // The lower end moves back and the upper end on, so a selection holds whole code points.
    const auto snap = [this](qsizetype i, bool forward) {
        i = std::clamp<qsizetype>(i, 0, m_text.size());
        if (i > 0 && i < m_text.size() && m_text.at(i).isLowSurrogate()
            && m_text.at(i - 1).isHighSurrogate())
            i += forward ? 1 : -1;
        return i;
    };
    m_anchor = snap(start, start > end);
    m_cursor = snap(end, end > start);
    viewport()->update();
}

LargeTextView::LargeTextView(QWidget *parent)
    : QAbstractScrollArea(parent)
{
    // The static initialiser runs once per process, so the factory is installed only once however
    // many views are built.
    static const bool factoryInstalled = [] {
        QAccessible::installFactory(accessibleFactory);
        return true;
    }();
    Q_UNUSED(factoryInstalled);
    setFocusPolicy(Qt::StrongFocus);
    viewport()->setCursor(Qt::IBeamCursor);
    // Starts from the system fixed font and asks for a monospace family and hint on top.
    QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    mono.setFamily(QStringLiteral("monospace"));
    mono.setStyleHint(QFont::Monospace);
    setFont(mono);
    // With no event, changeEvent() only computes the font metrics and scroll ranges.
    changeEvent(nullptr);
}

// Compares the data pointer and size, not the contents: an equal string held in other memory still
// resets the view, layouts, selection and scroll position.
void LargeTextView::setPlainText(const QString &text)
{
    if (text.constData() == m_text.constData() && text.size() == m_text.size())
        return;
    m_text = text;
    m_layouts.clear();
    m_widestShaped = 0;
    m_lineStarts.clear();
    m_lineStarts.push_back(0);
    // The widest line by a count that stays cheap for megabytes: one column per code unit, a
    // tab up to the next stop. Shaping a line on screen widens the range where glyphs are wider.
    m_widestColumns = 0;
    const QStringView all(m_text);
    for (qsizetype start = 0;;) {
        const qsizetype feed = all.indexOf(u'\n', start);
        const qsizetype end = feed < 0 ? all.size() : feed;
        qsizetype columns = end - start;
        // Only a line with tabs can count more columns than code units.
        if (columns * kTabWidth > m_widestColumns && all.sliced(start, columns).contains(u'\t')) {
            columns = 0;
            for (const QChar c : all.sliced(start, end - start))
                columns = c == u'\t' ? (columns / kTabWidth + 1) * kTabWidth : columns + 1;
        }
        m_widestColumns = std::max(m_widestColumns, columns);
        if (feed < 0)
            break;
        start = feed + 1;
        // Each line starts after its line feed, so text ending in a line feed has a final empty
        // line.
        m_lineStarts.push_back(start);
    }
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

// Only the right viewport margin is set; the text area narrows by `px`.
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

// The line's end is its line feed (next line's start minus one), or the text's size for the last
// line; the feed itself is excluded.
qsizetype LargeTextView::lineEnd(qsizetype line) const
{
    return line + 1 < lineCount() ? m_lineStarts[size_t(line + 1)] - 1 : m_text.size();
}

// The last line starting at or before `index`; an index on a line feed belongs to the line that
// feed ends.
qsizetype LargeTextView::lineOf(qsizetype index) const
{
    const auto it = std::upper_bound(m_lineStarts.begin(), m_lineStarts.end(), index);
    return std::max<qsizetype>(0, qsizetype(it - m_lineStarts.begin()) - 1);
}

// Whole lines that fit inside the top and bottom padding, never fewer than one. A 200 px viewport
// with pitch 24 holds (200 - 8) / 24 = 8 lines.
int LargeTextView::visibleLines() const
{
    return std::max(1, int(std::floor((viewport()->height() - 2 * kPadding) / m_linePitch)));
}

// Adds padding, the frame on both sides and the top and bottom margins to the lines' height, plus
// the horizontal scroll bar when it has a range and is not switched off.
int LargeTextView::heightForLines(qsizetype lines) const
{
    const QMargins m = viewportMargins();
    int height = int(std::ceil(double(lines) * m_linePitch)) + 2 * kPadding + 2 * frameWidth()
                 + m.top() + m.bottom();
    if (horizontalScrollBar()->maximum() > 0
        && horizontalScrollBarPolicy() != Qt::ScrollBarAlwaysOff)
        height += horizontalScrollBar()->sizeHint().height();
    return height;
}

// Shapes the piece once into a single unwrapped line wide enough for any piece; trailing spaces
// are kept so widths include them.
QTextLayout &LargeTextView::shaped(const Segment &segment) const
{
    if (!segment.layout) {
        QString piece = m_text.mid(segment.start, segment.end - segment.start);
        // A line separator would end the shaped line, and a paragraph separator draws nothing:
        // both show as a return mark, one character for one, so positions stay as they are.
        piece.replace(QChar(QChar::LineSeparator), kSeparatorMark);
        piece.replace(QChar(QChar::ParagraphSeparator), kSeparatorMark);
        segment.layout = std::make_unique<QTextLayout>(piece, font(), viewport());
        QTextOption option;
        option.setWrapMode(QTextOption::NoWrap);
        option.setFlags(QTextOption::IncludeTrailingSpaces);
        segment.layout->setTextOption(option);
        segment.layout->beginLayout();
        segment.layout->createLine().setLineWidth(kUnboundedWidth);
        segment.layout->endLayout();
    }
    return *segment.layout;
}

LargeTextView::LineLayout &LargeTextView::lineLayout(qsizetype line) const
{
    // operator[] creates an empty slot on first use; a filled slot is returned as cached.
    std::unique_ptr<LineLayout> &slot = m_layouts[line];
    if (slot)
        return *slot;
    slot = std::make_unique<LineLayout>();
    const qsizetype end = lineEnd(line);
    const double tabStop = kTabWidth * m_charWidth;
    // Pieces that end more than a viewport width left of this, or start beyond two widths to its
    // right, are only measured, not kept shaped.
    const double scrolled = horizontalScrollBar()->value() - kPadding;
    const double reach = scrolled + 2 * viewport()->width();
    double x = 0;
    for (qsizetype pos = m_lineStarts[size_t(line)]; pos < end;) {
        Segment s;
        s.start = pos;
        s.x = x;
        if (m_text.at(pos) == u'\t') {
            s.end = pos + 1;
            s.tab = true;
            // Fills up to the next tab stop: with a 32 px stop, x = 10 gives 22. The small epsilon
            // keeps x lying on a stop after rounding from counting as short of it, so x = 32 gives
            // a full 32.
            s.width = (std::floor(x / tabStop + 1e-9) + 1) * tabStop - x;
        } else {
            const qsizetype limit = std::min(end, pos + kSegmentLength);
            qsizetype stop = pos;
            while (stop < limit && m_text.at(stop) != u'\t')
                ++stop;
            // Only a piece cut by the length limit, with text that is not a tab after it, needs a
            // grapheme check, done within a window 64 units past the limit.
            if (stop == limit && limit < end && m_text.at(limit) != u'\t') {
                // Cut between two graphemes, never inside one.
                const qsizetype tail = std::min(end, limit + 64);
                QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme,
                                           QStringView(m_text).sliced(pos, tail - pos));
                finder.setPosition(limit - pos);
                if (!finder.isAtBoundary()) {
                    qsizetype cut = finder.toPreviousBoundary();
                    // No earlier boundary in the piece: move forward to the next one instead, and
                    // keep the limit if that fails too.
                    if (cut <= 0) {
                        finder.setPosition(limit - pos);
                        cut = finder.toNextBoundary();
                    }
                    stop = cut > 0 ? pos + cut : limit;
                }
                // Never leave the piece's end between the halves of a surrogate pair.
                if (stop < end && m_text.at(stop).isLowSurrogate())
                    ++stop;
            }
            s.end = stop;
            // Code units below U+0590 skip the direction lookup; the scan stops at the first
            // right-to-left character.
            for (qsizetype i = pos; i < stop && !s.rightToLeft; ++i)
                s.rightToLeft =
                    m_text.at(i).unicode() >= 0x0590 && isRightToLeftCharacter(m_text.at(i));
            s.width = shaped(s).lineAt(0).horizontalAdvance();
            // Pieces far from the view needed only their widths.
            if (x > reach || x + s.width < scrolled - viewport()->width())
                s.layout.reset();
        }
        x += s.width;
        pos = s.end;
        slot->segments.push_back(std::move(s));
    }
    slot->width = x;
    if (x > m_widestShaped) {
        // A shaped line wider than the estimate or earlier lines must widen the horizontal range;
        // that update is queued since this can run during a paint.
        const bool wider = int(std::ceil(x)) + 2 * kPadding > contentWidth();
        m_widestShaped = x;
        // The range grows once the event at hand is done (this may run inside a paint).
        if (wider)
            QMetaObject::invokeMethod(const_cast<LargeTextView *>(this),
                                      &LargeTextView::updateScrollBars, Qt::QueuedConnection);
    }
    return *slot;
}

std::pair<double, double> LargeTextView::glyphSpan(qsizetype line, qsizetype index) const
{
    // An empty line or an index at or past the line's end gets one character width just after the
    // line.
    const LineLayout &layout = lineLayout(line);
    if (layout.segments.empty() || index >= lineEnd(line))
        return {layout.width, layout.width + m_charWidth};
    const Segment &s = layout.at(index);
    if (s.tab)
        return {s.x, s.x + s.width};
    QTextLayout &text = shaped(s);
    const int at = int(index - s.start);
    // The whole grapheme the character belongs to.
    const int from = text.isValidCursorPosition(at) ? at : text.previousCursorPosition(at);
    const int to = text.nextCursorPosition(at);
    const double a = text.lineAt(0).cursorToX(from);
    const double b = text.lineAt(0).cursorToX(to);
    // min and max because in right-to-left text the later cursor position may stand further left;
    // the result is line-relative.
    return {s.x + std::min(a, b), s.x + std::max(a, b)};
}

qsizetype LargeTextView::indexAtX(qsizetype line, double x) const
{
    const LineLayout &layout = lineLayout(line);
    const auto it = layout.from(x);
    // A point at or past the line's width maps to the line's end; checked first, so an empty line
    // gives its start.
    if (it == layout.segments.end())
        return lineEnd(line);
    if (x <= 0)
        return m_lineStarts[size_t(line)];
    if (it->tab)
        return x < it->x + it->width / 2 ? it->start : it->end;
    // The gap nearest to x (the shaper's own lookup misplaces points inside joined emoji).
    const auto &stops = stopsOf(*it);
    // Stops are grapheme gaps, so the result never falls inside a grapheme; on a tie the earlier
    // stop wins.
    const auto nearest = std::min_element(stops.begin(), stops.end(), [&](auto &a, auto &b) {
        return std::abs(it->x + a.second - x) < std::abs(it->x + b.second - x);
    });
    return it->start + nearest->first;
}

const std::vector<std::pair<int, double>> &LargeTextView::stopsOf(const Segment &segment) const
{
    // Built once per piece and cleared with its layout; holds position 0 and the piece's length,
    // since the loop stops only once it reaches the length.
    if (segment.stops.empty()) {
        QTextLayout &text = shaped(segment);
        const int length = int(segment.end - segment.start);
        for (int at = 0;; at = text.nextCursorPosition(at)) {
            segment.stops.emplace_back(at, text.lineAt(0).cursorToX(at));
            if (at >= length)
                break;
        }
    }
    return segment.stops;
}

// Forgets whole lines outside `first`..`last` and, inside, the shaped layouts and stops of pieces
// wholly outside `left`..`right`; piece widths and positions stay, so the line need not be
// rebuilt.
void LargeTextView::dropLayoutsOutside(qsizetype first, qsizetype last, double left,
                                       double right) const
{
    for (auto it = m_layouts.begin(); it != m_layouts.end();) {
        if (it->first < first || it->first > last) {
            it = m_layouts.erase(it);
            continue;
        }
        for (const Segment &s : it->second->segments) {
            if (s.layout && (s.x + s.width < left || s.x > right)) {
                s.layout.reset();
                s.stops = {};
            }
        }
        ++it;
    }
}

// Line-relative x becomes viewport x by adding padding and subtracting the horizontal scroll; a
// line above the view gets a negative y.
QRectF LargeTextView::characterRect(qsizetype index) const
{
    index = std::clamp<qsizetype>(index, 0, m_text.size());
    const qsizetype line = lineOf(index);
    const auto [x0, x1] = glyphSpan(line, index);
    const double y = kPadding + double(line - verticalScrollBar()->value()) * m_linePitch;
    return QRectF(kPadding - horizontalScrollBar()->value() + x0, y, x1 - x0, m_linePitch);
}

// -1 for empty text, a point outside the viewport, in the top padding or below the last line;
// otherwise the same mapping as indexAt().
qsizetype LargeTextView::indexAtPoint(const QPoint &pos) const
{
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
    // A line above the view becomes the top line, one below becomes the bottom line.
    if (line < v->value())
        v->setValue(int(line));
    else if (line >= v->value() + visibleLines())
        v->setValue(int(line - visibleLines() + 1));
    const auto [x0, x1] = glyphSpan(line, index);
    // glyphSpan() may just have shaped a wider line; the range is updated now so the setValue
    // calls below are not clamped to the old maximum.
    updateScrollBars();
    auto *h = horizontalScrollBar();
    const int room = viewport()->width() - 2 * kPadding;
    if (x0 < h->value())
        h->setValue(int(std::floor(x0)));
    else if (x1 > h->value() + room)
        h->setValue(int(std::ceil(x1 - room)));
}

qsizetype LargeTextView::indexAt(const QPoint &pos) const
{
    // The line is clamped into the text and a point above the padding counts as row 0, so dragging
    // past any edge still selects the first or last line.
    const qsizetype line = std::clamp<qsizetype>(
        verticalScrollBar()->value()
            + qsizetype(std::floor(std::max(0, pos.y() - kPadding) / m_linePitch)),
        0, lineCount() - 1);
    return indexAtX(line, pos.x() - kPadding + horizontalScrollBar()->value());
}

int LargeTextView::contentWidth() const
{
    // The larger of the column estimate and the widest shaped line; wide glyphs can make shaping
    // exceed the estimate, and the shaped width is kept even when narrower.
    const double widest = std::max(double(m_widestColumns) * m_charWidth, m_widestShaped);
    return int(std::ceil(widest)) + 2 * kPadding;
}

void LargeTextView::updateScrollBars()
{
    const int visible = visibleLines();
    // Vertical values count lines; the maximum puts the last line at the bottom. Horizontal values
    // are pixels.
    verticalScrollBar()->setRange(0, int(std::max<qsizetype>(0, lineCount() - visible)));
    verticalScrollBar()->setPageStep(visible);
    verticalScrollBar()->setSingleStep(1);
    horizontalScrollBar()->setRange(0, std::max(0, contentWidth() - viewport()->width()));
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
    const qsizetype first = verticalScrollBar()->value();
    // One extra line covers a partly shown line at the bottom.
    const qsizetype last = std::min(
        lineCount() - 1, first + qsizetype(std::ceil(viewport()->height() / m_linePitch)) + 1);
    // The glyphs stand centred in the line's height.
    const double baseline = (m_linePitch - m_glyphHeight) / 2 + m_ascent;
    // dx turns line-relative x into viewport x; left..right is the line-relative range on screen.
    const double dx = kPadding - horizontalScrollBar()->value();
    const double left = -dx;
    const double right = left + viewport()->width();
    const qsizetype selFrom = std::min(m_anchor, m_cursor);
    const qsizetype selTo = std::max(m_anchor, m_cursor);
    const QColor selection = pal.color(QPalette::Highlight);
    p.setPen(pal.color(QPalette::Text));
    for (qsizetype line = first; line <= last; ++line) {
        const double y = kPadding + double(line - first) * m_linePitch;
        const qsizetype start = m_lineStarts[size_t(line)];
        const qsizetype end = lineEnd(line);
        const LineLayout &layout = lineLayout(line);
        // A line counts as selected when the selection reaches its start or its line feed.
        const bool selected = selTo > selFrom && selFrom <= end && selTo >= start;
        const auto inView = [&](auto &&visit) {
            for (auto it = layout.from(left); it != layout.segments.end() && it->x <= right; ++it)
                visit(*it);
        };
        if (selected) {
            // The selected part of each piece in view; past the end, the line feed.
            inView([&](const Segment &s) {
                const qsizetype a = std::max(selFrom, s.start);
                const qsizetype b = std::min(selTo, s.end);
                if (a >= b)
                    return;
                if (s.tab) {
                    p.fillRect(QRectF(dx + s.x, y, s.width, m_linePitch), selection);
                    return;
                }
                const QTextLine text = shaped(s).lineAt(0);
                if (!s.rightToLeft) {
                    const double x0 = text.cursorToX(int(a - s.start));
                    const double x1 = text.cursorToX(int(b - s.start));
                    p.fillRect(QRectF(dx + s.x + x0, y, x1 - x0, m_linePitch), selection);
                    return;
                }
                // Right-to-left text: the shaper knows where the selected glyphs stand.
                for (const QGlyphRun &run : text.glyphRuns(int(a - s.start), int(b - a))) {
                    const QRectF r = run.boundingRect();
                    p.fillRect(QRectF(dx + s.x + r.left(), y, r.width(), m_linePitch), selection);
                }
            });
            // A selection running on past the line's end covers its line feed, shown as one
            // character width after the text.
            if (selTo > end)
                p.fillRect(QRectF(dx + layout.width, y, m_charWidth, m_linePitch), selection);
        }
        // Text is drawn after the highlights so glyphs stand on top; tabs draw nothing.
        inView([&](const Segment &s) {
            if (s.tab)
                return;
            QTextLayout &text = shaped(s);
            // The layout's own ascent is subtracted so its baseline lands on the shared baseline.
            text.draw(&p, QPointF(dx + s.x, y + baseline - text.lineAt(0).ascent()));
        });
    }
    // Keeps shaped pieces up to one viewport width either side of the view, for short horizontal
    // scrolls.
    dropLayoutsOutside(first, last, left - viewport()->width(), right + viewport()->width());
}

void LargeTextView::resizeEvent(QResizeEvent *event)
{
    QAbstractScrollArea::resizeEvent(event);
    // Visible lines and viewport width both feed the ranges.
    updateScrollBars();
}

void LargeTextView::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton || m_text.isEmpty())
        return;
    // Shift keeps the anchor and extends the selection to the click; a plain click collapses it
    // there.
    m_cursor = indexAt(event->position().toPoint());
    if (!(event->modifiers() & Qt::ShiftModifier))
        m_anchor = m_cursor;
    viewport()->update();
}

void LargeTextView::mouseMoveEvent(QMouseEvent *event)
{
    if (!(event->buttons() & Qt::LeftButton) || m_text.isEmpty())
        return;
    // Only while the left button is held; the cursor follows, the anchor stays.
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
    // Any other key goes to the scroll area.
    QAbstractScrollArea::keyPressEvent(event);
}

void LargeTextView::changeEvent(QEvent *event)
{
    if (event)
        QAbstractScrollArea::changeEvent(event);
    // Also runs with no event, from the constructor. Line height rounds spacing up to whole
    // pixels, then scales: 15.2 becomes 16, pitch 24.
    if (!event || event->type() == QEvent::FontChange) {
        const QFontMetricsF fm(font());
        m_lineHeight = std::max(1, int(std::ceil(fm.lineSpacing())));
        m_linePitch = m_lineHeight * kLineHeightPercent / 100.0;
        m_glyphHeight = fm.ascent() + fm.descent();
        m_ascent = fm.ascent();
        // The width of 'M' sets tab stops, columns and the end-of-line box, and is kept at least 1
        // px.
        m_charWidth = std::max(1.0, fm.horizontalAdvance(u'M'));
        // Piece widths depend on the font, so every shaped line is dropped and measured again.
        m_layouts.clear();
        m_widestShaped = 0;
        updateScrollBars();
    }
}

} // namespace quillmere
