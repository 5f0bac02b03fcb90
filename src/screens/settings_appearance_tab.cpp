#include "screens/settings_screen.h"

#include "providers/theme_provider.h"
#include "screens/settings_tabs.h"
#include "utils/task_errors.h"
#include "widgets/kit/accessible_choice.h"
#include "widgets/kit/focus_memo.h"
#include "widgets/kit/icon_font.h"
#include "widgets/kit/settings_kit.h"
#include "widgets/scope/current_theme.h"
#include "widgets/scope/provider_scope.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

namespace quillmere {

namespace {
/// The colour circle of an accent row, outlined so that white and black stay visible.
class ColorDot : public QWidget
{
public:
    ColorDot(QColor color, QWidget *parent)
        : QWidget(parent)
        , m_color(color)
    {
        setFixedSize(20, 20);
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const auto theme = currentTheme(this);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(withOpacity(theme->colorScheme.onSurface, 0.2), 1));
        p.setBrush(m_color);
        p.drawEllipse(QRectF(rect()).adjusted(1.5, 1.5, -1.5, -1.5));
    }

private:
    QColor m_color;
};

/// A row with a label and a radio mark at its end, a radio button to the accessibility layer.
/// The mark follows the state it shows, never the click: a click (the mouse, Space, Enter or
/// the accessible Press and Toggle) only asks for a change.
class RadioRow : public QPushButton, public AccessibleChoice
{
public:
    RadioRow(const QString &label, QWidget *leading, QWidget *parent)
        : QPushButton(parent)
        , AccessibleChoice(QAccessible::RadioButton)
    {
        setVariant(this, Variant::linkRow);
        setCursor(Qt::PointingHandCursor);
        setCheckable(true);
        setAccessibleName(label);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        auto *row = new QHBoxLayout(this);
        row->setContentsMargins(16, 10, 16, 10);
        row->setSpacing(12);
        if (leading) {
            leading->setParent(this);
            row->addWidget(leading);
        }
        auto *text = plainLabel(label, this);
        text->setAttribute(Qt::WA_TransparentForMouseEvents);
        setVariant(text, Variant::linkTitle);
        row->addWidget(text, 1);
        m_mark = glyphLabel(icons::radioUnchecked, 22, Variant::accent, this);
        m_mark->setObjectName(QStringLiteral("radioMark"));
        row->addWidget(m_mark);
    }
    void setMarked(bool marked)
    {
        setChecked(marked);
        m_mark->setGlyph(marked ? icons::radioChecked : icons::radioUnchecked);
    }
    bool isChosen() const override { return isChecked(); }
    void choose() override { click(); }
    QSize sizeHint() const override { return layout()->sizeHint(); }
    QSize minimumSizeHint() const override { return layout()->minimumSize(); }

protected:
    void nextCheckState() override {}
    void keyPressEvent(QKeyEvent *event) override
    {
        // Buttons outside a dialog ignore Enter; a radio row takes it as Space.
        if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)
            && !(event->modifiers() & ~Qt::KeypadModifier)) {
            click();
            return;
        }
        QPushButton::keyPressEvent(event);
    }

private:
    GlyphLabel *m_mark;
};

QLabel *cardTitle(const QString &text, QWidget *parent)
{
    auto *label = plainLabel(text, parent);
    label->setContentsMargins(16, 14, 16, 10);
    setVariant(label, Variant::bodyStrong);
    return label;
}

struct AccentChoice
{
    QString label;
    QRgb color;
};

// The theme radio's choice: swaps a white or black accent first, then sets the mode.
void chooseThemeMode(state::Container &container, ThemeMode mode)
{
    auto &accent = container.notifier(accentColorProvider);
    const QRgb current = container.read(accentColorProvider).rgba();
    // The swapped accent goes out before the new mode, so no frame shows white on light or
    // black on dark.
    if (mode == ThemeMode::dark && current == kAccentBlack)
        startDetached(accent.setAccentColor(QColor::fromRgba(kAccentWhite)),
                      errorLead(QStringLiteral("SettingsScreen"), QStringLiteral("saving accent")));
    else if (mode == ThemeMode::light && current == kAccentWhite)
        startDetached(accent.setAccentColor(QColor::fromRgba(kAccentBlack)),
                      errorLead(QStringLiteral("SettingsScreen"), QStringLiteral("saving accent")));
    startDetached(container.notifier(themeProvider).setTheme(mode),
                  errorLead(QStringLiteral("SettingsScreen"), QStringLiteral("saving theme")));
}

QWidget *_buildAccentColorTile(QWidget *screen, const QString &label, QColor color);

QWidget *_buildThemeSelector(QWidget *screen)
{
    auto &container = containerOf(screen);
    const ThemeMode mode = container.read(themeProvider);
    auto *cards = new QWidget(screen);
    auto *layout = new QVBoxLayout(cards);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(16);

    auto *themeCard = settingsCard(cards);
    themeCard->setObjectName(QStringLiteral("themeCard"));
    cardLayout(themeCard)->addWidget(cardTitle(QStringLiteral("Theme Color"), themeCard));
    for (const auto &[label, value] : {std::pair{QStringLiteral("Dark"), ThemeMode::dark},
                                       std::pair{QStringLiteral("Light"), ThemeMode::light}}) {
        cardLayout(themeCard)->addWidget(settingsDivider(themeCard));
        auto *row = new RadioRow(label, nullptr, themeCard);
        row->setObjectName(QStringLiteral("themeRadio_") + label);
        // No radio for the system mode: there, neither is marked.
        row->setMarked(mode == value);
        const ThemeMode chosen = value;
        QObject::connect(row, &QPushButton::clicked, row, [row, chosen] {
            auto &c = containerOf(row);
            if (c.read(themeProvider) == chosen)
                return;
            chooseThemeMode(c, chosen);
        });
        cardLayout(themeCard)->addWidget(row);
    }
    layout->addWidget(themeCard);

    auto *accentCard = settingsCard(cards);
    accentCard->setObjectName(QStringLiteral("accentCard"));
    cardLayout(accentCard)->addWidget(cardTitle(QStringLiteral("Accent Color"), accentCard));
    static const AccentChoice fixed[] = {{QStringLiteral("Purple"), kAccentPurple},
                                         {QStringLiteral("Blue"), kAccentBlue},
                                         {QStringLiteral("Green"), kAccentGreen},
                                         {QStringLiteral("Red"), kAccentRed}};
    for (const auto &choice : fixed) {
        cardLayout(accentCard)->addWidget(settingsDivider(accentCard));
        cardLayout(accentCard)
            ->addWidget(
                _buildAccentColorTile(accentCard, choice.label, QColor::fromRgba(choice.color)));
    }
    cardLayout(accentCard)->addWidget(settingsDivider(accentCard));
    if (mode == ThemeMode::dark)
        cardLayout(accentCard)
            ->addWidget(_buildAccentColorTile(accentCard, QStringLiteral("White"),
                                              QColor::fromRgba(kAccentWhite)));
    else if (mode == ThemeMode::light)
        cardLayout(accentCard)
            ->addWidget(_buildAccentColorTile(accentCard, QStringLiteral("Black"),
                                              QColor::fromRgba(kAccentBlack)));
    layout->addWidget(accentCard);
    return cards;
}

QWidget *_buildAccentColorTile(QWidget *screen, const QString &label, QColor color)
{
    auto *row = new RadioRow(label, new ColorDot(color, nullptr), screen);
    row->setObjectName(QStringLiteral("accentRow_") + label);
    const QRgb argb = color.rgba();
    // Each row watches the colour by itself: exact ARGB equality marks it.
    state::bind(row, containerOf(screen), accentColorProvider,
                [row, argb](const QColor &current) { row->setMarked(current.rgba() == argb); });
    QObject::connect(row, &QPushButton::clicked, row, [row, color] {
        startDetached(containerOf(row).notifier(accentColorProvider).setAccentColor(color),
                      errorLead(QStringLiteral("SettingsScreen"), QStringLiteral("saving accent")));
    });
    return row;
}

} // namespace

QWidget *_buildAppearanceContent(QWidget *screen)
{
    // Rebuilt whole when the mode changes: the accent card's fifth row depends on it.
    auto *holder = new QWidget(screen);
    holder->setObjectName(QStringLiteral("appearanceTab"));
    auto *layout = new QVBoxLayout(holder);
    layout->setContentsMargins(0, 0, 0, 0);
    auto current = std::make_shared<QPointer<QWidget>>();
    auto rebuild = [holder, layout, current](ThemeMode) {
        // The focused radio and the scroll position carry over to the new rows.
        const FocusMemo focus = FocusMemo::take(*current);
        int scrolled = 0;
        if (auto *old = qobject_cast<QScrollArea *>(current->data()))
            scrolled = old->verticalScrollBar()->value();
        // The old rows may hold the radio whose click changed the mode: let it return.
        if (*current) {
            (*current)->hide();
            (*current)->deleteLater();
        }
        auto *column = settingsColumn(QStringLiteral("Appearance"), holder);
        column->layout()->addWidget(_buildThemeSelector(column));
        *current = _buildScrollableContent(column);
        layout->addWidget(*current);
        if (auto *scroll = qobject_cast<QScrollArea *>(current->data()); scroll && scrolled > 0) {
            // Once the new rows are laid out, their range allows the old position.
            QObject::connect(
                scroll->verticalScrollBar(), &QScrollBar::rangeChanged, scroll,
                [scroll, scrolled](int, int max) {
                    scroll->verticalScrollBar()->setValue(std::min(scrolled, max));
                },
                Qt::SingleShotConnection);
        }
        focus.restore(*current);
    };
    state::bind(holder, containerOf(screen), themeProvider, rebuild);
    return holder;
}

} // namespace quillmere
