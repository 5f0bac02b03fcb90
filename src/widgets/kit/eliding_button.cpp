#include "widgets/kit/eliding_button.h"

#include "widgets/kit/icon_font.h"
#include "widgets/scope/current_theme.h"

#include <QStyleOptionButton>
#include <QStylePainter>

namespace quillmere {

namespace {
/// Fewer characters than this before the ellipsis say nothing: the icon then stands alone.
constexpr qsizetype kLeastCharacters = 3;
const QChar kEllipsis(0x2026);
} // namespace

ElidingButton::ElidingButton(QWidget *parent)
    : QPushButton(parent)
{
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

int ElidingButton::chromeWidth() const
{
    QStyleOptionButton option;
    initStyleOption(&option);
    int w = 0;
    int h = fontMetrics().height();
    if (!icon().isNull()) {
        w += option.iconSize.width() + 4;
        h = std::max(h, option.iconSize.height());
    }
    if (menu())
        w += style()->pixelMetric(QStyle::PM_MenuButtonIndicator, &option, this);
    option.text.clear(); // a style's least width for a labelled button does not apply
    return style()->sizeFromContents(QStyle::CT_PushButton, &option, {w, h}, this).width();
}

QSize ElidingButton::minimumSizeHint() const
{
    const QSize full = sizeHint();
    int least = chromeWidth();
    if (icon().isNull()) // without an icon, a few characters and the ellipsis
        least += fontMetrics().horizontalAdvance(text().left(kLeastCharacters) + kEllipsis);
    return {std::min(least, full.width()), full.height()};
}

QString ElidingButton::shownText() const
{
    const QString shown = fontMetrics().elidedText(text(), Qt::ElideRight, width() - chromeWidth(),
                                                   Qt::TextShowMnemonic);
    if (shown == text() || icon().isNull())
        return shown;
    QString kept = shown;
    kept.remove(kEllipsis).replace(QStringLiteral("&&"), QStringLiteral("&"));
    return kept.size() < kLeastCharacters ? QString() : shown;
}

void ElidingButton::paintEvent(QPaintEvent *)
{
    QStylePainter p(this);
    QStyleOptionButton option;
    initStyleOption(&option);
    option.text = shownText();
    // A cut text shows whole (its accessible name) in the tooltip; a tooltip of its own stays.
    if (option.text != text()) {
        if (toolTip().isEmpty() || toolTip() == m_tipFromText) {
            setLiteralToolTip(this, accessibleName().isEmpty() ? text() : accessibleName());
            m_tipFromText = toolTip();
        }
    } else if (!m_tipFromText.isEmpty() && toolTip() == m_tipFromText) {
        m_tipFromText.clear();
        setToolTip(QString());
    }
    p.drawControl(QStyle::CE_PushButton, option);
}

QPushButton *textButton(char16_t glyph, const QString &text, Variant variant, QWidget *parent)
{
    auto *b = new ElidingButton(parent);
    setLiteralText(b, text);
    setVariant(b, variant);
    b->setProperty("glyph", QVariant::fromValue(int(glyph)));
    bindTheme(b, [b](const AppTheme &t) {
        b->setIcon(glyphIcon(char16_t(b->property("glyph").toInt()), t.colorScheme.primary, 16));
    });
    return b;
}

} // namespace quillmere
