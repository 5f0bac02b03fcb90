#pragma once

#include <QAbstractScrollArea>
#include <QString>

#include <vector>

namespace quillmere {

/// A read-only, selectable view of a long monospace text. It keeps the text as given (no copy)
/// and lays out only the lines on screen, so tens of megabytes show at once. Lines stand 1.5
/// times the font's line height apart, their glyphs centred in that height.
class LargeTextView : public QAbstractScrollArea
{
    Q_OBJECT
public:
    explicit LargeTextView(QWidget *parent = nullptr);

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
    /// Selects the characters from `start` to `end` (clamped to the text).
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
    void updateScrollBars();
    qsizetype lineEnd(qsizetype line) const;
    qsizetype lineOf(qsizetype index) const;
    int visibleLines() const;
    qsizetype indexAt(const QPoint &viewportPos) const;
    double columnX(qsizetype line, qsizetype index) const;

    QString m_text;
    std::vector<qsizetype> m_lineStarts{0};
    qsizetype m_longestLine = 0;
    QString m_placeholder;
    qsizetype m_anchor = 0;
    qsizetype m_cursor = 0;
    int m_lineHeight = 16;
    qreal m_linePitch = 24;
    qreal m_glyphHeight = 16;
    double m_charWidth = 8;
};

} // namespace quillmere
