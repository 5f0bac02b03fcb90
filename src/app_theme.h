#pragma once

#include <QColor>
#include <QFont>
#include <QPalette>
#include <QString>

#include <memory>

namespace quillmere {

enum class Brightness { light, dark };

/// The colour `t` of the way from `from` to `to`, per channel and linear, alpha included.
QColor lerpColor(const QColor &from, const QColor &to, double t);

struct TextStyle
{
    int size = 14;
    int weight = 400; // CSS-like: 400 regular, 500 medium, 600 semi-bold, 700 bold
    QColor color;

    /// The style as style-sheet declarations (size, weight, colour); style-sheet fonts survive
    /// re-polishing, unlike fonts set directly.
    QString css() const;
    bool operator==(const TextStyle &) const = default;
};

struct ColorScheme
{
    Brightness brightness = Brightness::dark;
    QColor primary, onPrimary;
    QColor secondary, onSecondary;
    QColor error, onError;
    QColor surface, onSurface;
    QColor background, onBackground;
    bool operator==(const ColorScheme &) const = default;
};

struct TextTheme
{
    TextStyle titleLarge, titleMedium, titleSmall;
    TextStyle bodyLarge, bodyMedium, bodySmall;
    bool operator==(const TextTheme &) const = default;
};

/// Opacities that recur across the screens, applied to a theme colour with withOpacity.
struct StateOpacities
{
    double selected = 0.10; // selected rows, tinted control backgrounds
    double hover = 0.08; // added on hover
    double faint = 0.05; // decoration behind content, tinted disabled controls
    double muted = 0.70; // secondary text and glyphs
    double disabled = 0.38; // disabled text and glyphs
    double disabledContainer = 0.12; // disabled filled controls
    double barrier = 0.54; // the dimmed barrier behind a dialog
    bool operator==(const StateOpacities &) const = default;
};

/// One complete theme: colours, component colours and text styles.
struct AppTheme
{
    ColorScheme colorScheme;
    QColor accent;
    QColor divider;
    QColor iconColor; // invalid: the default icon colour
    QColor messageBarBackground;
    QColor success; // confirmations such as a saved key
    QColor focusRing; // the keyboard focus indicator: at least 3:1 against every surface
    TextStyle messageBarText;
    QColor cardColor;
    double cardElevation = 0;
    double cardRadius = 12;
    QColor topBarBackground;
    QColor topBarIcons;
    TextStyle topBarTitle;
    TextTheme textTheme;
    StateOpacities opacity;
    QColor barrier; // behind a dialog: black at the barrier opacity
    QColor fieldFill; // inside a bordered field: white in light mode, transparent in dark
    QColor pageFill; // under the page: the background colour
    TextStyle dialogTitle;

    bool isDark() const { return colorScheme.brightness == Brightness::dark; }
    /// Application palette for standard widgets.
    QPalette palette() const;
    /// Application style sheet for the standard controls and the variants of the style kit
    /// ((widgets/kit/style_kit.h)).
    QString styleSheet() const;
    bool operator==(const AppTheme &) const = default;
};

/// Builds the light or dark theme from the accent colour.
AppTheme buildTheme(QColor accent, Brightness brightness);

/// `color` with its alpha multiplied by `opacity`.
QColor withOpacity(QColor color, double opacity);

/// "#AARRGGBB" is not CSS: style sheets get "rgba(r, g, b, a)".
QString cssColor(const QColor &color);

} // namespace quillmere
