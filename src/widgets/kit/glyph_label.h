#pragma once

#include "widgets/kit/style_kit.h"

namespace quillmere {

/// A label showing the first character of its text as a glyph of the icon font, `pixelSize`
/// high, centred, in the label's text colour (its look's). The glyph is drawn from the font
/// compiled into the program whatever icon fonts are installed.
class GlyphLabel : public PlainLabel
{
public:
    GlyphLabel(char16_t glyph, int pixelSize, QWidget *parent = nullptr);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    int m_pixelSize;
};

} // namespace quillmere
