#pragma once

#include <QList>
#include <QPointer>
#include <QWidget>

class QPainter;

namespace quillmere {

struct AppTheme;

/// Draws the keyboard focus around whichever control below its parent holds it: one ring for
/// every kind of control, in the theme's focus colour, a gap away from the control so that it
/// contrasts with what surrounds the control rather than with the control itself. Where the
/// room around the control is cut off (a scrolled view's edge), the ring stays inside the room.
class FocusRing : public QWidget
{
public:
    /// Follows the focus inside `area` (the root of the window's scope) for as long as it lives.
    explicit FocusRing(QWidget *area);

    static constexpr int kWidth = 2;
    static constexpr int kGap = 1;

    /// The control the ring is drawn around, if it shows.
    QWidget *target() const { return isVisible() ? m_target.data() : nullptr; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void follow(QWidget *focus);
    void place();

    QPointer<QWidget> m_target;
    QList<QPointer<QWidget>> m_watched;
};

/// Paints the focus ring along the inside of `rect` (views that mark a current row or item).
void paintFocusRing(QPainter &painter, const QRectF &rect, const AppTheme &theme);

} // namespace quillmere
