/*
 * Wraps items left to right into rows. The single routine arrange both measures the height needed
 * for a width and, from setGeometry, places the items, so the two always agree.
 */
#include "widgets/kit/flow_layout.h"

#include <QWidget>

#include <algorithm>
#include <utility>

namespace quillmere {

FlowLayout::FlowLayout(QWidget *parent, int spacing)
    : QLayout(parent)
{
    setSpacing(spacing);
}

FlowLayout::~FlowLayout()
{
    // takeAt(0) shifts the list, so this walks every item; the layout owns and deletes each one.
    while (QLayoutItem *item = takeAt(0))
        delete item;
}

void FlowLayout::addItem(QLayoutItem *item)
{
    m_items.append(item);
}

QLayoutItem *FlowLayout::takeAt(int index)
{
    if (index < 0 || index >= m_items.size())
        return nullptr;
    return m_items.takeAt(index);
}

// The largest single minimum plus the margins, since any item may end up alone on a row.
QSize FlowLayout::minimumSize() const
{
    QSize size;
    for (const QLayoutItem *item : m_items)
        size = size.expandedTo(item->minimumSize());
    const QMargins m = contentsMargins();
    return size + QSize(m.left() + m.right(), m.top() + m.bottom());
}

void FlowLayout::setGeometry(const QRect &rect)
{
    QLayout::setGeometry(rect);
    arrange(rect, true);
}

int FlowLayout::arrange(const QRect &rect, bool apply) const
{
    const QRect area = rect.marginsRemoved(contentsMargins());
    int y = area.y();
    // One row at a time, so that its items can be centred on its height.
    QList<std::pair<QLayoutItem *, QSize>> row;
    int rowWidth = 0;
    int rowHeight = 0;
    // Places the collected row at y and centres each item vertically: a 20-high item in a 30-high
    // row sits 5 down. It then moves y past the row and one spacing.
    const auto finishRow = [&] {
        int x = area.x();
        for (const auto &[item, size] : row) {
            if (apply)
                item->setGeometry(QRect(QPoint(x, y + (rowHeight - size.height()) / 2), size));
            x += size.width() + spacing();
        }
        y += rowHeight + spacing();
        row.clear();
        rowWidth = 0;
        rowHeight = 0;
    };
    for (QLayoutItem *item : m_items) {
        // Hidden items take no room and no spacing.
        if (item->isEmpty())
            continue;
        const QSize hint = item->sizeHint();
        // An item wider than the row takes the row; a wrapping label then wraps.
        const int width = std::max(0, std::min(hint.width(), area.width()));
        const int height = item->hasHeightForWidth() ? item->heightForWidth(width) : hint.height();
        // Wraps only a non-empty row, so an overlong item still gets a row to itself.
        if (!row.isEmpty() && rowWidth + spacing() + width > area.width())
            finishRow();
        rowWidth += (row.isEmpty() ? 0 : spacing()) + width;
        rowHeight = std::max(rowHeight, height);
        row.append({item, QSize(width, height)});
    }
    if (!row.isEmpty())
        finishRow();
    const QMargins m = contentsMargins();
    // y already includes a spacing after the last row, so it is taken back; with no rows only the
    // margins count.
    const int used = y == area.y() ? 0 : y - spacing() - area.y();
    return used + m.top() + m.bottom();
}

} // namespace quillmere
