/*
 * Edits one custom prompt, new or existing: a header with the title and the Delete and Save
 * buttons (swapped for a spinner while busy), then a scrolling form with the name, the type menu,
 * the monospaced template and placeholder chips. The type menu drives setType(), which swaps the
 * template note, hint and chip row. growTemplate() keeps the template tall enough for its text, so
 * only the outer scroll area scrolls. The Save and Delete buttons start detached coroutines that
 * call the custom prompts provider, then set the current prompt view state. Because that can
 * replace this screen, they use only a QPointer to it after each wait.
 */
#include "screens/create_prompt_screen.h"

#include "providers/custom_prompt_provider.h"
#include "providers/prompt_view_state.h"
#include "utils/console.h"
#include "utils/error_text.h"
#include "utils/placeholder_insertion.h"
#include "utils/task_errors.h"
#include "widgets/kit/confirmation_dialog.h"
#include "widgets/kit/flow_layout.h"
#include "widgets/kit/hinted_fields.h"
#include "widgets/kit/icon_font.h"
#include "widgets/kit/message_bar.h"
#include "widgets/kit/progress_ring.h"
#include "widgets/kit/style_kit.h"
#include "widgets/kit/styled_text_field_controller.h"
#include "widgets/scope/current_theme.h"
#include "widgets/scope/provider_scope.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QComboBox>
#include <QEvent>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QTextCursor>
#include <QVBoxLayout>

#include <QCoroTimer>

#include <chrono>
#include <cmath>
#include <exception>

namespace quillmere {

namespace {
// Message-bar and menu colours with a fixed meaning, whatever the accent.
const QColor kRed = QColor::fromRgba(0xFFF44336);
const QColor kGreen = QColor::fromRgba(0xFF4CAF50);
const QColor kOrange = QColor::fromRgba(0xFFFF9800);
const QColor kBlue = QColor::fromRgba(0xFF2196F3);

// The template is never shorter than this many lines: 12 × 26 px = 312 px before margins.
constexpr int kTemplateMinLines = 12;
constexpr int kTemplateFontPx = 13;
// A line height is a multiple of the font size: 2.0 of 13 px.
constexpr int kTemplateLinePx = 2 * kTemplateFontPx;
constexpr HintLook kNameHint{12, 0, 0.4};
constexpr HintLook kTemplateHint{12, 1.5, 0.3};

// Message bars on this screen are centred and last 4000 ms unless a caller gives another duration.
void showCentredBar(QWidget *context, const QString &text, const QColor &colour,
                    int durationMs = 4000)
{
    MessageBarOptions options{text, colour, durationMs, std::nullopt, std::nullopt};
    options.centred = true;
    showMessageBar(context, std::move(options));
}

/// A spinner on a tinted 36 x 36 square, in place of the header's buttons while busy.
class SpinnerBox : public QWidget
{
public:
    // The 36 px square matches the 36 px buttons it replaces; 8 px margins on each side leave 20
    // px, the ring's size.
    explicit SpinnerBox(QWidget *parent)
        : QWidget(parent)
    {
        setFixedSize(36, 36);
        auto *layout = new QVBoxLayout(this);
        layout->setContentsMargins(8, 8, 8, 8);
        layout->addWidget(new ProgressRing(this, 20));
    }

protected:
    // The tint is read from the theme on every paint, so it follows a theme change.
    void paintEvent(QPaintEvent *) override
    {
        const auto theme = currentTheme(this);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(withOpacity(theme->colorScheme.primary, theme->opacity.selected));
        p.drawRoundedRect(QRectF(rect()), 6, 6);
    }
};
} // namespace

// An existing prompt sets the initial type, the "Edit" title, the "Save Changes" label and the
// Delete button; without one the screen creates a new prompt.
CreatePromptScreen::CreatePromptScreen(CustomPromptPtr prompt, QWidget *parent)
    : QWidget(parent)
    , m_prompt(std::move(prompt))
{
    setObjectName(QStringLiteral("CreatePromptScreen"));
    if (m_prompt)
        m_selectedType = m_prompt->type;
    const bool existing = static_cast<bool>(m_prompt);

    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    // Header.
    auto *header = new QWidget(this);
    // A QBoxLayout rather than a QHBoxLayout, so resizeEvent() can turn it vertical in a narrow
    // pane.
    auto *headerRow = new QBoxLayout(QBoxLayout::LeftToRight, header);
    m_headerRow = headerRow;
    headerRow->setContentsMargins(24, 24, 24, 16);
    headerRow->setSpacing(8);
    auto *title =
        styledLabel(existing ? QStringLiteral("Edit Prompt") : QStringLiteral("Create Prompt"),
                    Variant::headingAccent, header);
    title->setObjectName(QStringLiteral("editorTitle"));
    // In a narrow pane the title wraps; the buttons keep their size.
    title->setWordWrap(true);
    headerRow->addWidget(title, 1);
    // Delete and Save share one container, so setLoading() can hide both and show the spinner in
    // their place.
    m_buttons = new QWidget(header);
    auto *buttonRow = new QHBoxLayout(m_buttons);
    buttonRow->setContentsMargins(0, 0, 0, 0);
    buttonRow->setSpacing(8);
    if (existing) {
        auto *remove = new QPushButton(QStringLiteral("Delete"), m_buttons);
        remove->setObjectName(QStringLiteral("deletePromptButton"));
        setVariant(remove, Variant::compactOutlinedError);
        remove->setCursor(Qt::PointingHandCursor);
        remove->setFixedHeight(36);
        remove->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        // Deleting runs as a detached task; errorLead() labels any failure that escapes it.
        connect(remove, &QPushButton::clicked, this, [this] {
            startDetached(_deletePrompt(), errorLead(QStringLiteral("CreatePromptScreen"),
                                                     QStringLiteral("deleting prompt")));
        });
        buttonRow->addWidget(remove);
    }
    auto *save = new QPushButton(
        existing ? QStringLiteral("Save Changes") : QStringLiteral("Create Prompt"), m_buttons);
    save->setObjectName(QStringLiteral("savePromptButton"));
    setVariant(save, Variant::compactFilled);
    save->setCursor(Qt::PointingHandCursor);
    save->setFixedHeight(36);
    save->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    connect(save, &QPushButton::clicked, this, [this] {
        startDetached(_savePrompt(), errorLead(QStringLiteral("CreatePromptScreen"),
                                               QStringLiteral("saving prompt")));
    });
    buttonRow->addWidget(save);
    headerRow->addWidget(m_buttons, 0, Qt::AlignRight);
    // The spinner sits in the same row as the buttons, hidden until setLoading(true).
    m_spinner = new SpinnerBox(header);
    m_spinner->setObjectName(QStringLiteral("savingSpinner"));
    m_spinner->hide();
    headerRow->addWidget(m_spinner, 0, Qt::AlignRight);
    m_title = title;
    outer->addWidget(header);

    auto *rule = new QWidget(this);
    rule->setFixedHeight(1);
    setVariant(rule, Variant::accentRule);
    outer->addWidget(rule);

    // Form.
    auto *scroll = new QScrollArea(this);
    // The form is no Tab stop of its own: Tab goes to its fields.
    scroll->setFocusPolicy(Qt::NoFocus);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setFrameShape(QFrame::NoFrame);
    setVariant(scroll, Variant::plain);
    scroll->viewport()->setAutoFillBackground(false);
    auto *form = new QWidget(scroll);
    auto *col = new QVBoxLayout(form);
    col->setContentsMargins(24, 20, 24, 20);
    col->setSpacing(6);

    const auto label = [form](const QString &text) {
        auto *l = styledLabel(text, Variant::formLabel, form);
        l->setObjectName(QStringLiteral("formLabel"));
        return l;
    };
    col->addWidget(label(QStringLiteral("Prompt Name")));
    auto *name = new HintedLineEdit(form);
    m_nameField = name;
    m_nameField->setObjectName(QStringLiteral("promptName"));
    m_nameField->setAccessibleName(QStringLiteral("Prompt Name"));
    setVariant(m_nameField, Variant::formField);
    name->setHint(QStringLiteral("Enter a descriptive name"), kNameHint);
    col->addWidget(m_nameField);
    // The name error stays hidden until a save is tried with an empty name.
    m_nameError = styledLabel(QStringLiteral("Please enter a name"), Variant::errorText, form);
    m_nameError->setObjectName(QStringLiteral("nameError"));
    m_nameError->hide();
    col->addWidget(m_nameError);
    col->addSpacing(12);

    col->addWidget(label(QStringLiteral("Prompt Type")));
    m_typeMenu = new QComboBox(form);
    setVariant(m_typeMenu, Variant::formField);
    m_typeMenu->setObjectName(QStringLiteral("promptType"));
    m_typeMenu->setAccessibleName(QStringLiteral("Prompt Type"));
    // Each item's data is the type as an int; findData() and the currentIndexChanged handler map
    // between index and type with it.
    m_typeMenu->addItem(glyphIcon(icons::description, kBlue, 18), QStringLiteral("File Analysis"),
                        static_cast<int>(CustomPromptType::analysis));
    m_typeMenu->addItem(glyphIcon(icons::questionAnswer, kGreen, 18),
                        QStringLiteral("Question Improver"),
                        static_cast<int>(CustomPromptType::improver));
    col->addWidget(m_typeMenu, 0, Qt::AlignLeft);
    col->addSpacing(12);

    col->addWidget(label(QStringLiteral("Prompt Template")));
    m_templateNote = styledLabel(QString(), Variant::formNote, form);
    m_templateNote->setObjectName(QStringLiteral("templateNote"));
    m_templateNote->setWordWrap(true);
    col->addWidget(m_templateNote);

    // Each template line is a fixed 26 px high, the unit growTemplate() counts in.
    m_promptField = new HintedTextEdit(form, kTemplateLinePx, QTextBlockFormat::FixedHeight);
    setVariant(m_promptField, Variant::formField);
    m_promptField->setObjectName(QStringLiteral("promptTemplate"));
    m_promptField->setAccessibleName(QStringLiteral("Prompt Template"));
    // Tab leaves the template instead of typing a tab, so keyboard users can move on to the chips.
    m_promptField->setTabChangesFocus(true);
    // No scroll bars: the field grows to its content and the outer scroll area does the scrolling.
    m_promptField->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_promptField->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    mono.setPixelSize(kTemplateFontPx);
    m_promptField->setFont(mono);
    // The filters record the last focused field for setLoading() and track whether the user has
    // placed the template's caret.
    m_promptField->installEventFilter(this);
    m_nameField->installEventFilter(this);
    m_typeMenu->installEventFilter(this);
    // Before any field has had focus, setLoading() sends the keyboard to the name.
    m_lastField = m_nameField;
    new StyledTextEditingController(m_promptField);
    col->addWidget(m_promptField);

    m_chips = new QWidget(form);
    auto *chipRow = new FlowLayout(m_chips, 8);
    chipRow->setContentsMargins(0, 4, 0, 0);
    // The chips come from the improver list only; setType() just shows or hides the whole row, so
    // an analysis prompt shows none.
    for (const QString &name : _getPlaceholderHints(CustomPromptType::improver)) {
        // A chip reads like the token it inserts, e.g. "{question}".
        auto *chip = new QPushButton(u'{' + name + u'}', m_chips);
        chip->setObjectName(QStringLiteral("placeholderChip"));
        setVariant(chip, Variant::placeholderChip);
        chip->setCursor(Qt::PointingHandCursor);
        bindTheme(chip, [chip](const AppTheme &theme) {
            chip->setIcon(glyphIcon(icons::add, theme.colorScheme.secondary, 14));
        });
        connect(chip, &QPushButton::clicked, this, [this, name] { _insertPlaceholder(name); });
        chipRow->addWidget(chip);
    }
    col->addWidget(m_chips);
    col->addStretch(1);
    scroll->setWidget(form);
    outer->addWidget(scroll, 1);

    // The fields are filled before the size signal is connected, so growTemplate() is called
    // explicitly at the end.
    if (m_prompt) {
        m_nameField->setText(m_prompt->name);
        m_promptField->setPlainText(m_prompt->prompt);
    }
    connect(m_promptField->document()->documentLayout(),
            &QAbstractTextDocumentLayout::documentSizeChanged, this, [this] { growTemplate(); });
    connect(m_typeMenu, &QComboBox::currentIndexChanged, this, [this](int index) {
        setType(static_cast<CustomPromptType>(m_typeMenu->itemData(index).toInt()));
    });
    // Selecting the index emits currentIndexChanged only if it changes; if it already matches, no
    // signal comes, so setType() is also called directly.
    m_typeMenu->setCurrentIndex(m_typeMenu->findData(static_cast<int>(m_selectedType)));
    setType(m_selectedType);
    growTemplate();
}

// The improver hint shows a full example with all three placeholders; every other type gets a
// one-line instruction.
QString CreatePromptScreen::_getPromptHint(CustomPromptType type)
{
    if (type == CustomPromptType::improver)
        return QStringLiteral(
            "Example: Rewrite the following question to be clearer, using the provided analysis "
            "if helpful.\n\nOriginal Question: {question}\nAnalysis: {analysis}\nFile Contents: "
            "{file_contents}");
    return QStringLiteral("Enter instructions for analyzing file content...");
}

// Only the improver type has placeholders; the empty list for other types is what hides the chip
// row.
QStringList CreatePromptScreen::_getPlaceholderHints(CustomPromptType type)
{
    if (type == CustomPromptType::improver)
        return {QStringLiteral("question"), QStringLiteral("analysis"),
                QStringLiteral("file_contents")};
    return {};
}

// Switches note, hint and chip visibility; the template text itself is left as typed.
void CreatePromptScreen::setType(CustomPromptType type)
{
    m_selectedType = type;
    m_templateNote->setText(type == CustomPromptType::improver
                                ? QStringLiteral("Define how you want to improve user questions")
                                : QStringLiteral("Instructions for analyzing file content"));
    m_promptField->setHint(_getPromptHint(type), kTemplateHint);
    m_chips->setVisible(!_getPlaceholderHints(type).isEmpty());
}

// Example: with a document margin of 4, the minimum is 312 + 8 = 320 px. A document 500 px tall
// wins instead, and the field's top and bottom chrome is added to either. ensurePolished() makes
// the style sheet's border and padding count before they are read.
void CreatePromptScreen::growTemplate()
{
    // The look's border and padding are the field's contents margins.
    m_promptField->ensurePolished();
    const QMargins chrome = m_promptField->contentsMargins();
    const int margins = static_cast<int>(m_promptField->document()->documentMargin() * 2);
    const int content = static_cast<int>(std::ceil(m_promptField->document()->size().height()));
    m_promptField->setFixedHeight(std::max(kTemplateMinLines * kTemplateLinePx + margins, content)
                                  + chrome.top() + chrome.bottom());
}

// Returns the base result, so no watched event is ever consumed; the filter only observes.
bool CreatePromptScreen::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::FocusIn
        && (watched == m_nameField || watched == m_typeMenu || watched == m_promptField))
        m_lastField = static_cast<QWidget *>(watched);
    if (watched == m_promptField) {
        if (event->type() == QEvent::StyleChange) {
            growTemplate();
        } else if (event->type() == QEvent::FocusIn && !m_caretPlaced) {
            m_caretPlaced = true;
            m_promptField->moveCursor(QTextCursor::End);
        } else if (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::KeyPress) {
            m_caretPlaced = true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

// With no caret placed by the user, base and extent are -1 and insertPlaceholderInEditor() picks
// the spot. It returns the range to replace, the token and the new caret, or reports the token as
// already present.
void CreatePromptScreen::_insertPlaceholder(const QString &name)
{
    const QTextCursor current = m_promptField->textCursor();
    const int base = m_caretPlaced ? current.anchor() : -1;
    const int extent = m_caretPlaced ? current.position() : -1;
    const EditorInsertion edit =
        insertPlaceholderInEditor(m_promptField->text(), base, extent, name);
    if (edit.alreadyAdded) {
        // A duplicate token changes nothing and only shows a short 1000 ms orange notice.
        showCentredBar(this, edit.token + QStringLiteral(" already added."), kOrange, 1000);
    } else {
        // A separate cursor on the document replaces the range and then becomes the field's
        // cursor, placed where the helper put the caret.
        QTextCursor cursor(m_promptField->document());
        cursor.setPosition(edit.from);
        cursor.setPosition(edit.to, QTextCursor::KeepAnchor);
        cursor.insertText(edit.token);
        cursor.setPosition(edit.caret);
        m_caretPlaced = true;
        m_promptField->setTextCursor(cursor);
    }
    // Focus goes back to the template in both cases, so typing continues after a chip tap.
    m_promptField->setFocus(Qt::OtherFocusReason);
}

// Example: a 200 px title and 260 px of buttons need 24 + 24 + 200 + 8 + 260 = 516 px. Any
// narrower, the header stacks the buttons below the title. The wider of buttons and spinner
// counts, so the layout does not flip when loading starts.
void CreatePromptScreen::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // A pane too narrow for the title beside the buttons puts the buttons below it.
    const QMargins m = m_headerRow->contentsMargins();
    const int needed = m.left() + m.right() + m_title->sizeHint().width() + m_headerRow->spacing()
                       + std::max(m_buttons->sizeHint().width(), m_spinner->sizeHint().width());
    m_headerRow->setDirection(width() < needed ? QBoxLayout::TopToBottom : QBoxLayout::LeftToRight);
}

// Matches the object names "promptName", "promptType" and "promptTemplate"; an unknown name leaves
// focus alone.
void CreatePromptScreen::focusFieldLike(const QString &name)
{
    for (QWidget *own : {static_cast<QWidget *>(m_nameField), static_cast<QWidget *>(m_typeMenu),
                         static_cast<QWidget *>(m_promptField)}) {
        if (own->objectName() == name)
            own->setFocus(Qt::OtherFocusReason);
    }
}

void CreatePromptScreen::setLoading(bool loading)
{
    // The buttons hide while the store works: the keyboard goes back to the field it came from
    // rather than to whatever follows the buttons.
    if (loading && m_buttons->isAncestorOf(QApplication::focusWidget()))
        m_lastField->setFocus(Qt::OtherFocusReason);
    m_isLoading = loading;
    m_buttons->setVisible(!loading);
    m_spinner->setVisible(loading);
}

// Only an empty name is refused; then the error shows and loading never starts.
QCoro::Task<void> CreatePromptScreen::_savePrompt()
{
    if (m_nameField->text().isEmpty()) {
        m_nameError->show();
        co_return;
    }
    m_nameError->hide();
    setLoading(true);

    // The editor may be replaced while the store runs: after each wait only `self` is trusted.
    QPointer<CreatePromptScreen> self(this);
    // The container and provider are taken while `this` is alive, because they are used after
    // waits that may destroy the screen.
    state::Container *container = &containerOf(this);
    const auto prompts = container->notifierPtr(customPromptsProvider);
    const CustomPromptPtr edited = m_prompt;
    const QDateTime now = QDateTime::currentDateTime();
    // An edit keeps the old id and creation time; a new prompt has no id and is created now. Both
    // are stamped as updated now.
    const CustomPromptPtr built = CustomPrompt::create(
        m_nameField->text(), m_promptField->text(), m_selectedType,
        edited ? edited->id : std::nullopt, edited ? edited->createdAt : now, now);

    std::exception_ptr failure;
    try {
        CustomPromptPtr result;
        // The store assigns the new prompt's id, so the added entry is found again by name, text
        // and type, and the first match wins.
        if (!edited) {
            auto add = prompts->addPrompt(built);
            co_await add;
            // Let queued work settle before looking the new entry up.
            auto tick = QCoro::sleepFor(std::chrono::milliseconds(0));
            co_await tick;
            const CustomPromptList list = prompts->state();
            for (const auto &p : list) {
                if (p->name == built->name && p->prompt == built->prompt
                    && p->type == built->type) {
                    result = p;
                    break;
                }
            }
            if (!result) {
                // With no match the last entry is used; with an empty list the result stays null
                // and the view state becomes idle.
                result = list.isEmpty() ? nullptr : list.constLast();
                consoleLine(QStringLiteral("Warning: Could not find newly added prompt by exact "
                                           "match. Using last prompt as fallback. ")
                            + QStringLiteral("No prompt has the saved name, text and type"));
            }
        } else {
            auto update = prompts->updatePrompt(built);
            co_await update;
            // An update keeps the built prompt, which already carries the right id.
            result = built;
        }
        // Setting the view state can replace this editor, so it is skipped once the screen is
        // gone.
        if (self) {
            container->set(currentPromptViewStateProvider,
                           result ? PromptViewState::editing(result) : PromptViewState::idle());
        }
    } catch (...) {
        // The exception is only stored here and reported below.
        failure = std::current_exception();
    }
    if (failure && self)
        showCentredBar(self, QStringLiteral("Error saving prompt: ") + errorText(failure), kRed);
    // Loading ends after both success and failure, provided the screen still exists.
    if (self)
        self->setLoading(false);
}

QCoro::Task<void> CreatePromptScreen::_deletePrompt()
{
    // A prompt never saved has no id, so there is nothing to delete.
    if (!m_prompt || !m_prompt->id)
        co_return;
    QPointer<CreatePromptScreen> self(this);
    state::Container *container = &containerOf(this);
    const auto prompts = container->notifierPtr(customPromptsProvider);
    const CustomPromptPtr prompt = m_prompt;

    auto ask =
        confirmAction(this, QStringLiteral("Delete Prompt?"),
                      QStringLiteral("Are you sure you want to delete the prompt \"") + prompt->name
                          + QStringLiteral("\"? This action cannot be undone."),
                      QStringLiteral("Delete"), kRed);
    // Cancelling the dialog returns before loading starts, so the buttons never hide.
    const bool yes = co_await ask;
    if (!yes)
        co_return;
    if (self)
        self->setLoading(true);

    std::exception_ptr failure;
    try {
        auto remove = prompts->deletePrompt(*prompt->id);
        co_await remove;
        if (self) {
            // After a delete the view goes idle and a green notice confirms it, both only while
            // the screen still exists.
            container->set(currentPromptViewStateProvider, PromptViewState::idle());
            showCentredBar(self, QStringLiteral("Prompt deleted."), kGreen);
        }
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure && self)
        showCentredBar(self, QStringLiteral("Error deleting prompt: ") + errorText(failure), kRed);
    if (self)
        self->setLoading(false);
}

} // namespace quillmere
