/*
 * Draws a rounded ring around whichever control inside its parent area has keyboard focus. The
 * ring is a mouse-transparent child of the area that follows application focus changes. It filters
 * events on the focused control and each ancestor up to the area, and repositions itself whenever
 * one of them moves, resizes, shows, hides or changes parent. place() clips it to any enclosing
 * scroll viewport and hides it when nothing fits.
 */
#include "widgets/kit/focus_ring.h"

#include "app_theme.h"
#include "widgets/scope/current_theme.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QEvent>
#include <QPainter>

namespace quillmere {

namespace {
constexpr qreal kRadius = 4;

QRect rectIn(const QWidget *widget, const QWidget *area)
{
    return QRect(widget->mapTo(area, QPoint(0, 0)), widget->size());
}
} // namespace

FocusRing::FocusRing(QWidget *area)
    : QWidget(area)
{
    setObjectName(QStringLiteral("focusRing"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    setFocusPolicy(Qt::NoFocus);
    hide();
    connect(qApp, &QApplication::focusChanged, this,
            [this](QWidget *, QWidget *now) { follow(now); });
    bindTheme(this, [this](const AppTheme &) { update(); });
    follow(QApplication::focusWidget());
}

void FocusRing::follow(QWidget *focus)
{
    // Drops the old filters first, so a control that lost focus stops moving the ring; entries
    // that test false are skipped.
    for (const auto &w : std::exchange(m_watched, {})) {
        if (w)
            w->removeEventFilter(this);
    }
    QWidget *area = parentWidget();
    // The ring itself and controls outside the area are never targets.
    m_target = focus && focus != this && area->isAncestorOf(focus) ? focus : nullptr;
    if (m_target) {
        // Whatever moves the control or what holds it moves the ring.
        for (QWidget *w = m_target; w && w != area; w = w->parentWidget()) {
            w->installEventFilter(this);
            m_watched.append(w);
        }
    }
    place();
}

bool FocusRing::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::Move:
    case QEvent::Resize:
    case QEvent::Show:
    case QEvent::Hide:
    case QEvent::ParentChange:
        place();
        break;
    default:
        break;
    }
    return QWidget::eventFilter(watched, event);
}

void FocusRing::place()
{
    QWidget *area = parentWidget();
    // isVisibleTo checks visibility relative to the area; the window check covers a hidden window.
    if (!m_target || !m_target->isVisibleTo(area) || !m_target->window()->isVisible()) {
        hide();
        return;
    }
    const QRect control = rectIn(m_target, area);
    // A control as big as the window (a dialog's barrier) has nothing around it to mark.
    if (control.contains(area->rect())) {
        hide();
        return;
    }
    // Only scrolled views cut their content off; elsewhere the ring may reach over neighbours.
    QRect room = area->rect();
    for (QWidget *w = m_target->parentWidget(); w && w != area; w = w->parentWidget()) {
        auto *view = qobject_cast<QAbstractScrollArea *>(w->parentWidget());
        // Clips only where w is a scroll area's viewport, which hides content beyond its edges.
        if (view && view->viewport() == w)
            room &= rectIn(w, area);
    }
    // The ring extends kGap plus kWidth beyond the control on every side.
    const int out = kGap + kWidth;
    const QRect ring = control.adjusted(-out, -out, out, out) & room;
    // A ring with no inside left between its two borders is not drawn.
    if (ring.width() <= 2 * kWidth || ring.height() <= 2 * kWidth) {
        hide();
        return;
    }
    if (geometry() != ring)
        setGeometry(ring);
    show();
    // Raised so that siblings added later do not cover it.
    raise();
    update();
}

void FocusRing::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    paintFocusRing(p, QRectF(rect()), *currentTheme(this));
}

void paintFocusRing(QPainter &painter, const QRectF &rect, const AppTheme &theme)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(theme.focusRing, FocusRing::kWidth));
    painter.setBrush(Qt::NoBrush);
    // The pen is centred on the path, so insetting by half its width keeps the stroke inside rect.
    const qreal half = FocusRing::kWidth / 2.0;
    painter.drawRoundedRect(rect.adjusted(half, half, -half, -half), kRadius, kRadius);
    painter.restore();
}

} // namespace quillmere
