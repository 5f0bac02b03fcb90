#include "widgets/kit/empty_state.h"

#include "widgets/kit/icon_font.h"
#include "widgets/kit/style_kit.h"
#include "widgets/scope/current_theme.h"

#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

namespace quillmere {

namespace {
/// The glyph in a rounded square above the heading.
class RoundedIcon : public QWidget
{
public:
    RoundedIcon(char16_t glyph, QWidget *parent)
        : QWidget(parent)
        , m_glyph(glyph)
    {
        setFixedSize(72, 72);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const auto theme = currentTheme(this);
        const auto &cs = theme->colorScheme;
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(withOpacity(cs.primary, theme->opacity.selected));
        p.drawRoundedRect(QRectF(rect()), 18, 18);
        drawIcon(p, QRectF(rect()), m_glyph, cs.primary, 36);
    }

private:
    char16_t m_glyph;
};
} // namespace

EmptyState::EmptyState(char16_t glyph, const QString &heading, const QString &line, QWidget *parent)
    : QWidget(parent)
{
    auto *col = new QVBoxLayout(this);
    col->setContentsMargins(24, 24, 24, 24);
    col->addStretch(1);
    col->addWidget(new RoundedIcon(glyph, this), 0, Qt::AlignHCenter);
    col->addSpacing(20);
    m_heading = plainLabel(heading, this);
    m_heading->setObjectName(QStringLiteral("emptyHeading"));
    setVariant(m_heading, Variant::heading);
    col->addWidget(m_heading, 0, Qt::AlignHCenter);
    col->addSpacing(8);
    m_line = plainLabel(line, this);
    m_line->setObjectName(QStringLiteral("emptyLine"));
    setVariant(m_line, Variant::hint);
    col->addWidget(m_line, 0, Qt::AlignHCenter);
    col->addStretch(1);
}

QPushButton *EmptyState::setAction(const QString &label, char16_t glyph)
{
    auto *col = static_cast<QVBoxLayout *>(layout());
    m_action = new QPushButton(label, this);
    m_action->setCursor(Qt::PointingHandCursor);
    setVariant(m_action, Variant::filled);
    // Larger than the standard filled button; the colours stay the style sheet's.
    m_action->setStyleSheet(QStringLiteral("padding: 10px 20px; border-radius: 12px;"));
    // Before the closing stretch.
    col->insertSpacing(col->count() - 1, 24);
    col->insertWidget(col->count() - 1, m_action, 0, Qt::AlignHCenter);
    bindTheme(m_action, [button = m_action, glyph](const AppTheme &theme) {
        button->setIcon(glyphIcon(glyph, theme.colorScheme.onPrimary, 18));
    });
    return m_action;
}

void EmptyState::paintEvent(QPaintEvent *)
{
    const auto theme = currentTheme(this);
    const auto &cs = theme->colorScheme;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    const QPointF c = rect().center();
    p.setBrush(withOpacity(cs.primary, theme->opacity.faint));
    p.drawEllipse(c + QPointF(-50, -70), 90, 90);
    p.setBrush(withOpacity(cs.secondary, theme->opacity.faint));
    p.drawEllipse(c + QPointF(60, 40), 70, 70);
}

} // namespace quillmere
