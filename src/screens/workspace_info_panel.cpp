/*
 * Builds the workspace's top strip and keeps it in step with the controller: an actions row (model
 * chip, Prompts Library, Clear, Copy and the Open LLM menu) above a row of four statistics cards.
 * The buttons forward taps to the controller's slots or to navigation. refresh() reads the current
 * model from the shared container and the totals from the controller, then refits every card and
 * the actions row. Fitting also runs on resize, because both a new text and a new width can change
 * what fits. syncSelectedModel() is the only method that writes back to the container.
 */
#include "screens/workspace_info_panel.h"

#include "models/ai_model_rules.h"
#include "providers/ai_provider.h"
#include "screens/ai_model_selection_screen_state.h"
#include "screens/workspace_controller.h"
#include "screens/workspace_kit.h"
#include "utils/task_errors.h"
#include "widgets/kit/brand_mark.h"
#include "widgets/kit/glyph_label.h"
#include "widgets/kit/painted_icon.h"
#include "widgets/kit/wrapped_label.h"
#include "widgets/scope/current_theme.h"
#include "widgets/shell/routes.h"

#include <QFontInfo>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QProxyStyle>
#include <QPushButton>
#include <QVBoxLayout>
#include <QWidgetAction>

#include <algorithm>

namespace quillmere {

namespace {

/// The size of the Open LLM menu's service icons.
constexpr int kMenuIconSize = 20;
/// "(Est.)" beside "Tokens": fainter than the label it stands in.
constexpr double kEstOpacity = 0.6;

/// Menu icons at kMenuIconSize.
class MenuIconStyle final : public QProxyStyle
{
public:
    // Only the small icon metric, which menu items use for their icons, is changed; every other
    // metric comes from the base style.
    int pixelMetric(PixelMetric metric, const QStyleOption *option,
                    const QWidget *widget) const override
    {
        if (metric == PM_SmallIconSize)
            return kMenuIconSize;
        return QProxyStyle::pixelMetric(metric, option, widget);
    }
};

/// The widest the model chip's text grows before it is cut.
constexpr int kModelChipMaxTextWidth = 360;

/// The smallest type a statistics value takes before it wraps.
constexpr int kSmallestValuePixels = 11;

/// One card of the statistics row. Its value is never cut: where the card is narrow, the icon
/// gives way first, then the value takes smaller type, then it wraps between its words.
class StatsCard final : public QFrame
{
public:
    using QFrame::QFrame;
    QWidget *icon = nullptr;
    QLabel *title = nullptr;
    QLabel *value = nullptr;

    /// Shows the icon only while the value has its whole line at full size beside it and the
    /// title's longest word fits; without it, the title takes smaller type before a word of it
    /// would be cut.
    void fit()
    {
        // Does nothing until buildStatsCard has filled all three pointers and the card has its
        // layout.
        if (!icon || !title || !value || !layout())
            return;
        // Worked through: a contents rect 150 wide with margins of 10 and 10 gives full 130; with
        // the 32-wide icon and a spacing of 6, room is 92, so a value whose hint is 100 hides the
        // icon, and the title may then use all 130.
        const QMargins m = layout()->contentsMargins();
        const int full = contentsRect().width() - m.left() - m.right();
        const int room = full - icon->width() - layout()->spacing();
        // The base size is read once and after polishing, so it is the size the title's styling
        // gives it rather than a default font's.
        if (m_titlePixels == 0) {
            title->ensurePolished();
            m_titlePixels = QFontInfo(title->font()).pixelSize();
        }
        // Each fit first puts the title back at full size, so a card that grew regains its larger
        // type before the checks run.
        setTitlePixels(m_titlePixels);
        const bool withIcon =
            value->sizeHint().width() <= room && title->minimumSizeHint().width() <= room;
        icon->setVisible(withIcon);
        const int titleRoom = withIcon ? room : full;
        // Shrinks one pixel at a time and checks before each step, so the smallest type reached is
        // kSmallestValuePixels; a title already at or below that size is left alone.
        for (int pixels = m_titlePixels;
             title->minimumSizeHint().width() > titleRoom && pixels > kSmallestValuePixels;)
            setTitlePixels(--pixels);
    }

private:
    void setTitlePixels(int pixels)
    {
        // Skipping an unchanged size avoids setting the style sheet again, which would repolish
        // the label on every fit.
        if (m_shownTitlePixels == pixels)
            return;
        m_shownTitlePixels = pixels;
        // At the base size the style sheet is cleared, so the title follows its normal styling;
        // only smaller sizes are forced.
        title->setStyleSheet(
            pixels == m_titlePixels ? QString() : QStringLiteral("font-size: %1px;").arg(pixels));
    }

    // The title's polished pixel size, 0 until the first fit. m_shownTitlePixels is the size last
    // applied; because it starts at 0, the first fit always applies the base size.
    int m_titlePixels = 0;
    int m_shownTitlePixels = 0;

public:
protected:
    // Every width change of the card refits it; refresh() also refits after the values change.
    void resizeEvent(QResizeEvent *event) override
    {
        QFrame::resizeEvent(event);
        fit();
    }
};

} // namespace

WorkspaceInfoPanel::WorkspaceInfoPanel(WorkspaceController *controller, QWidget *parent)
    : QWidget(parent)
    , m_ctl(controller)
{
    setObjectName(QStringLiteral("infoPanel"));
    auto *panel = this;
    auto *col = new QVBoxLayout(panel);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(10);

    auto *actions = new QHBoxLayout;
    m_actions = actions;
    // The chip starts without text; refresh() fills it with the model name.
    m_modelChip = textButton(icons::developerBoard, QString(), Variant::chip, panel);
    m_modelChip->setObjectName(QStringLiteral("modelChip"));
    connect(m_modelChip, &QPushButton::clicked, this, [this] { navigateTo(this, Route::models); });
    actions->addWidget(m_modelChip);
    m_promptsLibrary =
        textButton(icons::libraryBooks, QStringLiteral("Prompts Library"), Variant::chip, panel);
    connect(m_promptsLibrary, &QPushButton::clicked, this,
            [this] { navigateTo(this, Route::prompts); });
    actions->addWidget(m_promptsLibrary);
    actions->addStretch(1);
    m_clear = textButton(icons::clear, QStringLiteral("Clear"), Variant::text, panel);
    // Clear and Copy act directly on the controller; the panel only shows or hides Clear, in
    // refresh().
    connect(m_clear, &QPushButton::clicked, m_ctl, &WorkspaceController::clearContent);
    actions->addWidget(m_clear);
    m_copy = textButton(icons::contentCopy, QStringLiteral("Copy"), Variant::text, panel);
    connect(m_copy, &QPushButton::clicked, m_ctl, &WorkspaceController::copyAll);
    actions->addWidget(m_copy);
    m_openLlm = textButton(icons::flare, QStringLiteral("Open LLM"), Variant::pill, panel);
    setLiteralToolTip(m_openLlm, QStringLiteral("Open LLM"));
    // The menu is a child of the button, so it is deleted along with it.
    m_llmMenu = new QMenu(m_openLlm);
    // Services are added first and in chatServices() order; the theme binding below pairs action i
    // with service i and depends on this order.
    for (const auto &service : chatServices()) {
        auto *a = m_llmMenu->addAction(service.label);
        QFont bold = a->font();
        bold.setBold(true);
        a->setFont(bold);
        a->setData(service.value);
        connect(a, &QAction::triggered, this, [this, value = service.value] {
            // The coroutine is started without being awaited; errorLead labels any failure it
            // reports.
            startDetached(m_ctl->openLlm(value), errorLead(QStringLiteral("ContentPreview"),
                                                           QStringLiteral("opening an LLM")));
        });
    }
    m_llmMenu->addSeparator();
    // The note is a disabled widget action, so it shows under the separator but can't be chosen.
    auto *noteAction = new QWidgetAction(m_llmMenu);
    auto *note = plainLabel(QStringLiteral("Question, Anlysis and File Contents are automatically "
                                           "copied paste it when you open the LLM"));
    note->setWordWrap(true);
    note->setMaximumWidth(260);
    note->setContentsMargins(12, 6, 12, 6);
    setVariant(note, Variant::hint);
    QFont small = note->font();
    small.setItalic(true);
    small.setPointSizeF(small.pointSizeF() * 0.85);
    note->setFont(small);
    noteAction->setDefaultWidget(note);
    noteAction->setEnabled(false);
    m_llmMenu->addAction(noteAction);
    // The services' icons: 20 by 20, in the theme's one ink.
    auto *menuStyle = new MenuIconStyle;
    // Parented to the menu because setStyle does not take ownership of the style.
    menuStyle->setParent(m_llmMenu);
    m_llmMenu->setStyle(menuStyle);
    // Sets the icons again with each theme so they take its ink. The loop stops at the shorter of
    // the two lists, so the separator and note that follow the services are never reached.
    bindTheme(m_openLlm, [this](const AppTheme &t) {
        const QColor ink = brandMarkInk(t);
        const auto actions = m_llmMenu->actions();
        for (int i = 0; i < chatServices().size() && i < actions.size(); ++i) {
            const QString asset = chatServices()[i].iconAsset;
            // Drawn when the menu first shows, not with the window's first frame.
            actions[i]->setIcon(paintedIcon(
                QSize(kMenuIconSize, kMenuIconSize),
                [asset, ink](const QSize &size, qreal ratio, QIcon::Mode mode) {
                    // Disabled icons draw nothing.
                    return mode == QIcon::Disabled ? QPixmap()
                                                   : brandMark(asset, size.width(), ratio, ink);
                }));
        }
    });
    // The menu opens from the pill itself, so a tap lists the services rather than opening one.
    m_openLlm->setMenu(m_llmMenu);
    actions->addWidget(m_openLlm);
    col->addLayout(actions);

    auto *stats = new QHBoxLayout;
    stats->setSpacing(10);
    // Each card gets stretch 1; with their Ignored width policy, the four split the row evenly.
    stats->addWidget(
        buildStatsCard(QStringLiteral("Lines"), icons::formatListNumbered, &m_linesValue), 1);
    stats->addWidget(buildStatsCard(QStringLiteral("Chars"), icons::textFields, &m_charsValue), 1);
    stats->addWidget(buildStatsCard(QStringLiteral("Tokens"), icons::dataObject, &m_tokensValue),
                     1);
    stats->addWidget(buildStatsCard(QStringLiteral("Size"), icons::storage, &m_sizeValue), 1);
    col->addLayout(stats);
}

QWidget *WorkspaceInfoPanel::buildStatsCard(const QString &label, char16_t g, QLabel **value)
{
    auto *card = new StatsCard(this);
    card->setObjectName(QStringLiteral("statsCard"));
    // The four cards share the row's width equally, whatever their texts.
    card->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    setVariant(card, Variant::field);
    card->setAccessibleName(label);
    auto *row = new QHBoxLayout(card);
    row->setContentsMargins(10, 8, 10, 8);
    // The icon's fixed width of 32 is what StatsCard::fit() subtracts when it works out the room.
    auto *icon = new GlyphLabel(g, 18, card);
    icon->setFixedSize(32, 32);
    setVariant(icon, Variant::pill); // the theme's primary on its tint
    row->addWidget(icon);
    card->icon = icon;
    auto *col = new QVBoxLayout;
    col->setSpacing(2);
    auto *title = plainLabel(QString(), card);
    title->setObjectName(QStringLiteral("statsTitle"));
    // A zero minimum and an Ignored width let the title narrow below its text; fit() then shrinks
    // its type instead.
    title->setMinimumWidth(0);
    title->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    // A narrow card puts "(Est.)" below "Tokens" rather than cut either.
    title->setWordWrap(true);
    card->title = title;
    setVariant(title, Variant::muted);
    // Only the Tokens card uses rich text; the other titles stay plain.
    if (label == QLatin1String("Tokens")) {
        title->setTextFormat(Qt::RichText);
        // Rich text ignores opacity: the fainter "(Est.)" gets it in its colour.
        bindTheme(title, [title](const AppTheme &t) {
            // The colour passes through withOpacity twice, first with the theme's muted opacity
            // and then with kEstOpacity.
            const QColor faint =
                withOpacity(withOpacity(t.colorScheme.onSurface, t.opacity.muted), kEstOpacity);
            title->setText(QStringLiteral("Tokens <small style=\"color:%1\">(Est.)</small>")
                               .arg(cssColor(faint)));
        });
        // The accessible name stays plain, free of the markup.
        title->setAccessibleName(QStringLiteral("Tokens (Est.)"));
    } else {
        title->setText(label);
        title->setAccessibleName(label);
    }
    // Shows "0" until the first refresh(); setIfChanged keeps its accessible description equal to
    // its text.
    auto *v = new WrappedLabel(QStringLiteral("0"), card);
    v->setObjectName(QStringLiteral("statsValue"));
    v->setAccessibleDescription(v->text());
    setVariant(v, Variant::bodyStrong);
    // The same bound that fit() uses as the title's smallest size.
    v->setSmallestPixelSize(kSmallestValuePixels);
    v->setAccessibleName(label);
    card->value = v;
    col->addWidget(title);
    col->addWidget(v);
    row->addLayout(col, 1);
    *value = v;
    return card;
}

QStringList WorkspaceInfoPanel::statisticsValues() const
{
    // Same order as the cards in the row.
    return {m_linesValue->text(), m_charsValue->text(), m_tokensValue->text(), m_sizeValue->text()};
}

void WorkspaceInfoPanel::refresh()
{
    state::Container &container = m_ctl->container();
    // When chipModel yields no model, the chip shows an empty name.
    const auto model =
        chipModel(container.read(currentModelProvider), container.read(aiModelsProvider));
    const QString modelName = model ? model->name : QString();
    const QString chipName = oneLineName(modelName);
    // The accessible name holds the last full name, so eliding and relayout happen only when the
    // name changes.
    if (m_modelChip->accessibleName() != chipName) {
        // A long name is cut, so the info panel keeps its width; the tooltip has it whole. A
        // narrow row cuts it further.
        m_modelChip->ensurePolished();
        const QString shown =
            elidedLine(m_modelChip->fontMetrics(), chipName, kModelChipMaxTextWidth);
        setLiteralText(m_modelChip, shown);
        m_modelChip->setAccessibleName(chipName);
        // The tooltip carries the full name only when the shown text was cut.
        setLiteralToolTip(m_modelChip, shown == chipName ? QString() : modelName);
        m_modelChip->updateGeometry();
    }
    // Clear's visibility is set before fitActions(), which leaves hidden buttons out of the width
    // it needs.
    m_clear->setVisible(m_ctl->clearShown());
    const StatsTotals totals = m_ctl->statistics();
    setIfChanged(m_linesValue, QString::number(totals.lines));
    setIfChanged(m_charsValue, QString::number(totals.characters));
    setIfChanged(m_tokensValue, tokenRangeText(totals.tokens));
    setIfChanged(m_sizeValue, FileStats::formatSize(totals.bytes));
    // New values can change whether an icon fits, so every card is refitted.
    for (QFrame *card : findChildren<QFrame *>(QStringLiteral("statsCard")))
        static_cast<StatsCard *>(card)->fit();
    fitActions();
}

void WorkspaceInfoPanel::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    fitActions();
}

void WorkspaceInfoPanel::fitActions()
{
    const QList<QPushButton *> buttons{m_modelChip, m_promptsLibrary, m_clear, m_copy, m_openLlm};
    // Starting at minus one spacing counts n-1 gaps for n visible buttons.
    int wanted = -m_actions->spacing();
    for (QPushButton *b : buttons) {
        if (!b->isHidden())
            wanted += b->sizeHint().width() + m_actions->spacing();
    }
    // The row is as wide as the panel.
    int deficit = wanted - width();
    // The deficit comes from the chip first, then from Prompts Library, each down to its minimum
    // hint. Example: hints 150 and 130, minimums 60 and 40, deficit 120: the chip gives 90 and
    // gets a maximum of 60, then Prompts Library gives the remaining 30 and gets a maximum of 100.
    for (QPushButton *b : {m_modelChip, m_promptsLibrary}) {
        const int hint = b->sizeHint().width();
        const int cut = std::clamp(deficit, 0, hint - b->minimumSizeHint().width());
        deficit -= cut;
        // When the row fits, the maximum goes back to the full hint; it is set only when it
        // differs.
        if (b->maximumWidth() != hint - cut)
            b->setMaximumWidth(hint - cut);
    }
}

void WorkspaceInfoPanel::syncSelectedModel()
{
    state::Container &container = m_ctl->container();
    // The container is written only when panelSyncTarget returns a target.
    if (const auto target = panelSyncTarget(container.read(currentModelProvider),
                                            container.read(selectedModelProvider),
                                            container.read(aiModelsProvider)))
        container.set(selectedModelProvider, target);
}

} // namespace quillmere
