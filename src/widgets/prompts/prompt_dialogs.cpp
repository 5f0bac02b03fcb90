/*
 * Builds the card for editing the analysis or question-enhancement prompt, and the flows that open
 * it. A PromptDialog holds a stacked layout of two views. One is the editor, whose field grows
 * with its text up to ten lines. The other is a library view, rebuilt from the saved prompts each
 * time it is shown, which hands back to the editor when an entry is picked. The chosen prompt
 * lives in a state provider per kind: the library writes it at once, the action button writes the
 * rule's result and then closes the enclosing ModalDialog. m_caretPlaced tracks whether the user
 * has put a caret in the field, which decides where placeholders go.
 */
#include "widgets/prompts/prompt_dialogs.h"

#include "providers/ai_provider.h"
#include "providers/custom_prompt_provider.h"
#include "providers/file_system_provider.h"
#include "utils/prompt_rules.h"
#include "widgets/kit/eliding_button.h"
#include "widgets/kit/focus_memo.h"
#include "widgets/kit/glyph_label.h"
#include "widgets/kit/icon_button.h"
#include "widgets/kit/icon_font.h"
#include "widgets/kit/message_bar.h"
#include "widgets/kit/modal_dialog.h"
#include "widgets/kit/plain_text_box.h"
#include "widgets/kit/style_kit.h"
#include "widgets/kit/styled_text_field_controller.h"
#include "widgets/scope/current_theme.h"
#include "widgets/scope/provider_scope.h"

#include <QAbstractTextDocumentLayout>
#include <QEvent>
#include <QFocusEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedLayout>
#include <QTextBlock>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace quillmere {

namespace {
constexpr int kDialogWidth = 550;
constexpr int kMaxFieldLines = 10;
constexpr int kMaxLibraryHeight = 300;
constexpr int kRefusalMs = 2000;
constexpr int kNoticeMs = 1000;
const QColor kNoticeOrange = QColor::fromRgb(0xFF, 0x98, 0x00);

// Each kind has its own chosen-prompt provider; any kind other than analysis uses the improver
// one.
const state::StateProvider<CustomPromptPtr> &chosenPromptProvider(CustomPromptType kind)
{
    return kind == CustomPromptType::analysis ? selectedAnalysisPromptProvider
                                              : selectedImproverPromptProvider;
}

void showRefusal(QWidget *context, const QString &text)
{
    // Refusals are shown as errors: the theme's error colour, two seconds, centred and bold.
    MessageBarOptions options;
    options.text = text;
    options.backgroundColor = currentTheme(context)->colorScheme.error;
    options.durationMs = kRefusalMs;
    options.centred = true;
    options.bold = true;
    showMessageBar(context, std::move(options));
}

QLabel *glyphLabel(char16_t glyph, int size, QWidget *parent)
{
    return new GlyphLabel(glyph, size, parent);
}

QFrame *divider(QWidget *parent)
{
    // A one-pixel horizontal line styled as an accent rule.
    auto *line = new QFrame(parent);
    line->setFixedHeight(1);
    setVariant(line, Variant::accentRule);
    return line;
}

/// An entry of the library: a long name is cut with an ellipsis, whole in its tooltip.
QPushButton *libraryEntry(char16_t glyph, const QString &title, QWidget *parent)
{
    auto *entry = new ElidingButton(parent);
    setLiteralText(entry, title);
    setVariant(entry, Variant::listEntry);
    entry->setIcon(glyphIcon(glyph, currentTheme(parent)->colorScheme.primary, 20));
    entry->setIconSize(QSize(20, 20));
    entry->setCursor(Qt::PointingHandCursor);
    return entry;
}

/// The edit applied through the field's cursor (undo keeps working); the rule decides it.
void applyInsertion(QPlainTextEdit *field, const QString &before,
                    const PlaceholderInsertion &result, qsizetype tokenSize)
{
    // The rule returns the whole new text and the caret after the inserted token; the edit is
    // recovered from these. start is where the token begins; replaced is how many characters of
    // before it takes the place of. Example: "abcd" with "bc" selected and token "{q}" gives
    // "a{q}d" with caret 4, so start = 1 and replaced = 4 + 3 − 5 = 2. This relies on the new text
    // differing from before only in that range.
    const qsizetype start = *result.caret - tokenSize;
    const qsizetype replaced = before.size() + tokenSize - result.text.size();
    QTextCursor cursor = field->textCursor();
    cursor.setPosition(int(start));
    cursor.setPosition(int(start + replaced), QTextCursor::KeepAnchor);
    // Inserting through the cursor, not setting the whole text, keeps the undo history and the
    // rest of the document.
    cursor.insertText(result.text.mid(start, tokenSize));
    cursor.setPosition(int(*result.caret));
    field->setTextCursor(cursor);
}
} // namespace

PromptDialog::PromptDialog(QWidget *context, CustomPromptType kind,
                           std::function<void()> onAccepted)
    : m_kind(kind)
    , m_onAccepted(std::move(onAccepted))
{
    setObjectName(kind == CustomPromptType::analysis ? QStringLiteral("analysisPromptDialog")
                                                     : QStringLiteral("improverPromptDialog"));
    // Built before it is shown in the dialog: until then the card is a scope of its own.
    auto &container = containerOf(context);
    // The scope is set before any child is built, so reads during the build resolve through the
    // context's container.
    setProviderScope(this, &container);
    // Read once here; runAction passes this value to the rule.
    m_chosenAtOpening = container.read(chosenPromptProvider(kind));

    m_views = new QStackedLayout(this);
    m_editor = buildEditorView();
    m_views->addWidget(m_editor);
    // Repaints on a theme change, since paintEvent takes its surface colour from the theme.
    state::listenWhile(this, container, currentThemeProvider, [this](auto, auto) { update(); });
}

QWidget *PromptDialog::buildEditorView()
{
    const bool analysis = m_kind == CustomPromptType::analysis;
    auto *view = new QWidget(this);
    auto *layout = new QVBoxLayout(view);
    layout->setContentsMargins(24, 24, 24, 16);
    layout->setSpacing(16);

    auto *header = new QHBoxLayout;
    auto *title = styledLabel(analysis ? QStringLiteral("Analysis Prompt")
                                       : QStringLiteral("Question Enhancement"),
                              Variant::title, view);
    header->addWidget(title, 1);
    auto *libraryButton = new QPushButton(QStringLiteral("Prompt Library"), view);
    libraryButton->setIcon(
        glyphIcon(icons::localLibrary, currentTheme(this)->colorScheme.primary, 18));
    libraryButton->setCursor(Qt::PointingHandCursor);
    setVariant(libraryButton, Variant::text);
    connect(libraryButton, &QPushButton::clicked, this, &PromptDialog::showLibrary);
    header->addWidget(libraryButton);
    layout->addLayout(header);

    auto *box = new QFrame(view);
    setVariant(box, Variant::field);
    auto *boxLayout = new QVBoxLayout(box);
    boxLayout->setContentsMargins(12, 8, 4, 8);
    m_field = new QPlainTextEdit(box);
    m_field->setObjectName(QStringLiteral("promptField"));
    setVariant(m_field, Variant::plain);
    m_field->setFrameShape(QFrame::NoFrame);
    m_field->setTabChangesFocus(true);
    typeLineFeedOnShiftEnter(m_field);
    m_field->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    const QString hint =
        analysis ? QStringLiteral("Enter your analysis prompt here. File contents will be "
                                  "automatically included at the end of your prompt.")
                 : QStringLiteral("Enter your enhancement prompt here...");
    m_field->setPlaceholderText(hint);
    m_field->setAccessibleName(hint);
    // The field starts with the chosen prompt's text, or the kind's opening text when none is
    // chosen.
    new StyledTextEditingController(m_field, m_chosenAtOpening ? m_chosenAtOpening->prompt
                                                               : openingPromptText(m_kind));
    // Like a field never tapped: no caret until the user puts one there.
    m_field->installEventFilter(this);
    // Both the field and its viewport are watched: focus events arrive at the field, mouse presses
    // and resizes at the viewport.
    m_field->viewport()->installEventFilter(this);
    // The line count depends on the width the dialog gives the field.
    connect(m_field->document()->documentLayout(),
            &QAbstractTextDocumentLayout::documentSizeChanged, this, &PromptDialog::fitFieldHeight);
    boxLayout->addWidget(m_field);
    layout->addWidget(box);
    // First fit at build time; later fits follow document size changes and viewport resizes.
    fitFieldHeight();

    // Only the enhancement prompt offers placeholders; the analysis prompt shows a note instead.
    if (analysis) {
        auto *note = new QHBoxLayout;
        note->setSpacing(8);
        auto *icon = glyphLabel(icons::infoOutline, 16, view);
        setVariant(icon, Variant::hint);
        note->addWidget(icon, 0, Qt::AlignTop);
        auto *text = styledLabel(
            QStringLiteral("File contents will be automatically included at the end of your "
                           "prompt."),
            Variant::hint, view);
        text->setWordWrap(true);
        note->addWidget(text, 1);
        layout->addLayout(note);
    } else {
        layout->addWidget(buildPlaceholderBox());
    }

    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    buttons->addStretch(1);
    auto *cancel = new QPushButton(QStringLiteral("Cancel"), view);
    cancel->setCursor(Qt::PointingHandCursor);
    setVariant(cancel, Variant::errorText);
    // Cancel only closes; the chosen prompt is left as it was.
    connect(cancel, &QPushButton::clicked, this, &PromptDialog::disposeFocusNodeAndPop);
    buttons->addWidget(cancel);
    auto *action =
        new QPushButton(analysis ? QStringLiteral("Analyze") : QStringLiteral("Enhance"), view);
    action->setCursor(Qt::PointingHandCursor);
    setVariant(action, Variant::filled);
    connect(action, &QPushButton::clicked, this, &PromptDialog::runAction);
    buttons->addWidget(action);
    layout->addLayout(buttons);
    return view;
}

QWidget *PromptDialog::buildPlaceholderBox()
{
    // Parented to m_editor when set, otherwise to the dialog; adding it to a layout reparents it
    // to that layout's widget either way.
    auto *box = new QFrame(m_editor ? m_editor : this);
    box->setObjectName(QStringLiteral("placeholderBox"));
    setVariant(box, Variant::field);
    auto *layout = new QVBoxLayout(box);
    layout->setContentsMargins(12, 12, 12, 12);
    layout->setSpacing(4);
    auto *heading = new QHBoxLayout;
    heading->setSpacing(8);
    auto *icon = glyphLabel(icons::infoOutline, 16, box);
    setVariant(icon, Variant::accent);
    heading->addWidget(icon);
    auto *headingText =
        plainLabel(QStringLiteral("Click a placeholder to add it to your prompt:"), box);
    setVariant(headingText, Variant::bodyStrong);
    heading->addWidget(headingText, 1);
    layout->addLayout(heading);
    for (const auto &placeholder : offeredPlaceholders())
        layout->addWidget(buildPlaceholderItem(placeholder.name, placeholder.description));
    auto *note = plainLabel(QStringLiteral("Only your prompt text will be sent to the AI. Use "
                                           "{question}, {analysis}, or {file_contents} "
                                           "placeholders if needed."),
                            box);
    note->setWordWrap(true);
    setVariant(note, Variant::hint);
    layout->addWidget(note);
    return box;
}

QWidget *PromptDialog::buildPlaceholderItem(const QString &name, const QString &description)
{
    const QString token = QLatin1Char('{') + name + QLatin1Char('}');
    // A button, so the row is reachable by keyboard and read out as one thing.
    auto *row = new QPushButton(this);
    row->setObjectName(QStringLiteral("placeholder_") + name);
    row->setAccessibleName(token + QLatin1Char(' ') + description);
    row->setCursor(Qt::PointingHandCursor);
    setVariant(row, Variant::listEntry);
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(8, 4, 8, 4);
    layout->setSpacing(8);
    auto *chip = styledLabel(token, Variant::placeholderChip, row);
    // The labels let mouse events through, so a click anywhere on the row presses the button.
    chip->setAttribute(Qt::WA_TransparentForMouseEvents);
    layout->addWidget(chip);
    auto *text = styledLabel(description, Variant::body, row);
    text->setAttribute(Qt::WA_TransparentForMouseEvents);
    layout->addWidget(text, 1);
    // Keeps the button at least as tall as its chip and text laid out in a row.
    row->setMinimumHeight(layout->sizeHint().height());
    // The name is captured by value, so the slot does not depend on the caller's string.
    connect(row, &QPushButton::clicked, this, [this, name] { insertPlaceholder(name); });
    return row;
}

bool PromptDialog::isLibraryShown() const
{
    // False while no library exists or while the editor is the current view.
    return m_library && m_views->currentWidget() == m_library;
}

void PromptDialog::showLibrary()
{
    rebuildLibrary();
    // A second build 100 ms later picks up prompts loaded in the meantime, but only while the user
    // is still in the library.
    QTimer::singleShot(100, this, [this] {
        if (isLibraryShown())
            rebuildLibrary();
    });
}

void PromptDialog::rebuildLibrary()
{
    const CustomPromptList prompts = containerOf(this).read(customPromptsProvider);
    // The second build (the list may have loaded meanwhile) keeps the entry the user is on.
    const FocusMemo focus = FocusMemo::take(m_library);
    QWidget *next = buildPromptLibraryView(
        this, prompts, m_field, m_kind,
        [this] { QTimer::singleShot(0, this, &PromptDialog::showEditor); },
        // A text set from the library has no caret yet, like a fresh field.
        [this] { m_caretPlaced = false; });
    // The old view leaves the stack and is deleted later, so an event it is handling can finish.
    if (m_library) {
        m_views->removeWidget(m_library);
        m_library->deleteLater();
    }
    m_library = next;
    m_views->addWidget(m_library);
    m_views->setCurrentWidget(m_library);
    auto *back = m_library->findChild<QWidget *>(QStringLiteral("backToEditor"));
    // On a first build focus goes to the back button; on a rebuild the memo restores it in the new
    // view, given the back button as well.
    if (focus.isEmpty()) {
        if (back)
            back->setFocus();
    } else {
        focus.restore(m_library, back);
    }
}

void PromptDialog::showEditor()
{
    m_views->setCurrentWidget(m_editor);
    // The library is dropped rather than kept, so the next showLibrary builds it from current
    // data.
    if (m_library) {
        m_views->removeWidget(m_library);
        m_library->deleteLater();
        m_library = nullptr;
    }
    m_field->setFocus();
}

void PromptDialog::runAction()
{
    const QString text = documentText(m_field->document());
    const PromptActionResult result = m_kind == CustomPromptType::analysis
                                          ? analyzeAction(m_chosenAtOpening, text)
                                          : enhanceAction(m_chosenAtOpening, text);
    // ignored does nothing and leaves the dialog open; refused shows the rule's message and leaves
    // it open; only accepted stores the result's choice and closes.
    switch (result.outcome) {
    case PromptActionResult::Outcome::ignored:
        return;
    case PromptActionResult::Outcome::refused:
        showRefusal(this, result.message);
        return;
    case PromptActionResult::Outcome::accepted:
        break;
    }
    containerOf(this).set(chosenPromptProvider(m_kind), result.chosen);
    // Copied to a local before closeDialog ends the enclosing dialog, so the call does not go
    // through this card afterwards.
    auto onAccepted = m_onAccepted;
    closeDialog();
    if (onAccepted)
        onAccepted();
}

void PromptDialog::insertPlaceholder(const QString &name)
{
    const QString before = documentText(m_field->document());
    const QTextCursor cursor = m_field->textCursor();
    // Without a caret placed by the user, -1 for both anchor and position lets the rule choose
    // where the placeholder goes.
    const PlaceholderInsertion result =
        m_caretPlaced ? insertPlaceholderText(before, cursor.anchor(), cursor.position(), name)
                      : insertPlaceholderText(before, -1, -1, name);
    // A message means the rule refuses the insertion: the text stays as it is and an orange notice
    // says why.
    if (result.message) {
        MessageBarOptions options;
        options.text = *result.message;
        options.backgroundColor = kNoticeOrange;
        options.durationMs = kNoticeMs;
        options.centred = true;
        showMessageBar(this, std::move(options));
    } else {
        // The token is the name in braces, hence two characters more than the name.
        applyInsertion(m_field, before, result, name.size() + 2);
        // After an insertion the caret sits after the token, so later insertions follow it.
        m_caretPlaced = true;
    }
    // The reason given is neither mouse nor keyboard, so the event filter neither moves the caret
    // nor changes m_caretPlaced.
    m_field->setFocus(Qt::OtherFocusReason);
}

void PromptDialog::disposeFocusNodeAndPop()
{
    closeDialog();
}

void PromptDialog::closeDialog()
{
    m_field->clearFocus();
    // Walks up to the nearest ModalDialog ancestor and ends it with no result; outside such a
    // dialog only the focus is cleared.
    for (QWidget *w = parentWidget(); w; w = w->parentWidget()) {
        if (auto *dialog = qobject_cast<ModalDialog *>(w)) {
            dialog->done(std::nullopt);
            return;
        }
    }
}

namespace {
// count holds all lines of the blocks visited, which can pass the limit; height covers only the
// lines up to the limit.
struct FieldLines
{
    int count = 0;
    /// The height of the first lines, up to the limit, as laid out (a placeholder's look can
    /// make its line taller).
    qreal height = 0;
};

FieldLines fieldVisualLines(QPlainTextEdit *field, int limit)
{
    // The lines as the field lays them out at its width: the layout of each block, made now
    // where the field has not laid it out yet (blocks out of view).
    auto *layout = field->document()->documentLayout();
    FieldLines lines;
    // The loop runs while count is at most the limit, so after an exactly full field one more
    // block is still visited and pushes count past it. Example, limit 10: a block of 4 lines, 80
    // px tall, adds all 80 px. A next block of 8 lines, 160 px tall, shows 6 of them and adds 160
    // × 6 / 8 = 120 px, giving count 12 and height 200.
    for (QTextBlock block = field->document()->begin(); block.isValid() && lines.count <= limit;
         block = block.next()) {
        const qreal height = layout->blockBoundingRect(block).height();
        // A block with no lines yet counts as one.
        const int count = std::max(1, block.layout()->lineCount());
        const int shown = std::clamp(limit - lines.count, 0, count);
        lines.height += height * shown / count;
        lines.count += count;
    }
    return lines;
}

int hintVisualLines(QPlainTextEdit *field)
{
    // The hint is drawn word-wrapped in the text's area, inside the document margin.
    const int margin = int(field->document()->documentMargin());
    const int width = std::max(1, field->viewport()->width() - 2 * margin);
    const QFontMetrics metrics(field->document()->defaultFont());
    // The height 1 << 20 leaves the wrap practically unbounded downwards; only the wrapped height
    // is used.
    const QRect box = metrics.boundingRect(
        QRect(0, 0, width, 1 << 20), Qt::AlignTop | Qt::TextWordWrap, field->placeholderText());
    // Rounds up to whole lines: a hint 50 px tall at 17 px line spacing gives (50 + 16) / 17 = 3
    // lines.
    return std::max(1, (box.height() + metrics.lineSpacing() - 1) / metrics.lineSpacing());
}
} // namespace

void PromptDialog::fitFieldHeight()
{
    // A call made while a fit is under way, such as one from a size change it sets off, returns at
    // once.
    if (m_fitting)
        return;
    m_fitting = true;
    const FieldLines text = fieldVisualLines(m_field, kMaxFieldLines);
    // At least as tall as the hint, so the hint of an empty field is never cut.
    const int hintLines = std::min(hintVisualLines(m_field), kMaxFieldLines);
    const QTextBlock first = m_field->document()->firstBlock();
    // The first block's height per line stands for one plain line, used to size the hint.
    const qreal plainLine = m_field->document()->documentLayout()->blockBoundingRect(first).height()
                            / std::max(1, first.layout()->lineCount());
    // Example: an empty field whose hint wraps to 3 lines of 17 px gets a 51 px text area plus the
    // margins.
    const qreal height = std::max(text.height, hintLines * plainLine);
    // The field scrolls once its text passes the viewport less one margin and one pixel.
    const int margins = int(2 * m_field->document()->documentMargin()) + 1
                        + 2 * m_field->frameWidth() + m_field->contentsMargins().top()
                        + m_field->contentsMargins().bottom();
    m_field->setFixedHeight(int(std::ceil(height)) + margins);
    // Up to the limit every line is shown; only a longer text scrolls.
    m_field->setVerticalScrollBarPolicy(text.count > kMaxFieldLines ? Qt::ScrollBarAsNeeded
                                                                    : Qt::ScrollBarAlwaysOff);
    m_fitting = false;
}

QSize PromptDialog::sizeHint() const
{
    // Fixed width of 550 px; the height is whatever the layout needs.
    return {kDialogWidth, QWidget::sizeHint().height()};
}

bool PromptDialog::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::FocusIn) {
        const auto reason = static_cast<QFocusEvent *>(event)->reason();
        // Reached by keyboard, a field without a caret gets one at the end of its text.
        if (!m_caretPlaced
            && (reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason
                || reason == Qt::ShortcutFocusReason))
            m_field->moveCursor(QTextCursor::End);
        // Once the user has clicked or tabbed into the field, its caret counts as placed; focus
        // for other reasons leaves that state alone.
        if (reason == Qt::MouseFocusReason || reason == Qt::TabFocusReason
            || reason == Qt::BacktabFocusReason || reason == Qt::ShortcutFocusReason)
            m_caretPlaced = true;
    } else if (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::KeyPress) {
        // Any mouse press or key press in the field or its viewport counts as placing the caret.
        m_caretPlaced = true;
    } else if (event->type() == QEvent::Resize && watched == m_field->viewport()) {
        // Deferred to the event loop until the resize has been handled, as the line count depends
        // on the new width.
        QTimer::singleShot(0, this, &PromptDialog::fitFieldHeight);
    }
    // Events always pass on; the filter only observes them.
    return QWidget::eventFilter(watched, event);
}

void PromptDialog::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    // The card is a rounded rectangle with 28 px corners in the theme's surface colour.
    path.addRoundedRect(QRectF(rect()), 28, 28);
    p.fillPath(path, currentTheme(this)->colorScheme.surface);
}

QWidget *buildPromptLibraryView(QWidget *parent, const CustomPromptList &prompts,
                                QPlainTextEdit *field, CustomPromptType kind,
                                std::function<void()> backToEditor, std::function<void()> onPicked)
{
    auto *view = new QWidget(parent);
    view->setObjectName(QStringLiteral("promptLibraryView"));
    auto *layout = new QVBoxLayout(view);
    layout->setContentsMargins(24, 16, 24, 24);
    layout->setSpacing(8);

    auto *header = new QHBoxLayout;
    header->setSpacing(12);
    auto *back = new IconButton(icons::arrowBack, QStringLiteral("Back to editor"), view);
    back->setObjectName(QStringLiteral("backToEditor"));
    // Each connection uses view as its context, so it ends when the view is destroyed.
    QObject::connect(back, &QToolButton::clicked, view, backToEditor);
    header->addWidget(back);
    auto *title = plainLabel(QStringLiteral("Prompt Library"), view);
    setVariant(title, Variant::title);
    header->addWidget(title, 1);
    layout->addLayout(header);
    layout->addWidget(divider(view));

    auto *list = new QWidget(view);
    auto *listLayout = new QVBoxLayout(list);
    listLayout->setContentsMargins(0, 0, 0, 0);
    listLayout->setSpacing(2);
    auto &container = containerOf(parent);
    const auto &chosen = chosenPromptProvider(kind);
    // container and chosen are captured by reference, so both must outlive the view; chosen refers
    // to one of the two per-kind providers.
    const auto choose = [&container, &chosen, field, backToEditor,
                         onPicked](const LibraryPick &pick) {
        // Takes effect now: closing the dialog afterwards keeps the choice.
        container.set(chosen, pick.chosen);
        field->setPlainText(pick.text);
        if (onPicked)
            onPicked();
        // Called last, after the choice, the text and the caret state are set.
        backToEditor();
    };
    // The kind's default prompt is always the first entry.
    auto *defaultEntry = libraryEntry(icons::autoFixHigh, libraryDefaultTitle(kind), list);
    QObject::connect(defaultEntry, &QPushButton::clicked, view,
                     [choose, kind] { choose(pickLibraryDefault(kind)); });
    listLayout->addWidget(defaultEntry);
    // Only saved prompts of this kind are listed; with none, a muted note stands in their place.
    const CustomPromptList saved = promptsOfKind(prompts, kind);
    if (saved.isEmpty()) {
        auto *none = plainLabel(QStringLiteral("No saved prompts found"), list);
        none->setAlignment(Qt::AlignCenter);
        none->setContentsMargins(0, 16, 0, 16);
        setVariant(none, Variant::muted);
        listLayout->addWidget(none);
    } else {
        listLayout->addWidget(divider(list));
        for (const auto &prompt : saved) {
            auto *entry = libraryEntry(icons::formatQuote, prompt->name, list);
            QObject::connect(entry, &QPushButton::clicked, view,
                             [choose, prompt, kind] { choose(pickSavedPrompt(prompt, kind)); });
            listLayout->addWidget(entry);
        }
    }
    auto *scroll = new QScrollArea(view);
    scroll->setObjectName(QStringLiteral("promptLibraryList"));
    // The list is no Tab stop of its own: Tab goes to its entries.
    scroll->setFocusPolicy(Qt::NoFocus);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setAttribute(Qt::WA_TranslucentBackground);
    scroll->viewport()->setAutoFillBackground(false);
    scroll->setWidget(list);
    // setWidget turns the fill on; the card's surface shows through instead.
    list->setAutoFillBackground(false);
    // As tall as the list up to 300 px; longer lists scroll.
    scroll->setFixedHeight(std::min(list->sizeHint().height(), kMaxLibraryHeight));
    layout->addWidget(scroll);
    layout->addStretch(1);
    return view;
}

ModalDialog *showPromptDialog(QWidget *context, std::function<void()> onGenerateAiSummaries)
{
    auto *card =
        new PromptDialog(context, CustomPromptType::analysis, std::move(onGenerateAiSummaries));
    return new ModalDialog(context, card);
}

ModalDialog *showImproverPromptDialog(QWidget *context, std::function<void()> onEnhanceQuestion)
{
    auto *card =
        new PromptDialog(context, CustomPromptType::improver, std::move(onEnhanceQuestion));
    return new ModalDialog(context, card);
}

namespace {
std::optional<QString> keyFor(state::Container &container, std::optional<AIBrand> brand)
{
    // The key is read for the brand that keyBrandFor maps the selected brand to, including when
    // none is selected.
    return container.read(apiKeyProviderOf(keyBrandFor(brand).brand));
}
} // namespace

ModalDialog *showAnalyzeFlow(QWidget *context, std::optional<AIBrand> selectedBrand,
                             qsizetype selectedFileCount,
                             std::function<void()> onGenerateAiSummaries)
{
    auto &container = containerOf(context);
    // The rule gets the API key, whether a project folder is set and the number of selected files.
    // Any message it returns is a refusal: it is shown, no dialog opens and nullptr is returned.
    PromptCheckInput input;
    input.apiKey = keyFor(container, selectedBrand);
    input.hasProjectFolder = container.read(projectDirectoryProvider).has_value();
    input.selectedFileCount = selectedFileCount;
    if (const auto message = analyzeCheckMessage(input)) {
        showRefusal(context, *message);
        return nullptr;
    }
    return showPromptDialog(context, std::move(onGenerateAiSummaries));
}

ModalDialog *showEnhanceFlow(QWidget *context, std::optional<AIBrand> selectedBrand,
                             const QString &question, std::function<void()> onEnhanceQuestion)
{
    // Same pattern as the analysis flow, with the question and the key as inputs.
    PromptCheckInput input;
    input.question = question;
    // The key is read only when the question passes, as the check goes in order.
    if (!question.trimmed().isEmpty())
        input.apiKey = keyFor(containerOf(context), selectedBrand);
    if (const auto message = enhanceCheckMessage(input)) {
        showRefusal(context, *message);
        return nullptr;
    }
    return showImproverPromptDialog(context, std::move(onEnhanceQuestion));
}

} // namespace quillmere
