#include "widgets/kit/empty_state.h"

#include "widgets/kit/icon_font.h"
#include "widgets/kit/style_kit.h"
#include "widgets/kit/wrapped_label.h"
#include "widgets/scope/current_theme.h"

#include <QFontInfo>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

namespace quillmere {

namespace {
/// The action button's side padding, and the least it narrows to before its type shrinks.
constexpr int kActionPadding = 20;
constexpr int kLeastActionPadding = 8;
/// The smallest type the action's label takes to keep whole in a narrow panel.
constexpr int kSmallestActionPixels = 10;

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
    // In a narrow panel the texts wrap rather than lose their ends.
    m_heading = new WrappedLabel(heading, this);
    m_heading->setObjectName(QStringLiteral("emptyHeading"));
    m_heading->setAlignment(Qt::AlignHCenter);
    setVariant(m_heading, Variant::heading);
    col->addWidget(m_heading);
    col->addSpacing(8);
    m_line = new WrappedLabel(line, this);
    m_line->setObjectName(QStringLiteral("emptyLine"));
    m_line->setAlignment(Qt::AlignHCenter);
    setVariant(m_line, Variant::hint);
    col->addWidget(m_line);
    col->addStretch(1);
}

QPushButton *EmptyState::setAction(const QString &label, char16_t glyph)
{
    auto *col = static_cast<QVBoxLayout *>(layout());
    m_action = new QPushButton(label, this);
    m_action->setCursor(Qt::PointingHandCursor);
    setVariant(m_action, Variant::filled);
    m_actionPixels = QFontInfo(m_action->font()).pixelSize();
    setActionLook(kActionPadding, m_actionPixels);
    // Before the closing stretch.
    col->insertSpacing(col->count() - 1, 24);
    col->insertWidget(col->count() - 1, m_action, 0, Qt::AlignHCenter);
    bindTheme(m_action, [button = m_action, glyph](const AppTheme &theme) {
        button->setIcon(glyphIcon(glyph, theme.colorScheme.onPrimary, 18));
    });
    fitAction();
    return m_action;
}

void EmptyState::setActionLook(int padding, int pixels)
{
    if (m_actionLook == QPoint(padding, pixels))
        return;
    m_actionLook = QPoint(padding, pixels);
    // Larger than the standard filled button; the colours stay the style sheet's.
    m_action->setStyleSheet(
        QStringLiteral("padding: 10px %1px; border-radius: 12px; font-size: %2px;")
            .arg(padding)
            .arg(pixels));
}

void EmptyState::fitAction()
{
    if (!m_action)
        return;
    const QMargins m = layout()->contentsMargins();
    const int room = width() - m.left() - m.right();
    // A narrow panel takes the padding first, then the type, so the label is never cut.
    int padding = kActionPadding;
    int pixels = m_actionPixels;
    setActionLook(padding, pixels);
    while (m_action->sizeHint().width() > room
           && (padding > kLeastActionPadding || pixels > kSmallestActionPixels)) {
        if (padding > kLeastActionPadding)
            padding = std::max(kLeastActionPadding, padding - 4);
        else
            --pixels;
        setActionLook(padding, pixels);
    }
}

void EmptyState::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    fitAction();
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
