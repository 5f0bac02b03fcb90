/*
 * Paints a page fill and, over it, a faint radial glow of the theme accent, behind one child that
 * its layout stretches edge to edge. Both colours are read from the current theme at each paint.
 */
#include "widgets/shell/gradient_background.h"

#include "widgets/scope/current_theme.h"
#include "widgets/scope/provider_scope.h"

#include <QPainter>
#include <QRadialGradient>
#include <QVBoxLayout>

namespace quillmere {

GradientBackground::GradientBackground(QWidget *child, QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("GradientBackground"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(child);
}

void GradientBackground::paintEvent(QPaintEvent *)
{
    const auto theme = currentTheme(this);
    const bool dark = theme->isDark();
    QPainter p(this);
    p.fillRect(rect(), theme->pageFill); // white in light mode

    // Centre at alignment (-0.7, 0): 15 % from the left, half height; radius = shorter side.
    const QPointF centre(width() * 0.15, height() * 0.5);
    const double radius = std::min(width(), height());
    // A zero width or height leaves no radius, and then only the fill is painted. For example,
    // 1000 x 600 gives centre (150, 300) and radius 600, and the glow fades to clear by 0.33 of
    // that radius, about 198 px.
    if (radius <= 0)
        return;
    QRadialGradient glow(centre, radius);
    QColor inner = theme->accent;
    inner.setAlphaF(dark ? 0.08 : 0.05);
    QColor outer = theme->accent;
    outer.setAlpha(0);
    glow.setColorAt(0, inner);
    glow.setColorAt(0.33, outer);
    glow.setColorAt(1, outer);
    p.fillRect(rect(), glow);
}

} // namespace quillmere
