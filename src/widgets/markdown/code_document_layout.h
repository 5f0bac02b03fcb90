#pragma once

#include <QAbstractTextDocumentLayout>

#include <vector>

class QTextLayout;

namespace quillmere {

/// The layout of a code block's document: its lines stacked on rows of one height, each line
/// laid out only when it is drawn, hit or asked about. A line of printable ASCII short enough to
/// fit the width is one row without being laid out, so a long code block costs the lines shown
/// and not the whole text; any other line is laid out when it is measured.
class CodeDocumentLayout final : public QAbstractTextDocumentLayout
{
    Q_OBJECT
public:
    explicit CodeDocumentLayout(QTextDocument *document);

    void draw(QPainter *painter, const PaintContext &context) override;
    int hitTest(const QPointF &point, Qt::HitTestAccuracy accuracy) const override;
    int pageCount() const override { return 1; }
    QSizeF documentSize() const override;
    QRectF frameBoundingRect(QTextFrame *frame) const override;
    /// Lays the block out first, as text cursors expect of a layout.
    QRectF blockBoundingRect(const QTextBlock &block) const override;

protected:
    void documentChanged(int from, int charsRemoved, int charsAdded) override;

private:
    struct Metrics
    {
        QFont font;
        int row = 0;
        /// The widest printable ASCII character in any of the font's styles.
        qreal advance = 0;
    };
    const Metrics &metrics() const;
    qreal width() const;
    /// Lays the block out at the document's width; returns its height.
    int layOutBlock(const QTextBlock &block) const;
    int heightOf(const QTextBlock &block) const;
    /// Lays the block out if it is not, and places the blocks again if that changed its height.
    void ensureLaidOut(const QTextBlock &block) const;
    /// Measures and places every block (only those changed since the last call).
    void place() const;
    /// The block whose rows hold `y` (the first or last one above or below all).
    QTextBlock blockAtY(qreal y) const;

    mutable Metrics m_metrics;
    /// Per block number: height (-1 not measured yet) and top, valid before m_placedUpTo.
    mutable std::vector<int> m_heights;
    mutable std::vector<int> m_tops;
    mutable int m_placedUpTo = 0;
    mutable qreal m_widest = 0;
};

} // namespace quillmere
