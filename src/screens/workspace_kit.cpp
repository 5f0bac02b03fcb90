#include "screens/workspace_kit.h"

#include "screens/workspace_controller.h"
#include "widgets/kit/message_bar.h"
#include "widgets/scope/current_theme.h"

#include <QLabel>
#include <QPushButton>
#include <QStyleOptionButton>
#include <QStylePainter>
#include <QToolButton>

namespace quillmere {

namespace {

/// A push button that elides its text rather than being cut or pushing its row wider.
class ElidingButton final : public QPushButton
{
public:
    using QPushButton::QPushButton;

    /// Its icon, its menu arrow and an ellipsis.
    QSize minimumSizeHint() const override
    {
        QStyleOptionButton option;
        initStyleOption(&option);
        const QFontMetrics fm = fontMetrics();
        int w = fm.horizontalAdvance(QStringLiteral("\u2026"));
        int h = fm.height();
        if (!icon().isNull()) {
            w += option.iconSize.width() + 4;
            h = std::max(h, option.iconSize.height());
        }
        if (menu())
            w += style()->pixelMetric(QStyle::PM_MenuButtonIndicator, &option, this);
        option.text.clear(); // a style's least width for a labelled button does not apply
        const QSize least = style()->sizeFromContents(QStyle::CT_PushButton, &option, {w, h}, this);
        const QSize full = sizeHint();
        return {std::min(least.width(), full.width()), full.height()};
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QStylePainter p(this);
        QStyleOptionButton option;
        initStyleOption(&option);
        const int chrome =
            minimumSizeHint().width() - fontMetrics().horizontalAdvance(QStringLiteral("\u2026"));
        option.text = fontMetrics().elidedText(text(), Qt::ElideRight, width() - chrome,
                                               Qt::TextShowMnemonic);
        // A cut text shows whole (its accessible name) in the tooltip; a tooltip of its own
        // stays.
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

private:
    QString m_tipFromText;
};

} // namespace

QToolButton *iconButton(char16_t g, const QString &tooltip, QWidget *parent)
{
    auto *b = new QToolButton(parent);
    setVariant(b, Variant::icon);
    setLiteralToolTip(b, tooltip);
    b->setAccessibleName(tooltip);
    b->setFixedSize(28, 28);
    b->setProperty("glyph", QVariant::fromValue(int(g)));
    bindTheme(b, [b](const AppTheme &t) {
        b->setIcon(glyphIcon(char16_t(b->property("glyph").toInt()), t.colorScheme.primary, 18));
    });
    return b;
}

void setGlyph(QAbstractButton *b, char16_t g)
{
    if (b->property("glyph").toInt() == int(g))
        return;
    b->setProperty("glyph", QVariant::fromValue(int(g)));
    b->setIcon(glyphIcon(g, currentTheme(b)->colorScheme.primary, 18));
}

QPushButton *textButton(char16_t g, const QString &text, Variant variant, QWidget *parent)
{
    auto *b = new ElidingButton(parent);
    setLiteralText(b, text);
    setVariant(b, variant);
    // Its full width when the row has room, down to an ellipsis when it has not.
    b->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    b->setProperty("glyph", QVariant::fromValue(int(g)));
    bindTheme(b, [b](const AppTheme &t) {
        b->setIcon(glyphIcon(char16_t(b->property("glyph").toInt()), t.colorScheme.primary, 16));
    });
    return b;
}

void setIfChanged(QLabel *label, const QString &text)
{
    if (label->text() != text) {
        label->setText(text);
        label->setAccessibleDescription(text);
    }
}

void setPillState(QPushButton *pill, char16_t g, const QString &text)
{
    if (pill->accessibleName() != text) {
        setLiteralText(pill, text);
        pill->updateGeometry();
    }
    setGlyph(pill, g);
}

void showNotice(QWidget *context, const WorkspaceNotice &notice)
{
    const auto theme = currentTheme(context);
    MessageBarOptions o;
    o.text = notice.text;
    o.backgroundColor = notice.tone == WorkspaceNotice::Tone::primary ? theme->colorScheme.primary
                        : notice.tone == WorkspaceNotice::Tone::secondary
                            ? theme->colorScheme.secondary
                            : theme->colorScheme.error;
    o.durationMs = notice.durationMs;
    o.centred = true;
    showMessageBar(context, o);
}

} // namespace quillmere
