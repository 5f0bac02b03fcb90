#pragma once

#include "widgets/kit/style_kit.h"

namespace quillmere {

/// A label showing a glyph of the icon font, `pixelSize` high, centred, in the label's text
/// colour (its look's), drawn when painted from the font compiled into the program whatever icon
/// fonts are installed. It has no text: a screen reader reads its accessible name, if any.
class GlyphLabel : public PlainLabel
{
public:
    GlyphLabel(char16_t glyph, int pixelSize, QWidget *parent = nullptr);

    char16_t glyph() const { return m_glyph; }
    void setGlyph(char16_t glyph);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    char16_t m_glyph;
    int m_pixelSize;
};

} // namespace quillmere
