#pragma once

#include <QAbstractScrollArea>
#include <QString>

#include <vector>

namespace quillmere {

/// A read-only, selectable view of a long monospace text. It keeps the text as given (no copy)
/// and lays out only the lines on screen, so tens of megabytes show at once.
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
    qsizetype indexAt(const QPoint &viewportPos) const;
    double columnX(qsizetype line, qsizetype index) const;

    QString m_text;
    std::vector<qsizetype> m_lineStarts{0};
    qsizetype m_longestLine = 0;
    QString m_placeholder;
    qsizetype m_anchor = 0;
    qsizetype m_cursor = 0;
    int m_lineHeight = 16;
    double m_charWidth = 8;
};

} // namespace quillmere
