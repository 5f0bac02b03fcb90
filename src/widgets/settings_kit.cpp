/*
 * Builds the parts a settings tab is made of and styles each one through setVariant rather than a
 * style sheet of its own. settingsColumn makes a vertical column that starts with a section
 * header, and the caller fills it. settingsScrollFrame then puts that column in a ColumnFrame
 * inside a scroll area. The frame resets the column's width on every resize, so the column stays
 * centred and capped. settingsCard and settingsDivider give framed groups and one-pixel rules for
 * use inside a column. LinkRow is a push button whose face is a layout of glyph and text labels,
 * so it takes its size from that layout.
 */
#include "widgets/settings_kit.h"

#include "widgets/icon_font.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QVBoxLayout>

namespace quillmere {

namespace {
constexpr int kColumnMaxWidth = 800;
constexpr int kColumnMargin = 24;
constexpr int kTopSpace = 25;
constexpr int kBottomSpace = 16;
/// Holds the column of a tab: as wide as the frame less the margins, at most 800 px, centred by
/// the stretches beside it.
class ColumnFrame : public QWidget
{
public:
    explicit ColumnFrame(QWidget *column)
        : m_column(column)
    {}

protected:
    void resizeEvent(QResizeEvent *event) override
    {
        // The base class handles the event first, and then the width is derived: a 600 px frame
        // gives 600 - 48 = 552, and a 1000 px frame gives 952, capped to 800. A 30 px frame gives
        // -18, which is clamped to 0 so setFixedWidth never gets a negative value.
        QWidget::resizeEvent(event);
        m_column->setFixedWidth(
            std::max(0, std::min(kColumnMaxWidth, width() - 2 * kColumnMargin)));
    }

private:
    QWidget *m_column;
};
} // namespace

QLabel *glyphLabel(char16_t glyph, int pixelSize, Variant variant, QWidget *parent)
{
    auto *label = plainLabel(QString(QChar(glyph)), parent);
    label->setFont(iconFont(pixelSize));
    label->setFixedSize(pixelSize + 4, pixelSize + 4);
    label->setAlignment(Qt::AlignCenter);
    // Clicks pass through the glyph to the widget below, so inside a LinkRow they still press the
    // button.
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    setVariant(label, variant);
    return label;
}

QScrollArea *settingsScrollFrame(QWidget *column, QWidget *parent)
{
    auto *scroll = new QScrollArea(parent);
    scroll->setObjectName(QStringLiteral("settingsScroll"));
    scroll->setFrameShape(QFrame::NoFrame);
    // With a resizable widget the inner frame takes the viewport's width, so ColumnFrame's
    // resizeEvent sees each width change. The column then always fits, and no horizontal scroll
    // bar is needed.
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    scroll->viewport()->setAutoFillBackground(false);

    auto *inner = new ColumnFrame(column);
    inner->setObjectName(QStringLiteral("settingsScrollInner"));
    inner->setAutoFillBackground(false);
    auto *row = new QHBoxLayout(inner);
    row->setContentsMargins(kColumnMargin, kTopSpace, kColumnMargin, kBottomSpace);
    row->setSpacing(0);
    column->setObjectName(QStringLiteral("settingsColumn"));
    // Equal stretches on both sides centre the column once its fixed width is below the row's.
    row->addStretch(1);
    row->addWidget(column, 0, Qt::AlignTop);
    row->addStretch(1);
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
    layout->addSpacing(16);
    return column;
}

QFrame *settingsCard(QWidget *parent)
{
    auto *card = new QFrame(parent);
    setVariant(card, Variant::settingsCard);
    auto *layout = new QVBoxLayout(card);
    layout->setContentsMargins(1, 1, 1, 1);
    layout->setSpacing(0);
    return card;
}

QFrame *settingsDivider(QWidget *parent)
{
    auto *line = new QFrame(parent);
    line->setObjectName(QStringLiteral("settingsDivider"));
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
    row->addLayout(texts, 1);
    row->addWidget(glyphLabel(trailing, 16, glyphLook, this));
}

QSize LinkRow::sizeHint() const
{
    // QPushButton's own hint is built from its text and icon, which this row never sets, so the
    // hint comes from the layout of labels instead.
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
    // A word-wrapped subtitle makes the layout's height depend on the width, so a narrower row
    // grows taller; otherwise the plain hint height is returned.
    return layout()->hasHeightForWidth() ? layout()->totalHeightForWidth(width)
                                         : layout()->sizeHint().height();
}

} // namespace quillmere
