/*
 * Lays out its blocks by hand: each item caches its height for m_width, and measure fills in the
 * missing heights. place stacks the blocks from y = 0, m_spacing apart. append, changed and
 * resizeEvent measure and place at once when a width is known. heightForWidth measures at the
 * width it is asked for and makes that the current width.
 */
#include "widgets/block_column.h"

#include <QEvent>

namespace quillmere {

BlockColumn::BlockColumn(int spacing, QWidget *parent)
    : QWidget(parent)
    , m_spacing(spacing)
{
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

void BlockColumn::append(QWidget *widget, int inset)
{
    widget->setParent(this);
    m_items.push_back(Item{widget, inset, -1});
    // Until a width is known, the block is measured later by heightForWidth or the first resize.
    if (m_width > 0) {
        measure(m_width);
        place();
    }
    widget->show();
    updateGeometry();
}

void BlockColumn::truncate(int index)
{
    // Deleting a widget also drops it from the children; an index at or past count() deletes
    // nothing.
    while (static_cast<int>(m_items.size()) > index) {
        delete m_items.back().widget;
        m_items.pop_back();
    }
    updateGeometry();
}

void BlockColumn::changed(int index)
{
    // index must be within count(); only this block loses its cached height.
    m_items[static_cast<size_t>(index)].height = -1;
    if (m_width > 0) {
        measure(m_width);
        place();
    }
    updateGeometry();
}

void BlockColumn::measure(int width) const
{
    // A new width clears every cached height, and place then lays out at that width.
    if (width != m_width) {
        m_width = width;
        for (auto &item : m_items)
            item.height = -1;
    }
    for (auto &item : m_items) {
        if (item.height < 0) {
            // The inset is taken off the width, never below 1; a widget without height-for-width
            // gives its size hint's height.
            const int h = item.widget->heightForWidth(qMax(1, width - item.inset));
            item.height = h >= 0 ? h : item.widget->sizeHint().height();
        }
    }
}

int BlockColumn::heightForWidth(int width) const
{
    if (m_items.empty())
        return 0;
    measure(width);
    // Spacing comes only between blocks: heights 20, 30 and 40 with spacing 8 give 2 * 8 + 90 =
    // 106.
    int total = m_spacing * (static_cast<int>(m_items.size()) - 1);
    for (const auto &item : m_items)
        total += item.height;
    return total;
}

QSize BlockColumn::sizeHint() const
{
    // Before any width is known, the hint is measured at 400, which also becomes m_width through
    // measure.
    const int width = m_width > 0 ? m_width : 400;
    return QSize(width, heightForWidth(width));
}

QSize BlockColumn::minimumSizeHint() const
{
    return QSize(0, 0);
}

void BlockColumn::resizeEvent(QResizeEvent *)
{
    measure(width());
    place();
}

bool BlockColumn::event(QEvent *event)
{
    // Blocks change only through changed(), which measures them; pass the request up.
    if (event->type() == QEvent::LayoutRequest)
        updateGeometry();
    return QWidget::event(event);
}

void BlockColumn::place()
{
    int y = 0;
    for (const auto &item : m_items) {
        const QRect target(item.inset, y, qMax(1, m_width - item.inset), item.height);
        if (item.widget->geometry() != target)
            item.widget->setGeometry(target);
        y += item.height + m_spacing;
    }
}

} // namespace quillmere
