#pragma once

#include <QAbstractScrollArea>
#include <QAccessible>
#include <QHash>
#include <QStringList>

#include <vector>

namespace quillmere {

/// The row of file chips above the file contents: one chip per path, in order, each a document
/// icon before the path's base name, on one line 32 px high that scrolls sideways. One painted
/// widget that measures and draws only the chips in view, so a hundred thousand paths cost no
/// widget each. The keyboard moves along the chips; each chip is a child for the accessibility
/// layer, named by its text.
class FileChipStrip : public QAbstractScrollArea
{
    Q_OBJECT
public:
    explicit FileChipStrip(QWidget *parent = nullptr);
    ~FileChipStrip() override;

    /// One chip per path; the same list (same data) again changes nothing.
    void setPaths(const QStringList &paths);
    const QStringList &paths() const { return m_paths; }
    qsizetype count() const { return m_paths.size(); }
    /// What chip `index` shows: the path's base name on one line, control characters escaped.
    QString chipText(qsizetype index) const;
    /// The chip's rectangle in viewport coordinates.
    QRect chipRect(qsizetype index) const;
    /// The chip at `viewportPos`, or -1.
    qsizetype chipAt(const QPoint &viewportPos) const;
    /// The chip the keyboard is on, or -1.
    qsizetype currentChip() const { return m_current; }
    /// Moves the keyboard to chip `index` and scrolls it into view.
    void setCurrentChip(qsizetype index);
    void ensureChipVisible(qsizetype index);

    static constexpr int kRowHeight = 32;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    bool viewportEvent(QEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    class StripAccessible;
    class ChipAccessible;
    static QAccessibleInterface *accessibleFactory(const QString &className, QObject *object);

    void updateScrollBars();
    void resetWidths();
    /// Measures every chip of block `block` once.
    void measureBlock(qsizetype block) const;
    /// Measures the blocks that cover x from `left` to `right` (content coordinates).
    void measureSpan(double left, double right) const;
    qsizetype blockAtX(double x) const;
    double blockStart(qsizetype block) const;
    double chipX(qsizetype index) const;
    double chipWidth(qsizetype index) const;
    double contentWidth() const;
    QAccessibleInterface *chipInterface(qsizetype index) const;
    void dropChipInterfaces();

    QStringList m_paths;
    qsizetype m_current = -1;
    /// Chip widths, 0 until their block is measured; blocks sum them (or estimate them).
    mutable std::vector<float> m_widths;
    mutable std::vector<double> m_blockWidths;
    mutable std::vector<bool> m_blockMeasured;
    /// Start of each block, recomputed after a block has been measured.
    mutable std::vector<double> m_blockStarts;
    mutable bool m_startsStale = true;
    mutable QHash<qsizetype, QAccessible::Id> m_chipInterfaces;
};

} // namespace quillmere
