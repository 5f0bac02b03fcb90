/*
 * Draws a hint over an empty line edit or plain-text box after the base class has painted. The
 * hint uses the field's font at the hint's pixel size and the theme's on-surface colour faded to
 * the hint's opacity. setHint stores the text and look, makes the hint the accessible description
 * and repaints. The line edit draws one elided line; the text box lays out each paragraph wrapped
 * to its viewport.
 */
#include "widgets/kit/hinted_fields.h"

#include "widgets/scope/current_theme.h"

#include <QPainter>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionFrame>
#include <QTextLayout>

namespace quillmere {

namespace {
QFont hintFont(const QWidget *field, const HintLook &look)
{
    QFont font = field->font();
    font.setPixelSize(look.pixelSize);
    return font;
}

QColor hintColor(const QWidget *field, const HintLook &look)
{
    return withOpacity(currentTheme(field)->colorScheme.onSurface, look.opacity);
}
} // namespace

HintedLineEdit::HintedLineEdit(QWidget *parent)
    : QLineEdit(parent)
{}

void HintedLineEdit::setHint(const QString &hint, HintLook look)
{
    m_hint = hint;
    m_look = look;
    setAccessibleDescription(hint);
    update();
}

void HintedLineEdit::paintEvent(QPaintEvent *event)
{
    QLineEdit::paintEvent(event);
    if (!text().isEmpty() || m_hint.isEmpty())
        return;
    QStyleOptionFrame option;
    initStyleOption(&option);
    QRect area = style()->subElementRect(QStyle::SE_LineEditContents, &option, this);
    area = area.marginsRemoved(textMargins());
    area.adjust(2, 0, -2, 0); // QLineEdit's own horizontal margin
    QPainter p(this);
    p.setFont(hintFont(this, m_look));
    p.setPen(hintColor(this, m_look));
    // A hint wider than the text area is cut on the right with an ellipsis.
    const QString shown = p.fontMetrics().elidedText(m_hint, Qt::ElideRight, area.width());
    p.drawText(area, Qt::AlignLeft | Qt::AlignVCenter, shown);
}

void HintedTextEdit::setHint(const QString &hint, HintLook look)
{
    m_hint = hint;
    m_look = look;
    setAccessibleDescription(hint);
    // The text box paints on its viewport, so the viewport is what needs repainting.
    viewport()->update();
}

void HintedTextEdit::paintEvent(QPaintEvent *event)
{
    PlainTextBox::paintEvent(event);
    if (!document()->isEmpty() || m_hint.isEmpty())
        return;
    QPainter p(viewport());
    const QFont font = hintFont(this, m_look);
    p.setFont(font);
    p.setPen(hintColor(this, m_look));
    const qreal margin = document()->documentMargin();
    // Clamped at zero so that a viewport narrower than both margins still lays out.
    const qreal width = std::max<qreal>(0, viewport()->width() - 2 * margin);
    const QFontMetricsF metrics(font);
    const qreal step =
        m_look.lineHeight > 0 ? m_look.pixelSize * m_look.lineHeight : metrics.lineSpacing();
    // The line's extra height is shared above and below its text.
    const qreal lead = (step - metrics.height()) / 2;
    // Starts at the document margin and moves with the scroll position, so the hint scrolls as
    // typed text would.
    qreal y = margin - verticalScrollBar()->value();
    for (const QString &paragraph : m_hint.split(u'\n')) {
        QTextLayout layout(paragraph, font, viewport());
        layout.beginLayout();
        int lines = 0;
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            line.setLineWidth(width);
            // With pixelSize 12 and lineHeight 1.5 the step is 18 px; a 15 px font height gives a
            // lead of 1.5 px, so line n sits at n * 18 + 1.5.
            line.setPosition(QPointF(0, lines++ * step + lead));
        }
        layout.endLayout();
        layout.draw(&p, QPointF(margin, y));
        // Each paragraph split at an explicit line break moves y down by its own count of wrapped
        // lines.
        y += lines * step;
    }
}

} // namespace quillmere
