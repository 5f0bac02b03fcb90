#pragma once

#include "widgets/kit/style_kit.h"

#include <QPushButton>

namespace quillmere {

/// A push button with an icon and a text that it cuts with an ellipsis when its row gives it less
/// than its width, down to its icon alone when not even a few characters fit; a cut text shows
/// whole in the tooltip (the accessible name, when it has one).
class ElidingButton : public QPushButton
{
    Q_OBJECT
public:
    /// Its full width when the row has room, down to its least when it has not.
    explicit ElidingButton(QWidget *parent = nullptr);

    /// The text as painted at the current width (mnemonic escapes kept): whole, cut with an
    /// ellipsis, or empty when the icon stands alone.
    QString shownText() const;

    /// Its icon and menu arrow alone.
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    /// The width the button takes besides its text.
    int chromeWidth() const;

    QString m_tipFromText;
};

/// An ElidingButton with `glyph` (which setGlyph() can change) before `text`, in `variant`.
QPushButton *textButton(char16_t glyph, const QString &text, Variant variant, QWidget *parent);

} // namespace quillmere
