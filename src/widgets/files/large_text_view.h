#pragma once

#include <QAbstractScrollArea>
#include <QString>

#include <memory>
#include <unordered_map>
#include <vector>

class QTextLayout;

namespace quillmere {

/// A read-only, selectable view of a long monospace text. It keeps the text as given (no copy)
/// and lays out only the lines on screen, so tens of megabytes show at once. Lines stand 1.5
/// times the font's line height apart, their glyphs centred in that height. Every character of
/// a line, however long, can be scrolled to; points and selections follow the drawn glyphs.
class LargeTextView : public QAbstractScrollArea
{
    Q_OBJECT
public:
    explicit LargeTextView(QWidget *parent = nullptr);
    ~LargeTextView() override;

    /// Shows `text`; the same text (same data) again changes nothing.
    void setPlainText(const QString &text);
    /// The text, shared with whoever set it.
    QString toPlainText() const { return m_text; }
    bool isEmpty() const { return m_text.isEmpty(); }
    bool isReadOnly() const { return true; }
    qsizetype lineCount() const { return qsizetype(m_lineStarts.size()); }

    void setPlaceholderText(const QString &text);
    QString placeholderText() const { return m_placeholder; }
    /// Room kept free at the right edge (for a button over the view).
    void setRightMargin(int px);

    /// The line height, in percent of the font's line height.
    static constexpr int kLineHeightPercent = 150;
    /// The distance from one line's top to the next one's.
    qreal linePitch() const { return m_linePitch; }
    /// The height the view needs to show `lines` lines without scrolling.
    int heightForLines(qsizetype lines) const;
    /// The height the view needs to show its whole text without scrolling.
    int contentHeight() const { return heightForLines(lineCount()); }
    /// The rectangle of the character at `index`, in viewport coordinates (the line's full
    /// height; at a line's end, one character wide).
    QRectF characterRect(qsizetype index) const;
    /// The index of the character at `viewportPos`, or -1 when the point is off the text.
    qsizetype indexAtPoint(const QPoint &viewportPos) const;
    /// Scrolls so that the character at `index` is on screen.
    void ensureVisible(qsizetype index);

    /// The selected text; empty when nothing is selected.
    QString selectedText() const;
    void selectAll();
    /// Selects the characters from `start` to `end` (clamped to the text, widened so that no
    /// surrogate pair is split).
    void select(qsizetype start, qsizetype end);
    void selectionRange(int *start, int *end) const;
    void copy() const;

signals:
    void textChanged();

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    struct Segment;
    struct LineLayout;

    void updateScrollBars();
    qsizetype lineEnd(qsizetype line) const;
    qsizetype lineOf(qsizetype index) const;
    int visibleLines() const;
    qsizetype indexAt(const QPoint &viewportPos) const;
    /// The line's pieces, shaped once while the line is in use.
    LineLayout &lineLayout(qsizetype line) const;
    QTextLayout &shaped(const Segment &segment) const;
    const std::vector<std::pair<int, double>> &stopsOf(const Segment &segment) const;
    /// The x range the character at `index` covers (one character wide past the line's end).
    std::pair<double, double> glyphSpan(qsizetype line, qsizetype index) const;
    qsizetype indexAtX(qsizetype line, double x) const;
    void dropLayoutsOutside(qsizetype first, qsizetype last, double left, double right) const;
    int contentWidth() const;

    QString m_text;
    std::vector<qsizetype> m_lineStarts{0};
    /// The widest line by a cheap count (code units, tab stops), in columns: the horizontal
    /// range before its lines have been shaped.
    qsizetype m_widestColumns = 0;
    /// The widest shaped line, in pixels.
    mutable double m_widestShaped = 0;
    mutable std::unordered_map<qsizetype, std::unique_ptr<LineLayout>> m_layouts;
    QString m_placeholder;
    qsizetype m_anchor = 0;
    qsizetype m_cursor = 0;
    int m_lineHeight = 16;
    qreal m_linePitch = 24;
    qreal m_glyphHeight = 16;
    qreal m_ascent = 12;
    double m_charWidth = 8;
};

} // namespace quillmere
