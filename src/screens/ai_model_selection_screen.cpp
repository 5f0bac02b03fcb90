/*
 * Builds the model selection screen: a top bar and a scrolling list of model rows grouped by
 * brand, plus dialogs to edit and delete custom models. The view listens to the model list, the
 * selected and current models and every brand's API key, and rebuilds on a zero-delay timer. Only
 * a change to the model list recreates rows; other changes re-mark them in place. Tapping a row
 * warns when the brand has no key, then selects the model, passes its code to the AI provider and
 * returns to the workspace. fitCode recomputes the code column's width on each resize.
 */
#include "screens/ai_model_selection_screen.h"

#include "models/ai_model_rules.h"
#include "providers/ai_provider.h"
#include "providers/custom_model_provider.h"
#include "screens/ai_model_selection_screen_state.h"
#include "utils/task_errors.h"
#include "widgets/kit/brand_mark.h"
#include "widgets/kit/flow_layout.h"
#include "widgets/kit/focus_memo.h"
#include "widgets/kit/icon_button.h"
#include "widgets/kit/icon_font.h"
#include "widgets/kit/message_bar.h"
#include "widgets/kit/modal_dialog.h"
#include "widgets/kit/plain_text_box.h"
#include "widgets/kit/style_kit.h"
#include "widgets/kit/wrapped_label.h"
#include "widgets/scope/current_theme.h"
#include "widgets/scope/provider_scope.h"
#include "widgets/shell/app_shell.h"
#include "widgets/shell/routes.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace quillmere {

namespace {
// fitCode subtracts these same margins and spacings from the row's width, so its arithmetic
// follows any change made here.
constexpr int kRowMargin = 14;
constexpr int kRowSpacing = 12;
constexpr int kCodeRowSpacing = 6;

/// The brand's mark, tinted white in the dark theme and black in the light one.
class BrandIcon : public QWidget
{
public:
    BrandIcon(const QString &asset, int size, bool tinted, QWidget *parent)
        : QWidget(parent)
        , m_asset(asset)
        , m_tinted(tinted)
    {
        setFixedSize(size, size);
        // Only a tinted mark depends on the theme, so only a tinted mark repaints when the theme
        // changes.
        if (tinted)
            bindTheme(this, [this](const AppTheme &) { update(); });
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        // The ink is read on each paint. An untinted mark passes no ink.
        const auto ink =
            m_tinted ? std::optional<QColor>(brandMarkInk(*currentTheme(this))) : std::nullopt;
        QPainter(this).drawPixmap(0, 0, brandMark(m_asset, width(), devicePixelRatioF(), ink));
    }

private:
    QString m_asset;
    bool m_tinted;
};

/// A row's model code: one line, cut with an ellipsis when the row is narrow; the whole text is
/// its tooltip then, and always its name for the accessibility layer.
class RowText : public PlainLabel
{
public:
    RowText(const QString &text, Variant variant, QWidget *parent)
        : PlainLabel(parent)
        , m_full(text)
        , m_line(oneLineName(text))
    {
        setVariant(this, variant);
        // The one-line form is the accessible name whether or not the shown text is cut.
        setAccessibleName(m_line);
        // The first text is capped at 400 characters; resizeEvent replaces it with the elided line
        // once the label has a width.
        setText(m_line.left(kMeasured));
    }
    QSize sizeHint() const override
    {
        ensurePolished();
        // Longer texts are cut at any width the window allows: measuring them whole buys nothing.
        return measured(m_line.left(kMeasured));
    }
    QSize minimumSizeHint() const override
    {
        // Its first character and the ellipsis: at the narrowest, the row's buttons and the
        // model's name come first.
        const QSize least = measured(m_line.left(kLeast) + QChar(0x2026));
        // boundedTo keeps the minimum no larger than the preferred size. For example, a
        // one-character code with an ellipsis would otherwise be wider than the whole text.
        return least.boundedTo(sizeHint());
    }

protected:
    void resizeEvent(QResizeEvent *event) override
    {
        PlainLabel::resizeEvent(event);
        // The one-line form is elided to the content width; the full text, which may span several
        // lines, serves only as the tooltip.
        const QString shown = elidedLine(fontMetrics(), m_line, contentsRect().width());
        setText(shown);
        // When the whole line fits, both the tooltip and the accessible description are cleared,
        // so a row that widens loses them.
        if (shown == m_line) {
            setToolTip(QString());
            setAccessibleDescription(QString());
        } else {
            setLiteralToolTip(this, m_full);
        }
    }

private:
    QSize measured(const QString &text) const
    {
        ensurePolished();
        const QMargins m = contentsMargins();
        return {fontMetrics().horizontalAdvance(text) + m.left() + m.right() + 1,
                fontMetrics().height() + m.top() + m.bottom()};
    }

    // At most 400 characters are measured for the preferred width, and one character is kept
    // before the ellipsis at the minimum.
    static constexpr qsizetype kMeasured = 400;
    static constexpr qsizetype kLeast = 1;
    QString m_full;
    QString m_line;
};

/// The right-pane content: rows are made again only when the list of models changes; a new
/// selection re-marks the rows in place, so focus and scroll position stay.
class AIModelSelectionView : public QWidget
{
public:
    explicit AIModelSelectionView(QWidget *parent)
        : QWidget(parent)
    {
        setObjectName(QStringLiteral("AIModelSelectionScreen"));
        auto *outer = new QVBoxLayout(this);
        outer->setContentsMargins(0, 0, 0, 0);
        outer->setSpacing(0);

        // The theme's top bar: its background, the back arrow and the title centred.
        auto *bar = new QWidget(this);
        bar->setObjectName(QStringLiteral("topBar"));
        setVariant(bar, Variant::topBar);
        auto *barRow = new QHBoxLayout(bar);
        barRow->setContentsMargins(16, 12, 16, 12);
        barRow->setSpacing(8);
        auto *back = new IconButton(icons::arrowBack, QStringLiteral("Back"), bar);
        back->setObjectName(QStringLiteral("backButton"));
        // The back arrow always returns to the workspace route, whatever screen came before.
        connect(back, &QToolButton::clicked, this, [this] { navigateTo(this, Route::workspace); });
        barRow->addWidget(back);
        auto *title = styledLabel(QStringLiteral("Select AI Model"), Variant::topBarTitle, bar);
        title->setObjectName(QStringLiteral("topBarTitle"));
        title->setAlignment(Qt::AlignCenter);
        barRow->addWidget(title, 1);
        // As wide as the back arrow, so that the title sits in the middle of the bar.
        barRow->addSpacing(back->width());
        outer->addWidget(bar);

        auto *scroll = new QScrollArea(this);
        scroll->setObjectName(QStringLiteral("modelScroll"));
        // A pane is no Tab stop of its own: Tab goes to its rows.
        scroll->setFocusPolicy(Qt::NoFocus);
        scroll->setWidgetResizable(true);
        // Codes give way first, then names and descriptions wrap; below the width of a row's
        // buttons and context size, the page scrolls sideways rather than hiding them.
        scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
        scroll->setFrameShape(QFrame::NoFrame);
        setVariant(scroll, Variant::plain);
        auto *page = new QWidget(scroll);
        page->setObjectName(QStringLiteral("modelPage"));
        scroll->viewport()->setAutoFillBackground(false);
        auto *col = new QVBoxLayout(page);
        col->setContentsMargins(24, 8, 24, 24);
        col->setSpacing(4);
        // A narrow pane wraps the heading and the line rather than scroll sideways.
        auto *heading = new WrappedLabel(QStringLiteral("Choose A Model"), page);
        setVariant(heading, Variant::titleStrong);
        col->addWidget(heading);
        auto *line =
            new WrappedLabel(QStringLiteral("Select a model for generating AI responses"), page);
        setVariant(line, Variant::hint);
        col->addWidget(line);
        col->addSpacing(12);
        m_sections = new QWidget(page);
        m_sectionsLayout = new QVBoxLayout(m_sections);
        m_sectionsLayout->setContentsMargins(0, 0, 0, 0);
        m_sectionsLayout->setSpacing(6);
        col->addWidget(m_sections);
        col->addStretch(1);
        scroll->setWidget(page);
        outer->addWidget(scroll, 1);

        // A change to the model list sets m_modelsChanged so the next build recreates rows.
        // Selection, current-model and key changes only schedule a build that re-marks rows,
        // refocuses and re-syncs.
        auto &c = containerOf(this);
        const auto later = [this](const auto &, const auto &) { scheduleBuild(); };
        state::listenWhile(this, c, aiModelsProvider, [this](const auto &, const auto &) {
            m_modelsChanged = true;
            scheduleBuild();
        });
        state::listenWhile(this, c, selectedModelProvider, later);
        state::listenWhile(this, c, currentModelProvider, later);
        // There is one listener for each brand's key provider. A key change triggers a build but
        // does not recreate rows.
        for (const auto &info : aiBrands())
            state::listenWhile(this, c, apiKeyProviderOf(info.brand), later);
        // The first build runs at once and always creates rows, so the page is filled before it is
        // first shown.
        m_modelsChanged = true;
        build();
    }

private:
    // A change may come from a handler of a row that the build replaces: build once the handler
    // has returned, and once for a burst of changes.
    void scheduleBuild()
    {
        // A pending build reads the latest state when it runs, so further changes before the timer
        // fires need no second build.
        if (m_buildScheduled)
            return;
        m_buildScheduled = true;
        // The timer is tied to this view as its context, so a view destroyed first never runs the
        // build.
        QTimer::singleShot(0, this, [this] { build(); });
    }

    void build()
    {
        // The flag is cleared first, so a change raised during this build schedules another one.
        m_buildScheduled = false;
        auto &c = containerOf(this);
        // Once the pane has moved on, this screen is on its way out: a late build would sync
        // the selection against a current code that is about to change.
        if (c.read(currentContentProvider) != AIModelSelectionScreen::create())
            return;
        const auto models = c.read(aiModelsProvider);
        const auto selected = c.read(selectedModelProvider);
        const QString current = c.read(currentModelProvider);

        // exchange reads and clears the flag in one step. For example, a model-list change
        // followed by a selection change in the same burst still recreates rows once.
        if (std::exchange(m_modelsChanged, false))
            buildRows(models, selected);
        else
            markRows(selected);
        // The focus target is recomputed on every build, so it follows a new selection.
        setFirstFocus(this, firstRow(selected, current));

        state::Container *container = &c;
        // These writes run after the frame, not during the build. The selection write may reach
        // this view's own listener and schedule one more build, which then only re-marks rows.
        container->afterFrame([container] { container->set(isGeneratingProvider, false); });
        // screenSyncTarget works from the current code, the selection and the list. With no
        // target, the selection is left as it is.
        if (auto target = screenSyncTarget(current, selected, models)) {
            container->afterFrame(
                [container, target] { container->set(selectedModelProvider, target); });
        }
    }

    /// The keyboard starts on the selected model's row, else on the row of the model in use.
    AIModelRow *firstRow(const AIModelPtr &selected, const QString &current) const
    {
        // The first row holding the selected record by identity wins at once. Failing that, the
        // first row whose code equals the current code is used, then the first row, or null when
        // there are none.
        const auto rows = m_sections->findChildren<AIModelRow *>();
        AIModelRow *inUse = nullptr;
        for (AIModelRow *row : rows) {
            if (row->model().get() == selected.get())
                return row;
            if (!inUse && row->model()->modelCode == current)
                inUse = row;
        }
        return inUse ? inUse : rows.value(0);
    }

    void markRows(const AIModelPtr &selected)
    {
        // Rows are matched by pointer identity, as in buildRows, so only the selected record's own
        // row is marked.
        for (AIModelRow *row : m_sections->findChildren<AIModelRow *>())
            row->setSelected(selected.get() == row->model().get());
    }

    void buildRows(const QList<AIModelPtr> &models, const AIModelPtr &selected)
    {
        // The focused row (or its edit or delete button) has a replacement after an edit.
        const FocusMemo focus = FocusMemo::take(m_sections);
        // Headers and rows alike are taken out until the layout is empty. Each is hidden at once
        // and deleted later, never from inside an event it is handling.
        while (auto *item = m_sectionsLayout->takeAt(0)) {
            if (auto *w = item->widget()) {
                w->hide();
                w->deleteLater();
            }
            delete item;
        }

        // Brands follow the order of their first model. For example, models A(x), B(y), C(x) give
        // sections x then y, with A and C under x.
        QList<AIBrand> order;
        for (const auto &m : models) {
            if (!order.contains(m->brand))
                order.append(m->brand);
        }
        for (AIBrand brand : order) {
            const auto &info = brandInfo(brand);
            auto *header = new QWidget(m_sections);
            auto *headerRow = new QHBoxLayout(header);
            headerRow->setContentsMargins(0, 12, 0, 4);
            headerRow->setSpacing(8);
            headerRow->addWidget(new BrandIcon(info.iconAsset, 16, true, header));
            auto *name = styledLabel(info.label, Variant::bodyStrong, header);
            name->setObjectName(QStringLiteral("sectionLabel"));
            headerRow->addWidget(name);
            headerRow->addStretch(1);
            m_sectionsLayout->addWidget(header);
            // Shown now, not with the next layout: the focus can only go back to a shown row.
            header->show();
            for (const auto &m : models) {
                if (m->brand != brand)
                    continue;
                // Identity, never field values: an equal record elsewhere highlights nothing.
                auto *row = new AIModelRow(m, selected.get() == m.get(), m_sections);
                // Each handler captures the model pointer, so it acts on the record its row was
                // built for.
                connect(row, &AIModelRow::tapped, this, [this, m] { tap(m); });
                connect(row, &AIModelRow::editRequested, this,
                        [this, m] { showEditCustomModelDialog(this, m); });
                connect(row, &AIModelRow::deleteRequested, this,
                        [this, m] { showDeleteCustomModelDialog(this, m); });
                m_sectionsLayout->addWidget(row);
                row->show();
            }
        }
        // FocusMemo was taken before the old rows were removed and is applied only once every new
        // row is shown.
        focus.restore(m_sections);
    }

    void tap(const AIModelPtr &model)
    {
        auto &c = containerOf(this);
        const auto &info = brandInfo(model->brand);
        // A missing key shows an error bar with a SETTINGS action, but the tap still goes on to
        // select the model and leave for the workspace.
        if (auto message = missingKeyMessage(model->brand, c.read(apiKeyProviderOf(info.brand)))) {
            // The bar outlives this screen: its action goes through the scope's root.
            QPointer<QWidget> root = scopeRoot(this);
            showMessageBar(this, MessageBarOptions{
                                     *message,
                                     currentTheme(this)->colorScheme.error,
                                     5000,
                                     MessageBarAction{QStringLiteral("SETTINGS"),
                                                      [root] {
                                                          // The QPointer becomes null if the root is destroyed
                                                          // first, and then the action does nothing.
                                                          if (root)
                                                              navigateTo(root, Route::settings);
                                                      }},
                                     std::nullopt,
                                 });
        }
        // The selection is set before navigating, so the build this write schedules finds the pane
        // moved on and returns early.
        c.set(selectedModelProvider, model);
        c.read(aiProvider)->updateModel(model->modelCode);
        navigateTo(this, Route::workspace);
    }

    QWidget *m_sections = nullptr;
    QVBoxLayout *m_sectionsLayout = nullptr;
    bool m_buildScheduled = false;
    // Starts false; the constructor sets it before the first build.
    bool m_modelsChanged = false;
};

/// Moves the card's title into a row: `leading` before it, `trailing` (if any) after it.
void headingRow(DialogCard *card, QWidget *leading, QWidget *trailing)
{
    // When the card has no label named dialogTitle, the function returns without moving anything.
    auto *title = card->findChild<QLabel *>(QStringLiteral("dialogTitle"));
    if (!title)
        return;
    auto *heading = new QWidget(card);
    auto *row = new QHBoxLayout(heading);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);
    // Precondition: the card's layout is a QVBoxLayout, since this cast is unchecked.
    auto *outer = static_cast<QVBoxLayout *>(card->layout());
    // The title's index is read before reparenting, because reparenting removes the title from the
    // card's layout. The heading row is then inserted at that same index.
    const int at = outer->indexOf(title);
    leading->setParent(heading);
    row->addWidget(leading, 0, Qt::AlignVCenter);
    title->setParent(heading);
    row->addWidget(title, 1);
    if (trailing) {
        trailing->setParent(heading);
        row->addWidget(trailing, 0, Qt::AlignVCenter);
    }
    outer->insertWidget(at, heading);
}

/// A labelled field of the edit dialog with its message line below.
struct EditField
{
    QWidget *input = nullptr;
    QLabel *error = nullptr;

    QString text() const
    {
        // A QLineEdit gives its text directly. Any other input is treated as a QPlainTextEdit,
        // because addField makes only these two kinds.
        if (auto *line = qobject_cast<QLineEdit *>(input))
            return line->text();
        return documentText(static_cast<QPlainTextEdit *>(input)->document());
    }
    void showError(const QString &message) const
    {
        error->setText(message);
        // An empty message hides the line, so a field that now passes clears its earlier error.
        error->setVisible(!message.isEmpty());
    }
};

EditField addField(QWidget *card, QVBoxLayout *layout, const QString &title, const QString &value,
                   bool twoLines)
{
    EditField field;
    layout->addWidget(styledLabel(title, Variant::formLabel, card));
    layout->addSpacing(4);
    if (twoLines) {
        auto *edit = new QPlainTextEdit(value, card);
        // Tab moves to the next field instead of typing a tab, and Shift+Enter types a line feed.
        edit->setTabChangesFocus(true);
        typeLineFeedOnShiftEnter(edit);
        setVariant(edit, Variant::formField);
        // Two lines of the look's font, with the border and padding of the look.
        edit->ensurePolished();
        const int line = edit->fontMetrics().lineSpacing();
        const QMargins chrome = edit->contentsMargins();
        // For example, with 16 px line spacing, a document margin of 4 and 1 px borders, the
        // height is 32 + 8 + 2 = 42 px.
        edit->setFixedHeight(line * 2 + static_cast<int>(edit->document()->documentMargin() * 2)
                             + chrome.top() + chrome.bottom());
        field.input = edit;
    } else {
        field.input = new QLineEdit(value, card);
        setVariant(field.input, Variant::formField);
    }
    field.input->setAccessibleName(title);
    layout->addWidget(field.input);
    field.error = styledLabel(QString(), Variant::errorText, card);
    // The error line is named after the field, for example "Model Name error".
    field.error->setObjectName(title + QStringLiteral(" error"));
    field.error->hide();
    layout->addWidget(field.error);
    layout->addSpacing(8);
    return field;
}
} // namespace

ContentScreenPtr AIModelSelectionScreen::create()
{
    // There is one static instance per process, so every create() returns the same pointer, and
    // the view's build guard depends on this.
    static const ContentScreenPtr instance = std::make_shared<const AIModelSelectionScreen>();
    return instance;
}

QWidget *AIModelSelectionScreen::build(QWidget *parent) const
{
    // Each call makes a new view; the screen object holds no widget state.
    return new AIModelSelectionView(parent);
}

std::optional<QString> missingKeyMessage(AIBrand brand, const std::optional<QString> &key)
{
    // Only an absent key gives a message. For a brand labelled X it reads "No API key for X.
    // Please add your API key in settings."
    if (key)
        return std::nullopt;
    return QStringLiteral("No API key for ") + brandInfo(brand).label
           + QStringLiteral(". Please add your API key in settings.");
}

AIModelRow::AIModelRow(AIModelPtr model, bool selected, QWidget *parent)
    : QFrame(parent)
    , AccessibleChoice(QAccessible::ListItem)
    , m_model(std::move(model))
    , m_selected(selected)
{
    setObjectName(QStringLiteral("modelRow"));
    // StrongFocus lets both Tab and clicks focus the row, so Space and Enter can then tap it.
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    // The accessible name is the one-line form of the name, while the description keeps its raw
    // text.
    setAccessibleName(oneLineName(m_model->name));
    setAccessibleDescription(m_model->description);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(kRowMargin, 10, kRowMargin, 10);
    row->setSpacing(kRowSpacing);

    // Name and description show whole, wrapping; the badge follows the name, below it when the
    // line is full.
    auto *left = new QVBoxLayout;
    left->setSpacing(4);
    // A spacing of 8, which fitCode adds between the name and the badge.
    auto *titleRow = new FlowLayout(nullptr, 8);
    m_name = new WrappedLabel(oneLineName(m_model->name), this);
    setVariant(m_name, Variant::bodyStrong);
    m_name->setObjectName(QStringLiteral("modelName"));
    titleRow->addWidget(m_name);
    if (m_model->badge) {
        m_badge = styledLabel(*m_model->badge, Variant::badge, this);
        m_badge->setObjectName(QStringLiteral("modelBadge"));
        titleRow->addWidget(m_badge);
    }
    left->addLayout(titleRow);
    m_description = new WrappedLabel(oneLineName(m_model->description), this);
    setVariant(m_description, Variant::muted);
    m_description->setObjectName(QStringLiteral("modelDescription"));
    // The accessible name is the full description, while the label shows its one-line form.
    m_description->setAccessibleName(m_model->description);
    // The column takes what the code leaves (see fitCode), not the description's one line.
    QSizePolicy wrapping(QSizePolicy::Ignored, QSizePolicy::Preferred);
    wrapping.setHeightForWidth(true);
    m_description->setSizePolicy(wrapping);
    left->addWidget(m_description);
    row->addLayout(left, 1);

    auto *right = new QVBoxLayout;
    right->setSpacing(4);
    auto *codeRow = new QHBoxLayout;
    codeRow->setSpacing(kCodeRowSpacing);
    codeRow->addStretch(1);
    // Only models with an id get edit and delete buttons; both dialogs also refuse to act on a
    // model without an id.
    if (m_model->id) {
        auto *edit = new IconButton(icons::edit, QStringLiteral("Edit model"), this);
        edit->setObjectName(QStringLiteral("editModel"));
        connect(edit, &QToolButton::clicked, this, &AIModelRow::editRequested);
        codeRow->addWidget(edit);
        auto *remove = new IconButton(icons::deleteIcon, QStringLiteral("Delete model"), this);
        remove->setObjectName(QStringLiteral("deleteModel"));
        setVariant(remove, Variant::iconError);
        connect(remove, &QToolButton::clicked, this, &AIModelRow::deleteRequested);
        // The icon is re-coloured on each theme change so it follows the theme's error colour.
        bindTheme(remove, [remove](const AppTheme &theme) {
            remove->setIcon(glyphIcon(icons::deleteIcon, theme.colorScheme.error, 18));
        });
        codeRow->addWidget(remove);
        // Kept so that fitCode can subtract their widths.
        m_buttons = {edit, remove};
    }
    // A code of any length from the store stays on the row, cut when it must.
    m_code = new RowText(m_model->modelCode, Variant::hint, this);
    m_code->setObjectName(QStringLiteral("modelCode"));
    codeRow->addWidget(m_code);
    right->addLayout(codeRow);
    auto *context = styledLabel(contextSizeText(m_model->contextWindow), Variant::hint, this);
    context->setObjectName(QStringLiteral("contextSize"));
    context->setAlignment(Qt::AlignRight);
    right->addWidget(context);
    row->addLayout(right);
}

void AIModelRow::resizeEvent(QResizeEvent *event)
{
    QFrame::resizeEvent(event);
    // The code's budget depends on the row's width, so it is refitted on every resize.
    fitCode();
}

void AIModelRow::fitCode()
{
    // The code gives way first: it takes what the name (with its badge) leaves of the row on
    // one line, and the description on one line or half the row; below its own width it is cut.
    int available = contentsRect().width() - 2 * kRowMargin - kRowSpacing;
    for (const QWidget *button : std::as_const(m_buttons))
        available -= button->sizeHint().width() + kCodeRowSpacing;
    int title = m_name->sizeHint().width();
    if (m_badge)
        title += 8 + m_badge->sizeHint().width();
    const int codeLeast = m_code->minimumSizeHint().width();
    // For example, a 600 px row with two 28 px buttons leaves 600 - 40 - 68 = 492. With a 200 px
    // name, a 20 px code minimum and a 500 px description, texts = max(200, 246, 0) = 246 and the
    // budget is 246.
    const int texts = std::max({std::min(title, available - codeLeast),
                                std::min(m_description->sizeHint().width(), available / 2),
                                m_badge ? m_badge->sizeHint().width() : 0});
    const int budget = std::max(available - texts, codeLeast);
    if (m_code->maximumWidth() != budget)
        m_code->setMaximumWidth(budget);
}

void AIModelRow::setSelected(bool selected)
{
    // Nothing is announced without a change, so re-marking every row on a build announces only
    // rows whose mark flipped.
    if (m_selected == selected)
        return;
    m_selected = selected;
    announceChosen(this);
    update();
}

void AIModelRow::paintEvent(QPaintEvent *)
{
    const auto theme = currentTheme(this);
    const QColor primary = theme->colorScheme.primary;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The half-pixel inset keeps the antialiased border inside the widget.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    // A selected row gets a tinted fill and a full-primary border. A hovered row that is not
    // selected gets a faint fill. Focus alone thickens the lighter border to 1.5 px.
    QColor fill = m_selected ? withOpacity(primary, theme->opacity.selected) : Qt::transparent;
    if (underMouse() && !m_selected)
        fill = withOpacity(primary, theme->opacity.faint);
    p.setBrush(fill);
    p.setPen(QPen(m_selected ? primary : withOpacity(primary, theme->opacity.selected),
                  hasFocus() || m_selected ? 1.5 : 1.0));
    p.drawRoundedRect(box, 8, 8);
}

void AIModelRow::mouseReleaseEvent(QMouseEvent *event)
{
    QFrame::mouseReleaseEvent(event);
    // Only a left-button release inside the row counts, so moving off the row before releasing
    // cancels the tap.
    if (rect().contains(event->position().toPoint()) && event->button() == Qt::LeftButton)
        emit tapped();
}

void AIModelRow::keyPressEvent(QKeyEvent *event)
{
    // Space, Return and Enter tap the row; other keys go to QFrame.
    if (event->key() == Qt::Key_Space || event->key() == Qt::Key_Return
        || event->key() == Qt::Key_Enter) {
        emit tapped();
        return;
    }
    QFrame::keyPressEvent(event);
}

void showDeleteCustomModelDialog(QWidget *context, AIModelPtr model)
{
    const QColor error = currentTheme(context)->colorScheme.error;
    auto *card = new DialogCard(context, QStringLiteral("Delete Custom Model"), error, true);
    card->setObjectName(QStringLiteral("deleteModelDialog"));
    auto *warning = plainLabel(QString(), card);
    warning->setObjectName(QStringLiteral("warningIcon"));
    warning->setPixmap(glyphIcon(icons::warning, error, 28).pixmap(28, 28));
    headingRow(card, warning, nullptr);
    auto *text = styledLabel(QStringLiteral("Are you sure you want to delete \"") + model->name
                                 + QStringLiteral("\"? This action cannot be undone."),
                             Variant::body, card);
    text->setWordWrap(true);
    card->body()->addWidget(text);
    card->addButton(QStringLiteral("Cancel"), std::nullopt);
    auto *remove = card->addButton(QStringLiteral("Delete"), std::nullopt, Variant::errorText);
    state::Container *container = &containerOf(context);
    // Unlike Save in the edit dialog, the card's own connections to this button are kept. Without
    // an id, the click starts no deletion.
    QObject::connect(remove, &QPushButton::clicked, card, [container, model] {
        if (!model->id)
            return;
        // The deletion runs detached: its errors are reported with this lead, not shown in the
        // dialog.
        startDetached(
            container->notifier(customModelsProvider).deleteModel(*model->id),
            errorLead(QStringLiteral("AIModelSelectionScreen"), QStringLiteral("deleting model")));
    });
    setDialogMaxWidth(card, 400, true);
    new ModalDialog(context, card);
}

void showEditCustomModelDialog(QWidget *context, AIModelPtr model)
{
    auto *card = new DialogCard(context, QStringLiteral("Edit Custom Gemini Model"));
    card->setObjectName(QStringLiteral("editModelDialog"));
    // The heading: the Gemini mark before the title, a close button after it.
    auto *mark = new BrandIcon(QStringLiteral("images/icons/gemini-color.svg"), 24, false, card);
    mark->setObjectName(QStringLiteral("geminiMark"));
    auto *close = new IconButton(icons::close, QStringLiteral("Close"), card);
    close->setObjectName(QStringLiteral("closeDialog"));
    headingRow(card, mark, close);
    // done(std::nullopt) ends the dialog with no result. When the card is not inside a
    // ModalDialog, the click does nothing.
    QObject::connect(close, &QToolButton::clicked, card, [card] {
        if (auto *dialog = qobject_cast<ModalDialog *>(card->parentWidget()))
            dialog->done(std::nullopt);
    });
    auto *form = card->body();
    const EditField name = addField(card, form, QStringLiteral("Model Name"), model->name, false);
    const EditField description =
        addField(card, form, QStringLiteral("Description"), model->description, true);
    const EditField code =
        addField(card, form, QStringLiteral("Model Code"), model->modelCode, false);
    const EditField window = addField(card, form, QStringLiteral("Context Window"),
                                      QString::number(model->contextWindow), false);
    // Digits-only is only a hint to input methods; checkModelEdit still checks the typed text.
    static_cast<QLineEdit *>(window.input)->setInputMethodHints(Qt::ImhDigitsOnly);

    card->addButton(QStringLiteral("Cancel"), std::nullopt);
    auto *save = card->addButton(QStringLiteral("Save Changes"), std::nullopt, Variant::filled);
    // Saving closes the dialog only once every field passes.
    QObject::disconnect(save, &QPushButton::clicked, card, nullptr);
    state::Container *container = &containerOf(context);
    // The field handles are copied into the handler. Their widgets are children of the card, which
    // is the connection's context.
    QObject::connect(save, &QPushButton::clicked, card,
                     [card, container, model, name, description, code, window] {
                         const ModelEditFields fields{name.text(), description.text(), code.text(),
                                                      window.text()};
                         const ModelEditErrors errors = checkModelEdit(fields);
                         // All four errors are shown on every press, so a field fixed since the
                         // last press loses its message.
                         name.showError(errors.name);
                         description.showError(errors.description);
                         code.showError(errors.modelCode);
                         window.showError(errors.contextWindow);
                         // Invalid input, or a model without an id, keeps the dialog open and
                         // saves nothing.
                         if (!errors.ok() || !model->id)
                             return;
                         // The update runs detached, and the dialog closes at once without waiting
                         // for the store.
                         startDetached(
                             container->notifier(customModelsProvider)
                                 .updateModel(modelFromEdit(fields, model->id), *model->id),
                             errorLead(QStringLiteral("AIModelSelectionScreen"),
                                       QStringLiteral("updating model")));
                         if (auto *dialog = qobject_cast<ModalDialog *>(card->parentWidget()))
                             dialog->done(std::nullopt);
                     });
    setDialogMaxWidth(card, 500, true);
    new ModalDialog(context, card);
}

} // namespace quillmere
