/*
 * Builds the program's look from an accent colour and a brightness, and turns it into what Qt
 * widgets read. buildTheme fills an AppTheme with fixed colours, tints of the accent and text
 * styles. palette() and styleSheet() then derive a QPalette and a style sheet from those fields,
 * so both reflect the theme they are called on. The style sheet gives every look a selector on a
 * "variant" dynamic property, and on "selected" for some, so a widget picks its look by setting
 * that property. Small helpers mix colours, scale their alpha and write them in CSS form.
 */
#include "app_theme.h"

#include <QtMath>

#include <cmath>

namespace quillmere {

namespace {
// Linear blend of one 0–255 channel, rounded to the nearest integer and clamped so a `t` outside
// 0..1 still yields a valid channel. Example: a 0, b 255, t 0.5 gives 127.5, which rounds to 128.
int lerpChannel(int a, int b, double t)
{
    return std::clamp(static_cast<int>(std::lround(a + (b - a) * t)), 0, 255);
}

const QColor kWhite = QColor::fromRgba(0xFFFFFFFF);
const QColor kBlack = QColor::fromRgba(0xFF000000);

} // namespace

// Blends all four channels, alpha included, so mixing toward a translucent colour also changes
// opacity.
QColor lerpColor(const QColor &from, const QColor &to, double t)
{
    return QColor(lerpChannel(from.red(), to.red(), t), lerpChannel(from.green(), to.green(), t),
                  lerpChannel(from.blue(), to.blue(), t), lerpChannel(from.alpha(), to.alpha(), t));
}

// Scales the colour's existing alpha rather than replacing it. Example: alpha 255 at 0.7 gives
// 178.5, which rounds to 179; an already half-transparent colour ends up fainter still.
QColor withOpacity(QColor color, double opacity)
{
    color.setAlpha(static_cast<int>(std::lround(color.alpha() * opacity)));
    return color;
}

// Writes the alpha as the 0–255 integer Qt keeps, not as a fraction.
QString cssColor(const QColor &c)
{
    return QStringLiteral("rgba(%1, %2, %3, %4)")
        .arg(c.red())
        .arg(c.green())
        .arg(c.blue())
        .arg(c.alpha());
}

// Each declaration ends in a semicolon, so callers can append further declarations after it.
QString TextStyle::css() const
{
    return QStringLiteral("font-size: %1px; font-weight: %2; color: %3;")
        .arg(size)
        .arg(weight)
        .arg(cssColor(color));
}

AppTheme buildTheme(QColor accent, Brightness brightness)
{
    // The opacity set is not assigned here and keeps AppTheme's defaults, which the barrier below
    // and the style sheet read.
    AppTheme t;
    t.accent = accent;
    auto &c = t.colorScheme;
    c.brightness = brightness;
    c.primary = accent;
    c.onPrimary = kWhite;
    c.onSecondary = kWhite;
    c.error = QColor::fromRgba(0xFFDC2626);
    c.onError = kWhite;
    t.success = QColor::fromRgba(0xFF22C55E);
    t.messageBarBackground = accent;
    t.messageBarText = {14, 500, kWhite};
    t.cardRadius = 12;
    t.topBarIcons = accent;
    // The dimming layer behind dialogs is black at the default barrier opacity.
    t.barrier = withOpacity(kBlack, t.opacity.barrier);

    if (brightness == Brightness::light) {
        const QColor title = QColor::fromRgba(0xFF1E293B);
        c.secondary = QColor::fromRgba(0xFF0EA5E9);
        // A near-white surface with 2% of the accent. Example: a pure blue accent gives red 255 -
        // 255 × 0.02 = 249.9, rounded to 250.
        c.surface = lerpColor(kWhite, accent, 0.02);
        c.onSurface = title;
        c.background = kWhite;
        c.onBackground = QColor::fromRgba(0xFF0F172A);
        // Cards are 70% opaque white, so what lies behind them shows faintly.
        t.cardColor = withOpacity(kWhite, 0.7);
        t.cardElevation = 2;
        t.topBarBackground = QColor::fromRgba(0xFFF8FAFC);
        t.topBarTitle = {18, 600, title};
        t.divider = QColor::fromRgba(0xFFE2E8F0);
        // An invalid colour in the light theme, whereas the dark theme uses the accent.
        t.iconColor = QColor();
        t.fieldFill = kWhite;
        const QColor slate600 = QColor::fromRgba(0xFF475569);
        // Six text styles in the order of the text theme's fields; the smaller body styles use the
        // slate tones.
        t.textTheme = {{24, 700, title},    {18, 600, title},
                       {16, 500, slate600}, {16, 400, title},
                       {14, 400, slate600}, {12, 400, QColor::fromRgba(0xFF64748B)}};
    } else {
        c.secondary = QColor::fromRgba(0xFF38BDF8);
        // The dark surface and background each take a few percent of the accent, so the accent
        // tints the whole window.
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
        // A transparent fill lets the field frame show the card behind it.
        t.fieldFill = QColor(Qt::transparent);
        // Every dark text colour ends up white: the text theme's colours override the opacities.
        t.textTheme = {{24, 700, kWhite}, {18, 600, kWhite}, {16, 500, kWhite},
                       {16, 400, kWhite}, {14, 400, kWhite}, {12, 400, kWhite}};
    }
    // These three fields must come after the branch, because they read the colours it has just
    // set.
    t.pageFill = c.background;
    // The text colour stands out from every background, tinted or not, in both themes.
    t.focusRing = c.onSurface;
    // The dialog title follows onSurface, so it is dark text on light and white on dark.
    t.dialogTitle = {22, 400, c.onSurface};
    return t;
}

QPalette AppTheme::palette() const
{
    const auto &c = colorScheme;
    QPalette p;
    p.setColor(QPalette::Window, c.background);
    p.setColor(QPalette::WindowText, c.onSurface);
    p.setColor(QPalette::Base, c.surface);
    // Alternate rows sit 4% of the way from the surface toward the text colour.
    p.setColor(QPalette::AlternateBase, lerpColor(c.surface, c.onSurface, 0.04));
    p.setColor(QPalette::Text, c.onSurface);
    // Placeholder text is the text colour at half its opacity.
    p.setColor(QPalette::PlaceholderText, withOpacity(c.onSurface, 0.5));
    p.setColor(QPalette::Button, c.surface);
    p.setColor(QPalette::ButtonText, c.onSurface);
    p.setColor(QPalette::BrightText, c.error);
    p.setColor(QPalette::Highlight, c.primary);
    p.setColor(QPalette::HighlightedText, c.onPrimary);
    p.setColor(QPalette::Link, c.primary);
    p.setColor(QPalette::ToolTipBase, c.surface);
    p.setColor(QPalette::ToolTipText, c.onSurface);
    // Only the three text roles get a disabled colour; the other roles keep their normal value
    // when disabled.
    for (auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        p.setColor(QPalette::Disabled, role, withOpacity(c.onSurface, opacity.disabled));
    return p;
}

QString AppTheme::styleSheet() const
{
    const auto &c = colorScheme;
    const auto &o = opacity;
    // Short local names keep the rules below readable; `tinted` scales a colour's alpha before
    // writing it.
    const auto css = [](const QColor &color) { return cssColor(color); };
    // Example: a fully opaque primary at 0.5 becomes alpha 128 (127.5 rounded).
    const auto tinted = [&](const QColor &color, double alpha) {
        return cssColor(withOpacity(color, alpha));
    };
    // Copies the style and replaces its colour only with a valid colour. With the default
    // argument, the style keeps its own colour.
    const auto text = [](TextStyle style, QColor color = {}) {
        if (color.isValid())
            style.color = color;
        return style.css();
    };
    const TextStyle &body = textTheme.bodyMedium;
    // Bold variants copy a base style and change only the weight.
    TextStyle strong = body;
    strong.weight = 700;
    TextStyle titleStrong = dialogTitle;
    titleStrong.weight = 700;
    const QString primary = css(c.primary);

    QString sheet;
    // Appends one "selector { declarations }" line. Qt style sheets follow CSS specificity and let
    // the later of two equal rules win, so the order of the calls below matters.
    const auto rule = [&sheet](const QString &selector, const QString &declarations) {
        sheet += selector + QStringLiteral(" { ") + declarations + QStringLiteral(" }\n");
    };
    // Tooltips take the surface and text colours with a divider-coloured border.
    rule(QStringLiteral("QToolTip"),
         QStringLiteral("color: ") + css(c.onSurface) + QStringLiteral("; background-color: ")
             + css(c.surface) + QStringLiteral("; border: 1px solid ") + css(divider) + u';');

    // Buttons. A plain QPushButton is the filled variant.
    rule(QStringLiteral("QPushButton, QPushButton[variant=\"filled\"]"),
         QStringLiteral("color: ") + css(c.onPrimary) + QStringLiteral("; background-color: ")
             + primary
             + QStringLiteral("; border: none; border-radius: 8px; padding: 8px 16px;"
                              " font-weight: 500;"));
    // Hovering lightens the fill by mixing 12% toward the on-primary colour. Variants with their
    // own hover rule override it.
    rule(QStringLiteral("QPushButton:hover"), QStringLiteral("background-color: ")
                                                  + css(lerpColor(c.primary, c.onPrimary, 0.12))
                                                  + u';');
    // The filled and plain buttons, when disabled, get a faint on-surface fill with faded text.
    rule(QStringLiteral("QPushButton:disabled"),
         QStringLiteral("background-color: ") + tinted(c.onSurface, o.disabledContainer)
             + QStringLiteral("; color: ") + tinted(c.onSurface, o.disabled) + u';');
    // Comes after the plain hover rule, so an outlined button stays transparent on hover until its
    // own hover rule below applies.
    rule(QStringLiteral("QPushButton[variant=\"outlined\"]"),
         QStringLiteral("color: ") + primary
             + QStringLiteral("; background-color: transparent; border: 1px solid ")
             + tinted(c.primary, 0.5) + u';');
    // Text and error-text buttons share their frame here, then take their colours from the next
    // two rules.
    rule(QStringLiteral("QPushButton[variant=\"text\"], QPushButton[variant=\"errorText\"]"),
         QStringLiteral("background-color: transparent; border: none; padding: 8px 12px;"
                        " font-weight: 500;"));
    rule(QStringLiteral("QPushButton[variant=\"text\"]"),
         QStringLiteral("color: ") + primary + u';');
    rule(QStringLiteral("QPushButton[variant=\"errorText\"]"),
         QStringLiteral("color: ") + css(c.error) + u';');
    rule(QStringLiteral("QPushButton[variant=\"outlined\"]:hover, "
                        "QPushButton[variant=\"text\"]:hover"),
         QStringLiteral("background-color: ") + tinted(c.primary, o.hover) + u';');
    rule(QStringLiteral("QPushButton[variant=\"errorText\"]:hover"),
         QStringLiteral("background-color: ") + tinted(c.error, o.hover) + u';');
    // The pill's hover adds the hover opacity to the selected one, so the tint deepens under the
    // pointer.
    rule(QStringLiteral("QPushButton[variant=\"pill\"]"),
         QStringLiteral("color: ") + primary + QStringLiteral("; background-color: ")
             + tinted(c.primary, o.selected)
             + QStringLiteral("; border: none; border-radius: 16px; padding: 6px 14px;"));
    // The drop-down arrow of a button with a menu sits inside it, at its right end.
    rule(QStringLiteral("QPushButton::menu-indicator"),
         QStringLiteral("subcontrol-origin: padding; subcontrol-position: right center;"));
    rule(QStringLiteral("QPushButton[variant=\"pill\"]:hover"),
         QStringLiteral("background-color: ") + tinted(c.primary, o.selected + o.hover) + u';');
    rule(QStringLiteral("QPushButton[variant=\"chip\"]"),
         QStringLiteral("color: ") + css(c.onSurface)
             + QStringLiteral("; background-color: transparent; border: 1px solid ") + css(divider)
             + QStringLiteral("; border-radius: 8px; padding: 4px 10px;"));
    rule(QStringLiteral("QPushButton[variant=\"chip\"]:hover"),
         QStringLiteral("background-color: ") + tinted(c.onSurface, o.hover) + u';');
    // These selectors are more specific than the generic disabled rule, so these variants stay
    // transparent instead of taking its fill.
    rule(QStringLiteral("QPushButton[variant=\"text\"]:disabled, "
                        "QPushButton[variant=\"errorText\"]:disabled, "
                        "QPushButton[variant=\"outlined\"]:disabled, "
                        "QPushButton[variant=\"chip\"]:disabled"),
         QStringLiteral("background-color: transparent; color: ") + tinted(c.onSurface, o.disabled)
             + u';');
    // Action buttons in the message bar take the bar's text colour and stay transparent.
    rule(QStringLiteral("QPushButton[variant=\"messageBarAction\"]"),
         QStringLiteral("background: transparent; border: none; color: ")
             + css(messageBarText.color) + QStringLiteral("; font-weight: 600; padding: 4px 8px;"));
    // List entries read as rows: left-aligned text and no fill until hovered or focused.
    rule(QStringLiteral("QPushButton[variant=\"listEntry\"]"),
         QStringLiteral("color: ") + css(c.onSurface)
             + QStringLiteral("; background-color: transparent; border: none; border-radius: 8px;"
                              " padding: 10px 12px; text-align: left; font-weight: 400;"));
    // Hover and keyboard focus give the same tint, so keyboard users see where they are.
    rule(QStringLiteral("QPushButton[variant=\"listEntry\"]:hover, "
                        "QPushButton[variant=\"listEntry\"]:focus"),
         QStringLiteral("background-color: ") + tinted(c.onSurface, o.hover) + u';');
    // Icon-only buttons: a tinted square.
    rule(QStringLiteral("QToolButton[variant=\"icon\"]"),
         QStringLiteral("background-color: ") + tinted(c.primary, o.selected)
             + QStringLiteral("; border: none; border-radius: 8px;"));
    // As with the pill, the selected and hover opacities add up on hover.
    rule(QStringLiteral("QToolButton[variant=\"icon\"]:hover"),
         QStringLiteral("background-color: ") + tinted(c.primary, o.selected + o.hover) + u';');
    // A disabled icon button keeps only the faint tint.
    rule(QStringLiteral("QToolButton[variant=\"icon\"]:disabled"),
         QStringLiteral("background-color: ") + tinted(c.primary, o.faint) + u';');

    // Labels.
    rule(QStringLiteral("QLabel[variant=\"title\"]"), text(dialogTitle));
    rule(QStringLiteral("QLabel[variant=\"titleStrong\"]"), text(titleStrong));
    rule(QStringLiteral("QLabel[variant=\"heading\"]"), text(textTheme.titleMedium));
    // Sets onSurface explicitly in place of the body style's colour, which in the light theme is
    // slate.
    rule(QStringLiteral("QLabel[variant=\"body\"]"), text(body, c.onSurface));
    rule(QStringLiteral("QLabel[variant=\"bodyStrong\"]"), text(strong, c.onSurface));
    // Muted text is onSurface at the muted opacity.
    rule(QStringLiteral("QLabel[variant=\"muted\"]"),
         text(body, withOpacity(c.onSurface, o.muted)));
    // Unlike the muted look, a hint fades the body style's own colour, not onSurface.
    rule(QStringLiteral("QLabel[variant=\"hint\"]"), text(body, withOpacity(body.color, o.muted)));
    rule(QStringLiteral("QLabel[variant=\"accent\"]"), QStringLiteral("color: ") + primary + u';');
    rule(QStringLiteral("QLabel[variant=\"errorText\"]"), text(body, c.error));
    rule(QStringLiteral("QLabel[variant=\"pill\"]"),
         QStringLiteral("color: ") + primary + QStringLiteral("; background-color: ")
             + tinted(c.primary, o.selected)
             + QStringLiteral("; border-radius: 12px; padding: 2px 10px;"));
    rule(QStringLiteral("QLabel[variant=\"chip\"]"),
         QStringLiteral("color: ") + css(c.onSurface) + QStringLiteral("; border: 1px solid ")
             + css(divider) + QStringLiteral("; border-radius: 8px; padding: 2px 8px;"));
    // The message bar's text styles come from buildTheme: white on the accent.
    rule(QStringLiteral("QLabel[variant=\"messageBarText\"]"), text(messageBarText));
    TextStyle messageBarStrong = messageBarText;
    messageBarStrong.weight = 700;
    rule(QStringLiteral("QLabel[variant=\"messageBarTextStrong\"]"), text(messageBarStrong));
    // Placeholder tokens use the secondary colour and a monospace font, so they stand apart from
    // ordinary text.
    rule(QStringLiteral("QLabel[variant=\"placeholderChip\"]"),
         QStringLiteral("color: ") + css(c.secondary) + QStringLiteral("; background-color: ")
             + tinted(c.secondary, o.selected)
             + QStringLiteral("; font-family: monospace; font-weight: 700; font-size: 12px;"
                              " border-radius: 4px; padding: 2px 6px;"));
    // The prompt editor's chips: the same token look, as a bordered button.
    rule(QStringLiteral("QPushButton[variant=\"placeholderChip\"]"),
         QStringLiteral("color: ") + css(c.secondary) + QStringLiteral("; background-color: ")
             + tinted(c.secondary, o.selected) + QStringLiteral("; border: 1px solid ")
             + tinted(c.secondary, 0.3)
             + QStringLiteral("; border-radius: 6px; font-family: monospace; font-weight: 600;"
                              " font-size: 12px; padding: 4px 10px;"));
    // The token button's tint deepens on hover, as the pill's does.
    rule(QStringLiteral("QPushButton[variant=\"placeholderChip\"]:hover"),
         QStringLiteral("background-color: ") + tinted(c.secondary, o.selected + o.hover) + u';');

    // Fields, rules and lists.
    rule(QStringLiteral("QFrame[variant=\"field\"]"),
         QStringLiteral("border: 1px solid ") + tinted(c.primary, 0.5)
             + QStringLiteral("; border-radius: 12px; background: ") + css(fieldFill) + u';');
    // Plain editors drop their own frame and background, so the surrounding field frame shows.
    rule(QStringLiteral("QLineEdit[variant=\"plain\"], QPlainTextEdit[variant=\"plain\"], "
                        "QTextEdit[variant=\"plain\"]"),
         QStringLiteral("background: transparent; border: none; color: ") + css(c.onSurface)
             + u';');
    // Plain views and scroll areas are transparent and frameless as well.
    rule(QStringLiteral(
             "QAbstractItemView[variant=\"plain\"], QAbstractScrollArea[variant=\"plain\"]"),
         QStringLiteral("background: transparent; border: none;"));
    // A thin coloured strip tinted at the selected opacity.
    rule(QStringLiteral("QWidget[variant=\"accentRule\"]"),
         QStringLiteral("background-color: ") + tinted(c.primary, o.selected) + u';');

    // Settings screen: cards, rows, dividers and the sidebar.
    rule(QStringLiteral("QFrame[variant=\"settingsCard\"]"),
         QStringLiteral("background-color: ") + tinted(c.surface, 0.7)
             + QStringLiteral("; border: 1px solid ") + tinted(c.primary, 0.5)
             + QStringLiteral("; border-radius: 12px;"));
    // Information cards carry a full-strength accent border over a faint accent fill.
    rule(QStringLiteral("QFrame[variant=\"infoCard\"]"),
         QStringLiteral("background-color: ") + tinted(c.primary, o.faint)
             + QStringLiteral("; border: 1px solid ") + primary
             + QStringLiteral("; border-radius: 12px;"));
    rule(QStringLiteral("QFrame[variant=\"tintedPanel\"]"),
         QStringLiteral("background-color: ") + tinted(c.primary, o.faint)
             + QStringLiteral("; border: none; border-radius: 8px;"));
    // The side margins keep the divider line clear of the card edges.
    rule(QStringLiteral("QFrame[variant=\"settingsDivider\"]"),
         QStringLiteral("background-color: ") + css(divider)
             + QStringLiteral("; border: none; margin: 0px 16px;"));
    // Section headers are bold medium titles in the accent colour.
    TextStyle sectionHeader = textTheme.titleMedium;
    sectionHeader.weight = 700;
    rule(QStringLiteral("QLabel[variant=\"sectionHeader\"]"), text(sectionHeader, c.primary));
    TextStyle linkTitle = body;
    linkTitle.weight = 500;
    rule(QStringLiteral("QLabel[variant=\"linkTitle\"]"), text(linkTitle, c.onSurface));
    // Subtitles use the small body size, muted.
    TextStyle caption = textTheme.bodySmall;
    rule(QStringLiteral("QLabel[variant=\"linkSubtitle\"]"),
         text(caption, withOpacity(c.onSurface, o.muted)));
    rule(QStringLiteral("QLabel[variant=\"errorAccent\"]"),
         QStringLiteral("color: ") + css(c.error) + u';');
    rule(QStringLiteral("QLabel[variant=\"success\"]"), text(body, success));
    TextStyle contrast = body;
    contrast.weight = 600;
    // Pure white on dark and pure black on light, for the strongest contrast.
    rule(QStringLiteral("QLabel[variant=\"contrast\"]"),
         text(contrast, isDark() ? kWhite : kBlack));
    // Both link-row kinds share this frame; the error kind adds its fill and border in the later
    // rule.
    rule(QStringLiteral("QPushButton[variant=\"linkRow\"], QPushButton[variant=\"linkRowError\"]"),
         QStringLiteral("background-color: transparent; border: none; border-radius: 12px;"
                        " padding: 0px; text-align: left;"));
    rule(QStringLiteral("QPushButton[variant=\"linkRow\"]:hover"),
         QStringLiteral("background-color: ") + tinted(c.primary, o.hover) + u';');
    // Listed after the shared rule, so the error tint replaces its transparent background.
    rule(QStringLiteral("QPushButton[variant=\"linkRowError\"]"),
         QStringLiteral("background-color: ") + tinted(c.error, o.faint)
             + QStringLiteral("; border: 1px solid ") + tinted(c.error, 0.3) + u';');
    rule(QStringLiteral("QPushButton[variant=\"linkRowError\"]:hover"),
         QStringLiteral("background-color: ") + tinted(c.error, o.selected) + u';');
    // The transparent 2 px left border holds the space that the selected state's accent border
    // fills, so the text does not shift when selection changes.
    rule(QStringLiteral("QPushButton[variant=\"sidebarItem\"]"),
         QStringLiteral("background-color: transparent; border: none; border-left: 2px solid "
                        "transparent; border-radius: 0px; padding: 10px 14px; text-align: left;"
                        " font-weight: 400; color: ")
             + tinted(c.onSurface, 0.9) + u';');
    rule(QStringLiteral("QPushButton[variant=\"sidebarItem\"]:hover"),
         QStringLiteral("background-color: ") + tinted(c.primary, o.hover) + u';');
    // A property selector plus an attribute selector makes this more specific than the hover rule,
    // so a selected item keeps its look under the pointer.
    rule(QStringLiteral("QPushButton[variant=\"sidebarItem\"][selected=\"true\"]"),
         QStringLiteral("background-color: ") + tinted(c.primary, o.selected)
             + QStringLiteral("; border-left: 2px solid ") + primary
             + QStringLiteral("; font-weight: 600; color: ") + primary + u';');
    // The key field shows each hidden character as a bullet.
    rule(QStringLiteral("QLineEdit[variant=\"secret\"]"),
         QStringLiteral("background: transparent; border: none; lineedit-password-character: "
                        "8226; color: ")
             + css(c.onSurface) + u';');

    // Model selection, prompt library and prompt editor.
    rule(QStringLiteral("QWidget[variant=\"topBar\"]"),
         QStringLiteral("background-color: ") + css(topBarBackground) + u';');
    rule(QStringLiteral("QLabel[variant=\"topBarTitle\"]"), text(topBarTitle));
    // Badges are small accent-coloured labels on an accent tint.
    rule(QStringLiteral("QLabel[variant=\"badge\"]"),
         QStringLiteral("color: ") + primary + QStringLiteral("; background-color: ")
             + tinted(c.primary, o.selected)
             + QStringLiteral("; border-radius: 6px; padding: 1px 8px; font-size: 11px;"
                              " font-weight: 600;"));
    rule(QStringLiteral("QWidget[variant=\"divider\"]"),
         QStringLiteral("background-color: ") + css(divider) + QStringLiteral("; border: none;"));
    rule(QStringLiteral("QLabel[variant=\"headingAccent\"]"),
         text(textTheme.titleMedium, c.primary));
    // A smaller, lighter variant of the medium title, drawn in the accent colour.
    TextStyle sidebarTitle = textTheme.titleMedium;
    sidebarTitle.size = 14;
    sidebarTitle.weight = 500;
    rule(QStringLiteral("QLabel[variant=\"sidebarTitle\"]"), text(sidebarTitle, c.primary));
    // These styles start with an invalid colour, which the `text` helper replaces with the colour
    // given.
    rule(QStringLiteral("QLabel[variant=\"formLabel\"]"),
         text({13, 500, {}}, withOpacity(c.onSurface, 0.8)));
    // The declarations from css() end in a semicolon, so the extra declaration can be appended
    // after a space.
    rule(QStringLiteral("QLabel[variant=\"formNote\"]"),
         text({12, 400, {}}, withOpacity(c.onSurface, 0.6))
             + QStringLiteral(" font-style: italic;"));
    rule(QStringLiteral("QLabel[variant=\"smallNote\"]"),
         text(textTheme.bodySmall, withOpacity(c.onSurface, 0.6)));
    rule(QStringLiteral("QLabel[variant=\"entryName\"]"),
         text({12, 400, {}}, withOpacity(c.onSurface, 0.9)));
    // The more specific selected rule wins over the plain entry-name rule and turns the name bold
    // and accent-coloured.
    rule(QStringLiteral("QLabel[variant=\"entryName\"][selected=\"true\"]"),
         text({12, 600, {}}, c.primary));
    // A compact filled button keeps the filled look and hover of every push button.
    rule(QStringLiteral("QPushButton[variant=\"compactFilled\"]"),
         QStringLiteral("font-size: 13px; font-weight: 500; padding: 0px 16px;"));
    // The outlined error button has the same compact size as the compact filled button, in the
    // error colour.
    rule(QStringLiteral("QPushButton[variant=\"compactOutlinedError\"]"),
         QStringLiteral("color: ") + css(c.error)
             + QStringLiteral("; background-color: transparent; border: 1px solid ")
             + tinted(c.error, 0.5)
             + QStringLiteral("; font-size: 13px; font-weight: 500; padding: 0px 16px;"));
    rule(QStringLiteral("QPushButton[variant=\"compactOutlinedError\"]:hover"),
         QStringLiteral("background-color: ") + tinted(c.error, o.hover) + u';');
    // The sidebar action's hover adds the hover opacity to the faint one.
    rule(QStringLiteral("QPushButton[variant=\"sidebarAction\"]"),
         QStringLiteral("color: ") + primary + QStringLiteral("; background-color: ")
             + tinted(c.primary, o.faint) + QStringLiteral("; border: 1px solid ")
             + tinted(c.primary, 0.5)
             + QStringLiteral("; border-radius: 4px; font-size: 12px; font-weight: 500;"
                              " padding: 0px 8px;"));
    rule(QStringLiteral("QPushButton[variant=\"sidebarAction\"]:hover"),
         QStringLiteral("background-color: ") + tinted(c.primary, o.faint + o.hover) + u';');
    // The error counterpart of the icon button, tinted with the error colour.
    rule(QStringLiteral("QToolButton[variant=\"iconError\"]"),
         QStringLiteral("background-color: ") + tinted(c.error, o.selected)
             + QStringLiteral("; border: none; border-radius: 8px;"));
    rule(QStringLiteral("QToolButton[variant=\"iconError\"]:hover"),
         QStringLiteral("background-color: ") + tinted(c.error, o.selected + o.hover) + u';');
    // Declared once and reused for the base rule; the focus rule below lists the same four widgets
    // with :focus.
    const QString formFields =
        QStringLiteral("QLineEdit[variant=\"formField\"], QTextEdit[variant=\"formField\"], "
                       "QPlainTextEdit[variant=\"formField\"], QComboBox[variant=\"formField\"]");
    // The border is a light accent tint at rest; the focus rule strengthens it.
    rule(formFields,
         QStringLiteral("background-color: ") + css(c.surface) + QStringLiteral("; color: ")
             + css(c.onSurface) + QStringLiteral("; font-size: 13px; border: 1px solid ")
             + tinted(c.primary, 0.2) + QStringLiteral("; border-radius: 8px; padding: 6px 10px;"));
    // The drop-down area sits inside the padding at the right and has no frame of its own.
    rule(QStringLiteral("QComboBox[variant=\"formField\"]::drop-down"),
         QStringLiteral("subcontrol-origin: padding; subcontrol-position: center right;"
                        " width: 20px; border: none; background: transparent;"));
    // The menu's arrow in the on-surface colour of the theme.
    rule(QStringLiteral("QComboBox[variant=\"formField\"]::down-arrow"),
         QStringLiteral("width: 20px; height: 20px; image: url(:/images/icons/arrow-drop-down-")
             + (isDark() ? QStringLiteral("dark") : QStringLiteral("light"))
             + QStringLiteral(".svg);"));
    // Focus raises the border from 0.2 to 0.6 of the accent.
    rule(QStringLiteral("QLineEdit[variant=\"formField\"]:focus, "
                        "QTextEdit[variant=\"formField\"]:focus, "
                        "QPlainTextEdit[variant=\"formField\"]:focus, "
                        "QComboBox[variant=\"formField\"]:focus"),
         QStringLiteral("border: 1px solid ") + tinted(c.primary, 0.6) + u';');

    // One handle colour shared by the vertical and horizontal bars.
    const QString handle = tinted(c.onSurface, 0.25);
    rule(QStringLiteral("QScrollBar:vertical"),
         QStringLiteral("background: transparent; width: 8px; margin: 0;"));
    rule(QStringLiteral("QScrollBar::handle:vertical"),
         QStringLiteral("background: ") + handle
             + QStringLiteral("; border-radius: 4px; min-height: 24px;"));
    // Zero-sized add and sub lines remove the arrow buttons at the ends of the scroll bars.
    rule(QStringLiteral("QScrollBar::add-line, QScrollBar::sub-line"),
         QStringLiteral("height: 0; width: 0;"));
    rule(QStringLiteral("QScrollBar:horizontal"),
         QStringLiteral("background: transparent; height: 8px; margin: 0;"));
    rule(QStringLiteral("QScrollBar::handle:horizontal"),
         QStringLiteral("background: ") + handle
             + QStringLiteral("; border-radius: 4px; min-width: 24px;"));
    // The sheet is rebuilt on every call, so after a theme change it must be applied again to take
    // effect.
    return sheet;
}

} // namespace quillmere
