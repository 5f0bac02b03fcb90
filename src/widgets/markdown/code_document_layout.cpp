/*
 * Lays out a code block's QTextDocument lazily. Each block (one code line) has a height and a top,
 * kept in two parallel arrays. Only blocks that are drawn, hit-tested or asked for get real
 * QTextLayout lines. documentChanged marks changed blocks unmeasured and lowers m_placedUpTo;
 * place() then measures and stacks the blocks from there. It uses heightOf, which gives a short
 * printable-ASCII line one row without laying it out. ensureLaidOut later lays a block out for
 * real and, if the height differs from the estimate, moves m_placedUpTo back so the blocks below
 * are placed again. Every query calls place() first.
 */
#include "widgets/markdown/code_document_layout.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>

#include <algorithm>
#include <cmath>

namespace quillmere {

namespace {
/// The width a line is laid out at when the document has none: wide enough never to wrap.
constexpr qreal kUnbounded = 1e6;

// True for an empty line as well. Only characters 0x20 to 0x7E pass, so a tab or any non-ASCII
// character sends the line to a real layout.
bool printableAscii(const QString &text)
{
    return std::all_of(text.cbegin(), text.cend(),
                       [](QChar c) { return c.unicode() >= 0x20 && c.unicode() < 0x7F; });
}
} // namespace

CodeDocumentLayout::CodeDocumentLayout(QTextDocument *document)
    : QAbstractTextDocumentLayout(document)
{}

const CodeDocumentLayout::Metrics &CodeDocumentLayout::metrics() const
{
    // The cache is valid while row is above zero and the font is the same. It starts at row 0, so
    // the first call always measures.
    const QFont font = document()->defaultFont();
    if (m_metrics.row > 0 && m_metrics.font == font)
        return m_metrics;
    // The row starts at 1, so a row is never zero pixels high.
    m_metrics = Metrics{font, 1, 0};
    // Every style a highlighted run may take: each row is as high as the highest of them, so a
    // row's height does not depend on what is drawn in it.
    for (const bool bold : {false, true}) {
        for (const bool italic : {false, true}) {
            QFont styled = font;
            styled.setBold(bold);
            styled.setItalic(italic);
            const QFontMetricsF fm(styled);
            // Row height is the ceiling of ascent plus descent plus any positive leading. For
            // example, 11.2 + 3.1 + 0.5 gives 15.
            m_metrics.row = std::max(
                m_metrics.row,
                int(std::ceil(fm.ascent() + fm.descent() + std::max<qreal>(0, fm.leading()))));
            // The advance is the widest printable ASCII character over all four styles, so length
            // × advance is never below such a line's real width.
            for (char16_t c = 0x20; c < 0x7F; ++c)
                m_metrics.advance = std::max(m_metrics.advance, fm.horizontalAdvance(QChar(c)));
        }
    }
    return m_metrics;
}

qreal CodeDocumentLayout::width() const
{
    // QTextDocument's text width is negative when no width was set; callers treat that as "never
    // wrap".
    return document()->textWidth();
}

int CodeDocumentLayout::layOutBlock(const QTextBlock &block) const
{
    // Each line takes at least one row, and line heights are rounded up so tops stay whole pixels.
    // A block with no lines still reports one row.
    const int row = metrics().row;
    const qreal lineWidth = width() < 0 ? kUnbounded : width();
    QTextLayout *layout = block.layout();
    // The document's default option carries the wrap mode and tab settings, so every block wraps
    // the same way.
    layout->setTextOption(document()->defaultTextOption());
    layout->beginLayout();
    int y = 0;
    for (QTextLine line = layout->createLine(); line.isValid(); line = layout->createLine()) {
        // Leading is included so the line's height is measured the same way as the row.
        line.setLeadingIncluded(true);
        line.setLineWidth(lineWidth);
        line.setPosition(QPointF(0, y));
        y += std::max(row, int(std::ceil(line.height())));
        // Widened with each laid-out line, so an unbounded document's width covers its longest
        // line.
        m_widest = std::max(m_widest, line.naturalTextWidth());
    }
    layout->endLayout();
    return std::max(y, row);
}

int CodeDocumentLayout::heightOf(const QTextBlock &block) const
{
    const Metrics &m = metrics();
    const QTextLayout *layout = block.layout();
    // A block that is already laid out is measured from its last line: that line's y plus its
    // height, at least one row.
    if (layout->lineCount() > 0) {
        const QTextLine last = layout->lineAt(layout->lineCount() - 1);
        return int(last.y()) + std::max(m.row, int(std::ceil(last.height())));
    }
    // A short line of printable ASCII takes one row whatever its runs: no need to lay it out.
    // (A pixel to spare: a line that fills the width exactly is left to the layout to judge.)
    const int length = block.length() - 1;
    // An estimate from the widest advance: 80 characters at 7.5 px give 600, which fits a width of
    // 601 or more.
    const qreal natural = length * m.advance;
    if ((width() < 0 || natural + 1 <= width()) && printableAscii(block.text())) {
        // The estimate counts toward the widest line, so an unbounded document is wide enough for
        // lines that were never laid out.
        m_widest = std::max(m_widest, natural);
        return m.row;
    }
    return layOutBlock(block);
}

void CodeDocumentLayout::ensureLaidOut(const QTextBlock &block) const
{
    if (block.layout()->lineCount() > 0)
        return;
    const int height = layOutBlock(block);
    const int number = block.blockNumber();
    // If the block was measured by estimate and turns out taller, its height is stored. Placement
    // restarts after this block, since its own top is unchanged.
    if (number >= 0 && number < int(m_heights.size()) && m_heights[size_t(number)] != height) {
        // Measured as one row, laid out as more (a glyph from a taller font): the lines below
        // move down.
        m_heights[size_t(number)] = height;
        m_placedUpTo = std::min(m_placedUpTo, number + 1);
    }
    // place() returns at once when nothing is unplaced, so this call only costs something after a
    // height change.
    place();
}

void CodeDocumentLayout::place() const
{
    // Continues from the first unplaced block, whose top is the previous block's top plus height.
    // With heights 15, 30, 15, the tops are 0, 15, 45.
    const int count = int(m_heights.size());
    if (m_placedUpTo >= count)
        return;
    int top = m_placedUpTo > 0 ? m_tops[m_placedUpTo - 1] + m_heights[m_placedUpTo - 1] : 0;
    QTextBlock block = document()->findBlockByNumber(m_placedUpTo);
    for (int i = m_placedUpTo; i < count && block.isValid(); ++i, block = block.next()) {
        // Unmeasured blocks (-1) are measured here, so after place() every entry up to count holds
        // a height.
        if (m_heights[i] < 0)
            m_heights[i] = heightOf(block);
        m_tops[i] = top;
        top += m_heights[i];
    }
    m_placedUpTo = count;
}

void CodeDocumentLayout::documentChanged(int from, int charsRemoved, int charsAdded)
{
    Q_UNUSED(charsRemoved);
    QTextDocument *doc = document();
    // Works out which block numbers the edit covers. Typing a newline into block 3 of 10 gives
    // count 11, before 10 and blocks 3 to 4 changed (2). One old block is replaced, so one height
    // is erased and two unmeasured ones are inserted.
    const int count = doc->blockCount();
    const int before = int(m_heights.size());
    QTextBlock first = doc->findBlock(from);
    if (!first.isValid())
        first = doc->lastBlock();
    QTextBlock last = doc->findBlock(from + charsAdded);
    if (!last.isValid())
        last = doc->lastBlock();
    int firstNumber = first.blockNumber();
    const int changed = last.blockNumber() - firstNumber + 1;
    // The blocks the change replaced; those after them stay as they were measured.
    const int replaced = changed - (count - before);
    // If the numbers do not fit the old arrays, every block is measured again from scratch.
    if (replaced < 0 || firstNumber + replaced > before) {
        first = doc->begin();
        last = doc->lastBlock();
        firstNumber = 0;
        m_heights.assign(size_t(count), -1);
    } else {
        m_heights.erase(m_heights.begin() + firstNumber,
                        m_heights.begin() + firstNumber + replaced);
        m_heights.insert(m_heights.begin() + firstNumber, size_t(changed), -1);
    }
    m_tops.resize(size_t(count));
    // The widest line is only forgotten when the whole document changed; otherwise it can only
    // grow.
    if (firstNumber == 0 && last == doc->lastBlock())
        m_widest = 0;
    // A new width or font changes no text, so Qt keeps the old lines: they go too.
    for (QTextBlock block = first; block.isValid(); block = block.next()) {
        // A cleared block has no lines, which heightOf and ensureLaidOut read as "not laid out
        // yet".
        if (block.layout()->lineCount() > 0)
            block.clearLayout();
        if (block == last)
            break;
    }
    // Tops from the first changed block onward are stale.
    m_placedUpTo = std::min(m_placedUpTo, firstNumber);
}

QTextBlock CodeDocumentLayout::blockAtY(qreal y) const
{
    place();
    // The tops never decrease, so upper_bound finds the first block starting below y, and the one
    // before holds y. With tops 0, 15, 30, y = 20 gives block 1. A negative y gives block 0, and a
    // y past the end gives the last block.
    const auto after = std::upper_bound(m_tops.cbegin(), m_tops.cend(), int(std::floor(y)));
    const int index = std::max(0, int(after - m_tops.cbegin()) - 1);
    return document()->findBlockByNumber(index);
}

QSizeF CodeDocumentLayout::documentSize() const
{
    place();
    const int height = m_heights.empty() ? 0 : m_tops.back() + m_heights.back();
    // The width is the document's own, or the widest line seen when it has none.
    return QSizeF(width() < 0 ? m_widest : width(), height);
}

QRectF CodeDocumentLayout::frameBoundingRect(QTextFrame *) const
{
    return QRectF(QPointF(0, 0), documentSize());
}

QRectF CodeDocumentLayout::blockBoundingRect(const QTextBlock &block) const
{
    // Gives a null rect for an invalid block or one from another document.
    if (!block.isValid() || block.document() != document())
        return QRectF();
    place();
    const int number = block.blockNumber();
    if (number < 0 || number >= int(m_tops.size()))
        return QRectF();
    // Laying out may change this block's height and the tops below, so it comes before the
    // rectangle is read; ensureLaidOut places again itself.
    ensureLaidOut(block);
    return QRectF(0, m_tops[size_t(number)], width() < 0 ? m_widest : width(),
                  m_heights[size_t(number)]);
}

int CodeDocumentLayout::hitTest(const QPointF &point, Qt::HitTestAccuracy accuracy) const
{
    const QSizeF size = documentSize();
    if (m_heights.empty())
        return -1;
    // An exact hit outside the document is no hit. A fuzzy one is clamped by blockAtY to the first
    // or last block.
    if (accuracy == Qt::ExactHit && (point.y() < 0 || point.y() >= size.height() || point.x() < 0))
        return -1;
    const QTextBlock block = blockAtY(point.y());
    ensureLaidOut(block);
    const QTextLayout *layout = block.layout();
    const qreal y = point.y() - m_tops[size_t(block.blockNumber())];
    // Walks back to the last line whose top lies at or above y within the block. line is only
    // negative when the block has no lines.
    int line = layout->lineCount() - 1;
    while (line > 0 && layout->lineAt(line).y() > y)
        --line;
    if (line < 0)
        return block.position();
    const QTextLine hit = layout->lineAt(line);
    // For an exact hit, a point right of the line's text misses. Otherwise xToCursor gives the
    // offset inside the block.
    if (accuracy == Qt::ExactHit && point.x() > hit.naturalTextWidth())
        return -1;
    return block.position() + hit.xToCursor(point.x());
}

void CodeDocumentLayout::draw(QPainter *painter, const PaintContext &context)
{
    place();
    if (m_heights.empty())
        return;
    // An invalid clip means the whole document is drawn.
    const QRectF clip =
        context.clip.isValid() ? context.clip : QRectF(QPointF(0, 0), documentSize());
    painter->setPen(context.palette.color(QPalette::Text));
    // Drawing starts at the block holding the clip's top and stops at the first block whose top
    // lies below the clip.
    for (QTextBlock block = blockAtY(clip.top()); block.isValid(); block = block.next()) {
        const int top = m_tops[size_t(block.blockNumber())];
        if (top > clip.bottom())
            break;
        ensureLaidOut(block);
        const int position = block.position();
        const int length = block.length();
        QList<QTextLayout::FormatRange> selections;
        // Each selection is cut to this block and made block-relative. The block's length includes
        // its separator, so a selection over the line end also covers that position.
        for (const Selection &selection : context.selections) {
            const int start = std::max(0, selection.cursor.selectionStart() - position);
            const int end = std::min(length, selection.cursor.selectionEnd() - position);
            if (start < end)
                selections.append(QTextLayout::FormatRange{start, end - start, selection.format});
        }
        block.layout()->draw(painter, QPointF(0, top), selections, clip);
    }
}

} // namespace quillmere
