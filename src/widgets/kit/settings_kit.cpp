/*
 * Builds the pieces of a settings page. A scroll frame holds an inner widget whose ColumnLayout
 * centres one column, at most 800 px wide, inside fixed margins, and lets the scroll area scroll
 * sideways only below the column's minimum width. Helpers make the section header, column, card,
 * divider and glyph labels, each styled through setVariant. LinkRow is a push button whose own
 * layout holds an icon, a title, an optional subtitle and a trailing glyph, and whose size queries
 * all defer to that layout.
 */
#include "widgets/kit/settings_kit.h"

#include "widgets/kit/glyph_label.h"
#include "widgets/kit/icon_font.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLayout>
#include <QScrollArea>
#include <QVBoxLayout>

namespace quillmere {

namespace {
// The size methods and setGeometry add these constants themselves instead of reading
// contentsMargins(), so the margins set in the constructor must stay equal to them.
constexpr int kColumnMaxWidth = 800;
constexpr int kColumnMargin = 24;
constexpr int kTopSpace = 25;
constexpr int kBottomSpace = 16;
/// Lays out the column of a tab: as wide as the frame less the margins, at most 800 px, centred.
/// Its minimum is the column's own, so a pane narrower than that scrolls instead of cutting it.
class ColumnLayout : public QLayout
{
public:
    explicit ColumnLayout(QWidget *frame)
        : QLayout(frame)
    {
        setContentsMargins(kColumnMargin, kTopSpace, kColumnMargin, kBottomSpace);
    }
    ~ColumnLayout() override { delete m_item; }

    void addItem(QLayoutItem *item) override
    {
        // The layout holds a single item: a second addItem deletes the first one.
        delete m_item;
        m_item = item;
    }
    int count() const override { return m_item ? 1 : 0; }
    QLayoutItem *itemAt(int index) const override { return index == 0 ? m_item : nullptr; }
    QLayoutItem *takeAt(int index) override
    {
        // Hands the item and its ownership to the caller, leaving the layout empty.
        return index == 0 ? std::exchange(m_item, nullptr) : nullptr;
    }
    Qt::Orientations expandingDirections() const override { return Qt::Horizontal; }

    QSize minimumSize() const override
    {
        return withMargins(m_item ? m_item->minimumSize() : QSize());
    }
    QSize sizeHint() const override
    {
        if (!m_item)
            return withMargins({});
        QSize hint = m_item->sizeHint();
        // Only the hint is capped at 800 px. The minimum stays the column's own, so it can still
        // force a wider pane.
        hint.setWidth(std::min(hint.width(), kColumnMaxWidth));
        return withMargins(hint);
    }
    bool hasHeightForWidth() const override { return m_item && m_item->hasHeightForWidth(); }
    int heightForWidth(int width) const override
    {
        // Only called when hasHeightForWidth() is true, which needs an item, so m_item is not null
        // here.
        return m_item->heightForWidth(columnWidth(width)) + kTopSpace + kBottomSpace;
    }

    void setGeometry(const QRect &rect) override
    {
        QLayout::setGeometry(rect);
        if (!m_item)
            return;
        // For example, a 1000 px frame gives min(800, 1000 - 48) = 800 px, placed at x + 100.
        const int width = columnWidth(rect.width());
        const int x = rect.x() + (rect.width() - width) / 2;
        int height = rect.height() - kTopSpace - kBottomSpace;
        const int needed = m_item->hasHeightForWidth() ? m_item->heightForWidth(width)
                                                       : m_item->sizeHint().height();
        // The column gets the height it needs, or its minimum if that is larger, but never more
        // than the room available. It does not stretch to fill a tall frame.
        height = std::min(height, std::max(m_item->minimumSize().height(), needed));
        m_item->setGeometry(QRect(x, rect.y() + kTopSpace, width, std::max(0, height)));
    }

private:
    int columnWidth(int frameWidth) const
    {
        const int minimum = m_item ? m_item->minimumSize().width() : 0;
        // The minimum wins over the cap. A 300 px frame leaves 252 px, but a column whose minimum
        // is 320 px still gets 320 px, and the pane scrolls.
        return std::max(minimum, std::min(kColumnMaxWidth, frameWidth - 2 * kColumnMargin));
    }
    QSize withMargins(QSize size) const
    {
        // An invalid QSize has negative sides, so these are clamped to 0 before the margins are
        // added.
        return {std::max(0, size.width()) + 2 * kColumnMargin,
                std::max(0, size.height()) + kTopSpace + kBottomSpace};
    }

    QLayoutItem *m_item = nullptr;
};
} // namespace

GlyphLabel *glyphLabel(char16_t glyph, int pixelSize, Variant variant, QWidget *parent)
{
    auto *label = new GlyphLabel(glyph, pixelSize, parent);
    // Leaves 2 px around the glyph on each side. Being transparent to the mouse, the label lets
    // clicks reach the button under it.
    label->setFixedSize(pixelSize + 4, pixelSize + 4);
    label->setAlignment(Qt::AlignCenter);
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    setVariant(label, variant);
    return label;
}

QScrollArea *settingsScrollFrame(QWidget *column, QWidget *parent)
{
    auto *scroll = new QScrollArea(parent);
    scroll->setObjectName(QStringLiteral("settingsScroll"));
    // A pane is no Tab stop of its own: Tab goes to its controls.
    scroll->setFocusPolicy(Qt::NoFocus);
    scroll->setFrameShape(QFrame::NoFrame);
    // The inner widget follows the viewport's size, so ColumnLayout's minimum is what decides when
    // scroll bars appear.
    scroll->setWidgetResizable(true);
    // Only a pane narrower than the column's minimum scrolls sideways.
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // With no fill of its own, the viewport shows whatever lies behind it.
    scroll->viewport()->setAutoFillBackground(false);

    auto *inner = new QWidget;
    inner->setObjectName(QStringLiteral("settingsScrollInner"));
    inner->setAutoFillBackground(false);
    auto *layout = new ColumnLayout(inner);
    column->setObjectName(QStringLiteral("settingsColumn"));
    // addWidget passes through ColumnLayout::addItem, so the column becomes its only item.
    layout->addWidget(column);
    scroll->setWidget(inner);
    return scroll;
}

QLabel *settingsSectionHeader(const QString &title, QWidget *parent)
{
    auto *label = plainLabel(title, parent);
    label->setObjectName(QStringLiteral("sectionHeader"));
    setVariant(label, Variant::sectionHeader);
    return label;
}

QWidget *settingsColumn(const QString &title, QWidget *parent)
{
    auto *column = new QWidget(parent);
    auto *layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(settingsSectionHeader(title, column));
    // Fixed 16 px gap between the header and whatever the caller adds next.
    layout->addSpacing(16);
    return column;
}

QFrame *settingsCard(QWidget *parent)
{
    auto *card = new QFrame(parent);
    setVariant(card, Variant::settingsCard);
    auto *layout = new QVBoxLayout(card);
    // Children sit 1 px inside the card on every side, with no spacing between them.
    layout->setContentsMargins(1, 1, 1, 1);
    layout->setSpacing(0);
    return card;
}

QFrame *settingsDivider(QWidget *parent)
{
    auto *line = new QFrame(parent);
    line->setObjectName(QStringLiteral("settingsDivider"));
    // The divider is exactly 1 px tall at any width.
    line->setFixedHeight(1);
    setVariant(line, Variant::settingsDivider);
    return line;
}

LinkRow::LinkRow(char16_t icon, const QString &title, const QString &subtitle, char16_t trailing,
                 Tint tint, QWidget *parent)
    : QPushButton(parent)
    , m_title(title)
    , m_subtitle(subtitle)
{
    const bool error = tint == Tint::error;
    // The tint chooses both the frame's variant and, below, the glyphs' look.
    setVariant(this, error ? Variant::linkRowError : Variant::linkRow);
    setCursor(Qt::PointingHandCursor);
    setAccessibleName(title);
    if (!subtitle.isEmpty())
        setAccessibleDescription(subtitle);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);

    const Variant glyphLook = error ? Variant::errorAccent : Variant::accent;
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(16, 12, 16, 12);
    row->setSpacing(16);
    row->addWidget(glyphLabel(icon, 22, glyphLook, this));
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto *titleLabel = plainLabel(title, this);
    titleLabel->setObjectName(QStringLiteral("linkTitle"));
    // Clicks on the text pass through to the button, so the whole row is one target.
    titleLabel->setAttribute(Qt::WA_TransparentForMouseEvents);
    // The error tint marks the icon, arrow and frame; the title reads like any other row's.
    setVariant(titleLabel, Variant::linkTitle);
    texts->addWidget(titleLabel);
    if (!subtitle.isEmpty()) {
        auto *sub = plainLabel(subtitle, this);
        sub->setObjectName(QStringLiteral("linkSubtitle"));
        sub->setWordWrap(true);
        sub->setAttribute(Qt::WA_TransparentForMouseEvents);
        setVariant(sub, Variant::linkSubtitle);
        texts->addWidget(sub);
    }
    // A stretch of 1 gives the texts the spare width, which pushes the trailing glyph to the right
    // edge.
    row->addLayout(texts, 1);
    row->addWidget(glyphLabel(trailing, 16, glyphLook, this));
}

QSize LinkRow::sizeHint() const
{
    // The button is given no text of its own, so its size comes from the row's layout instead.
    return layout()->sizeHint();
}

QSize LinkRow::minimumSizeHint() const
{
    return layout()->minimumSize();
}

bool LinkRow::hasHeightForWidth() const
{
    return layout()->hasHeightForWidth();
}

int LinkRow::heightForWidth(int width) const
{
    // totalHeightForWidth includes the layout's margins. A wrapped subtitle makes a narrow row
    // taller.
    return layout()->hasHeightForWidth() ? layout()->totalHeightForWidth(width)
                                         : layout()->sizeHint().height();
}

} // namespace quillmere
