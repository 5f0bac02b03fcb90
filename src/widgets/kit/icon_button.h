#pragma once

#include <QToolButton>

class QAbstractButton;

namespace quillmere {

/// An icon-only button: a glyph of the icon font in the primary colour on a tinted square,
/// 32 by 32 px. Its tooltip is also its accessible name.
class IconButton : public QToolButton
{
    Q_OBJECT
public:
    /// `parent` must be inside a scope: the glyph follows the theme.
    IconButton(char16_t glyph, const QString &tooltip, QWidget *parent);

    char16_t glyph() const { return m_glyph; }

private:
    char16_t m_glyph;
};

/// A 28 by 28 icon-only button named by its tooltip, whose glyph setGlyph() can change.
QToolButton *iconButton(char16_t glyph, const QString &tooltip, QWidget *parent);
/// Shows `glyph` on a button made by iconButton() or textButton().
void setGlyph(QAbstractButton *button, char16_t glyph);

} // namespace quillmere
