#include "app_theme.h"

#include <QtMath>

#include <cmath>

namespace quillmere {

namespace {
int lerpChannel(int a, int b, double t)
{
    return std::clamp(static_cast<int>(std::lround(a + (b - a) * t)), 0, 255);
}

const QColor kWhite = QColor::fromRgba(0xFFFFFFFF);

} // namespace

QColor lerpColor(const QColor &from, const QColor &to, double t)
{
    return QColor(lerpChannel(from.red(), to.red(), t), lerpChannel(from.green(), to.green(), t),
                  lerpChannel(from.blue(), to.blue(), t), lerpChannel(from.alpha(), to.alpha(), t));
}

QColor withOpacity(QColor color, double opacity)
{
    color.setAlpha(static_cast<int>(std::lround(color.alpha() * opacity)));
    return color;
}

QString cssColor(const QColor &c)
{
    return QStringLiteral("rgba(%1, %2, %3, %4)")
        .arg(c.red())
        .arg(c.green())
        .arg(c.blue())
        .arg(c.alpha());
}

QString TextStyle::css() const
{
    return QStringLiteral("font-size: %1px; font-weight: %2; color: %3;")
        .arg(size)
        .arg(weight)
        .arg(cssColor(color));
}

AppTheme buildTheme(QColor accent, Brightness brightness)
{
    AppTheme t;
    t.accent = accent;
    auto &c = t.colorScheme;
    c.brightness = brightness;
    c.primary = accent;
    c.onPrimary = kWhite;
    c.onSecondary = kWhite;
    c.error = QColor::fromRgba(0xFFDC2626);
    c.onError = kWhite;
    t.messageBarBackground = accent;
    t.messageBarText = {14, 500, kWhite};
    t.cardRadius = 12;
    t.topBarIcons = accent;

    if (brightness == Brightness::light) {
        const QColor title = QColor::fromRgba(0xFF1E293B);
        c.secondary = QColor::fromRgba(0xFF0EA5E9);
        c.surface = lerpColor(kWhite, accent, 0.02);
        c.onSurface = title;
        c.background = kWhite;
        c.onBackground = QColor::fromRgba(0xFF0F172A);
        t.cardColor = withOpacity(kWhite, 0.7);
        t.cardElevation = 2;
        t.topBarBackground = QColor::fromRgba(0xFFF8FAFC);
        t.topBarTitle = {18, 600, title};
        t.divider = QColor::fromRgba(0xFFE2E8F0);
        t.iconColor = QColor();
        const QColor slate600 = QColor::fromRgba(0xFF475569);
        t.textTheme = {{24, 700, title},    {18, 600, title},
                       {16, 500, slate600}, {16, 400, title},
                       {14, 400, slate600}, {12, 400, QColor::fromRgba(0xFF64748B)}};
    } else {
        c.secondary = QColor::fromRgba(0xFF38BDF8);
        c.surface = lerpColor(QColor::fromRgba(0xFF191A2A), accent, 0.03);
        c.onSurface = kWhite;
        c.background = lerpColor(QColor::fromRgba(0xFF171829), accent, 0.02);
        c.onBackground = kWhite;
        t.cardColor = withOpacity(QColor::fromRgba(0xFF191A2A), 0.7);
        t.cardElevation = 4;
        t.topBarBackground = QColor::fromRgba(0xFF1E1E1E);
        t.topBarTitle = {18, 600, kWhite};
        t.divider = QColor::fromRgba(0xFF2D2D2D);
        t.iconColor = accent;
        // Every dark text colour ends up white: the text theme's colours override the opacities.
        t.textTheme = {{24, 700, kWhite}, {18, 600, kWhite}, {16, 500, kWhite},
                       {16, 400, kWhite}, {14, 400, kWhite}, {12, 400, kWhite}};
    }
    return t;
}

QPalette AppTheme::palette() const
{
    const auto &c = colorScheme;
    QPalette p;
    p.setColor(QPalette::Window, c.background);
    p.setColor(QPalette::WindowText, c.onSurface);
    p.setColor(QPalette::Base, c.surface);
    p.setColor(QPalette::AlternateBase, lerpColor(c.surface, c.onSurface, 0.04));
    p.setColor(QPalette::Text, c.onSurface);
    p.setColor(QPalette::PlaceholderText, withOpacity(c.onSurface, 0.5));
    p.setColor(QPalette::Button, c.surface);
    p.setColor(QPalette::ButtonText, c.onSurface);
    p.setColor(QPalette::BrightText, c.error);
    p.setColor(QPalette::Highlight, c.primary);
    p.setColor(QPalette::HighlightedText, c.onPrimary);
    p.setColor(QPalette::Link, c.primary);
    p.setColor(QPalette::ToolTipBase, c.surface);
    p.setColor(QPalette::ToolTipText, c.onSurface);
    for (auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        p.setColor(QPalette::Disabled, role, withOpacity(c.onSurface, 0.38));
    return p;
}

QString AppTheme::styleSheet() const
{
    const auto &c = colorScheme;
    const QString fg = cssColor(c.onSurface);
    return QStringLiteral(
               "QToolTip { color: %1; background-color: %2; border: 1px solid %3; }\n"
               "QPushButton { color: %4; background-color: %5; border: none; border-radius: 8px;"
               " padding: 8px 16px; font-weight: 500; }\n"
               "QPushButton:hover { background-color: %6; }\n"
               "QPushButton:disabled { background-color: %7; color: %8; }\n"
               "QScrollBar:vertical { background: transparent; width: 8px; margin: 0; }\n"
               "QScrollBar::handle:vertical { background: %9; border-radius: 4px; min-height: "
               "24px; }\n"
               "QScrollBar::add-line, QScrollBar::sub-line { height: 0; width: 0; }\n"
               "QScrollBar:horizontal { background: transparent; height: 8px; margin: 0; }\n"
               "QScrollBar::handle:horizontal { background: %9; border-radius: 4px; min-width: "
               "24px; }\n")
        .arg(fg, cssColor(c.surface), cssColor(divider), cssColor(c.onPrimary), cssColor(c.primary),
             cssColor(lerpColor(c.primary, c.onPrimary, 0.12)),
             cssColor(withOpacity(c.onSurface, 0.12)), cssColor(withOpacity(c.onSurface, 0.38)),
             cssColor(withOpacity(c.onSurface, 0.25)));
}

} // namespace quillmere
