#pragma once

#include <QWidget>

#include <vector>

namespace quillmere {

/// Stacks block widgets top to bottom at full width, `spacing` apart, and remembers each block's
/// height for the current width: a change to one block measures that block again, not all.
class BlockColumn : public QWidget
{
    Q_OBJECT
public:
    explicit BlockColumn(int spacing, QWidget *parent = nullptr);

    int count() const { return static_cast<int>(m_items.size()); }
    QWidget *widgetAt(int index) const { return m_items[static_cast<size_t>(index)].widget; }
    /// Takes `widget` as the last block, `inset` in from the left.
    void append(QWidget *widget, int inset = 0);
    /// Deletes the blocks from `index` on.
    void truncate(int index);
    /// The block at `index` changed its content: measure it again.
    void changed(int index);

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent *event) override;
    bool event(QEvent *event) override;

private:
    struct Item
    {
        QWidget *widget = nullptr;
        int inset = 0;
        mutable int height = -1; // -1: not measured at m_width
    };
    void measure(int width) const;
    void place();

    int m_spacing;
    std::vector<Item> m_items;
    mutable int m_width = -1;
};

} // namespace quillmere
