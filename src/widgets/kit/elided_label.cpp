/*
 * Paints a label's text cut with an ellipsis to its contents width, while text() keeps the full
 * string.
 */
#include "widgets/kit/elided_label.h"

#include <QPainter>
#include <QStyle>

namespace quillmere {

QString ElidedLabel::shownText() const
{
    return elidedLine(fontMetrics(), text(), contentsRect().width());
}

void ElidedLabel::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    drawFrame(&p);
    style()->drawItemText(&p, contentsRect(), int(alignment()), palette(), isEnabled(), shownText(),
                          foregroundRole());
}

} // namespace quillmere
