/*
 * Builds icon-only buttons whose glyph icon is drawn in the theme's primary colour and redrawn on
 * each theme change. The 32 px class also gives a faded disabled colour and a pointing cursor. The
 * 28 px factory keeps its glyph in a "glyph" property so that setGlyph can swap it.
 */
#include "widgets/kit/icon_button.h"

#include "widgets/kit/icon_font.h"
#include "widgets/kit/style_kit.h"
#include "widgets/scope/current_theme.h"

namespace quillmere {

namespace {
constexpr int kSize = 32;
constexpr int kGlyph = 18;
} // namespace

IconButton::IconButton(char16_t glyph, const QString &tooltip, QWidget *parent)
    : QToolButton(parent)
    , m_glyph(glyph)
{
    setFixedSize(kSize, kSize);
    setLiteralToolTip(this, tooltip);
    setAccessibleName(tooltip);
    setCursor(Qt::PointingHandCursor);
    setIconSize(QSize(kGlyph, kGlyph));
    setVariant(this, Variant::icon);
    bindTheme(this, [this](const AppTheme &theme) {
        const QColor primary = theme.colorScheme.primary;
        setIcon(glyphIcon(m_glyph, primary, kGlyph, withOpacity(primary, theme.opacity.disabled)));
    });
}

QToolButton *iconButton(char16_t glyph, const QString &tooltip, QWidget *parent)
{
    auto *b = new QToolButton(parent);
    setVariant(b, Variant::icon);
    setLiteralToolTip(b, tooltip);
    b->setAccessibleName(tooltip);
    b->setFixedSize(28, 28);
    // The glyph lives in a property, not a captured value, so the theme callback draws whatever
    // setGlyph last stored.
    b->setProperty("glyph", QVariant::fromValue(int(glyph)));
    bindTheme(b, [b](const AppTheme &t) {
        b->setIcon(glyphIcon(char16_t(b->property("glyph").toInt()), t.colorScheme.primary, 18));
    });
    return b;
}

void setGlyph(QAbstractButton *button, char16_t glyph)
{
    if (button->property("glyph").toInt() == int(glyph))
        return;
    button->setProperty("glyph", QVariant::fromValue(int(glyph)));
    button->setIcon(glyphIcon(glyph, currentTheme(button)->colorScheme.primary, 18));
}

} // namespace quillmere
