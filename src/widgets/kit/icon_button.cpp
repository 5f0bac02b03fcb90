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

} // namespace quillmere
