/*
 * Spins while visible. A 16 ms timer, running only between show and hide, turns the angle by 6
 * degrees per tick, a full turn in 60 ticks. Each paint draws a 270 degree arc in the theme's
 * primary colour.
 */
#include "widgets/kit/progress_ring.h"

#include "widgets/scope/current_theme.h"

#include <QPainter>

namespace quillmere {

ProgressRing::ProgressRing(QWidget *parent, int size)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("progressRing"));
    setFixedSize(size, size);
    setAccessibleName(QStringLiteral("Loading"));
    m_timer.setInterval(16);
    connect(&m_timer, &QTimer::timeout, this, [this] {
        m_angle = (m_angle + 6) % 360;
        update();
    });
}

void ProgressRing::showEvent(QShowEvent *)
{
    m_timer.start();
}

void ProgressRing::hideEvent(QHideEvent *)
{
    m_timer.stop();
}

void ProgressRing::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPen pen(currentTheme(this)->colorScheme.primary, 2);
    pen.setCapStyle(Qt::RoundCap);
    p.setPen(pen);
    // Arc angles are in sixteenths of a degree. Negating the growing angle turns the arc
    // clockwise.
    p.drawArc(QRectF(rect()).adjusted(3, 3, -3, -3), -m_angle * 16, 270 * 16);
}

} // namespace quillmere
