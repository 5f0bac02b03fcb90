#include "screens/prompt_library_screen.h"

#include "providers/custom_prompt_provider.h"
#include "providers/prompt_view_state.h"
#include "screens/create_prompt_screen.h"
#include "widgets/kit/focus_memo.h"
#include "widgets/kit/icon_button.h"
#include "widgets/kit/icon_font.h"
#include "widgets/kit/style_kit.h"
#include "widgets/scope/current_theme.h"
#include "widgets/scope/provider_scope.h"
#include "widgets/shell/routes.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QHash>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <QTimer>
#include <QVBoxLayout>

#include <optional>

namespace quillmere {

namespace {
constexpr int kSidebarWidth = 200;

/// A glyph in a theme colour at an opacity, following the theme.
class Glyph : public QWidget
{
public:
    Glyph(char16_t glyph, int size, double opacity, bool primary, QWidget *parent)
        : QWidget(parent)
        , m_glyph(glyph)
        , m_size(size)
        , m_opacity(opacity)
        , m_primary(primary)
    {
        setFixedSize(size, size);
    }
    void setLook(double opacity, bool primary)
    {
        m_opacity = opacity;
        m_primary = primary;
        update();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const auto &cs = currentTheme(this)->colorScheme;
        QPainter p(this);
        drawIcon(p, QRectF(rect()), m_glyph,
                 withOpacity(m_primary ? cs.primary : cs.onSurface, m_opacity), m_size);
    }

private:
    char16_t m_glyph;
    int m_size;
    double m_opacity;
    bool m_primary;
};

/// The vertical line between the sidebar and the content.
class Rule : public QWidget
{
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent *) override
    {
        const auto theme = currentTheme(this);
        QPainter(this).fillRect(rect(),
                                withOpacity(theme->colorScheme.primary, theme->opacity.selected));
    }
};

/// Which editor is shown: its identity decides whether it is kept or replaced.
struct EditorIdentity
{
    PromptViewState state = PromptViewState::idle();

    bool keeps(const PromptViewState &next) const
    {
        // Editing: the prompt's id; Creating and Idle: the state object itself.
        return state == next;
    }
};

class PromptLibraryView : public QWidget
{
public:
    explicit PromptLibraryView(QWidget *parent)
        : QWidget(parent)
    {
        setObjectName(QStringLiteral("PromptLibraryScreen"));
        // A pane narrower than the sidebar and the editor's header together scrolls sideways
        // rather than pushing the editor's buttons out of reach; upright, the list and the
        // editor's form scroll by themselves.
        auto *outer = new QVBoxLayout(this);
        outer->setContentsMargins(0, 0, 0, 0);
        auto *frame = new QScrollArea(this);
        frame->setObjectName(QStringLiteral("promptLibraryFrame"));
        // Panes are no Tab stops of their own: Tab goes to their controls.
        frame->setFocusPolicy(Qt::NoFocus);
        frame->setFrameShape(QFrame::NoFrame);
        frame->setWidgetResizable(true);
        frame->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
        frame->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setVariant(frame, Variant::plain);
        frame->viewport()->setAutoFillBackground(false);
        outer->addWidget(frame);
        auto *inner = new QWidget;
        inner->setAutoFillBackground(false);
        auto *row = new QHBoxLayout(inner);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(0);

        auto *sidebar = new QWidget(this);
        sidebar->setObjectName(QStringLiteral("promptSidebar"));
        sidebar->setFixedWidth(kSidebarWidth);
        auto *col = new QVBoxLayout(sidebar);
        col->setContentsMargins(0, 25, 0, 0);
        col->setSpacing(0);
        auto *header = new QWidget(sidebar);
        auto *headerRow = new QHBoxLayout(header);
        headerRow->setContentsMargins(8, 0, 8, 8);
        headerRow->setSpacing(4);
        auto *back = new IconButton(icons::arrowBack, QStringLiteral("Back"), header);
        back->setObjectName(QStringLiteral("backButton"));
        connect(back, &QToolButton::clicked, this, [this] { navigateTo(this, Route::workspace); });
        headerRow->addWidget(back);
        auto *title = plainLabel(QStringLiteral("Prompts"), header);
        title->setObjectName(QStringLiteral("sidebarTitle"));
        setVariant(title, Variant::sidebarTitle);
        headerRow->addWidget(title, 1);
        col->addWidget(header);

        auto *create = new QPushButton(QStringLiteral("Create Prompt"), sidebar);
        m_create = create;
        create->setObjectName(QStringLiteral("createPromptButton"));
        setVariant(create, Variant::sidebarAction);
        create->setCursor(Qt::PointingHandCursor);
        create->setFixedHeight(32);
        bindTheme(create, [create](const AppTheme &theme) {
            create->setIcon(glyphIcon(icons::add, theme.colorScheme.primary, 16));
        });
        connect(create, &QPushButton::clicked, this, [this] {
            containerOf(this).set(currentPromptViewStateProvider, PromptViewState::creating());
        });
        auto *createRow = new QHBoxLayout;
        createRow->setContentsMargins(8, 0, 8, 0);
        createRow->addWidget(create);
        col->addLayout(createRow);
        col->addSpacing(5);
        auto *divider = new QWidget(sidebar);
        divider->setFixedHeight(1);
        setVariant(divider, Variant::divider);
        col->addWidget(divider);

        m_list = new QScrollArea(sidebar);
        m_list->setObjectName(QStringLiteral("promptList"));
        m_list->setFocusPolicy(Qt::NoFocus);
        m_list->setWidgetResizable(true);
        m_list->setFrameShape(QFrame::NoFrame);
        setVariant(m_list, Variant::plain);
        m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        m_list->viewport()->setAutoFillBackground(false);
        col->addWidget(m_list, 1);
        row->addWidget(sidebar);

        auto *line = new Rule(this);
        line->setFixedWidth(1);
        row->addWidget(line);

        m_content = new QWidget(this);
        m_content->setObjectName(QStringLiteral("promptContent"));
        m_contentLayout = new QVBoxLayout(m_content);
        m_contentLayout->setContentsMargins(0, 0, 0, 0);
        row->addWidget(m_content, 1);
        frame->setWidget(inner);
        // setWidget turns the fill on; the shell's background shows through instead.
        inner->setAutoFillBackground(false);

        auto &c = containerOf(this);
        state::listenWhile(this, c, customPromptsProvider,
                           [this](const auto &, const auto &) { schedule(false); });
        state::listenWhile(this, c, currentPromptViewStateProvider,
                           [this](const auto &, const auto &) { schedule(true); });
        buildList();
        updateFirstFocus();
        buildContent(true);
    }

private:
    // Changes may come from a handler of an entry or of the editor itself: apply them once the
    // handler has returned.
    void schedule(bool stateChanged)
    {
        m_stateChanged = m_stateChanged || stateChanged;
        if (m_scheduled)
            return;
        m_scheduled = true;
        QTimer::singleShot(0, this, [this] {
            m_scheduled = false;
            buildList();
            updateFirstFocus();
            if (std::exchange(m_stateChanged, false))
                buildContent(false);
        });
    }

    // A tap changes two entries' marks; a changed list makes only the entries of new records.
    // Entries that stay keep their place, so the scroll position and the focus stay too.
    void buildList()
    {
        auto &c = containerOf(this);
        const CustomPromptList prompts = c.read(customPromptsProvider);
        const PromptViewState view = c.read(currentPromptViewStateProvider);
        const auto isSelected = [&view](const CustomPromptPtr &prompt) {
            return view.isEditing() && view.prompt() && view.prompt()->id == prompt->id;
        };
        bool same = m_page && m_entries.size() == prompts.size() && !prompts.isEmpty();
        for (qsizetype i = 0; same && i < prompts.size(); ++i)
            same = m_entries.at(i)->prompt() == prompts.at(i);
        if (same) {
            for (PromptListEntry *entry : std::as_const(m_entries))
                entry->setSelected(isSelected(entry->prompt()));
            return;
        }
        if (prompts.isEmpty() || m_entries.isEmpty()) {
            makePage(prompts.isEmpty());
            if (prompts.isEmpty())
                return;
        }
        const FocusMemo focus = FocusMemo::take(m_page);
        QHash<const CustomPrompt *, PromptListEntry *> kept;
        for (PromptListEntry *entry : std::as_const(m_entries))
            kept.insert(entry->prompt().get(), entry);
        auto *col = static_cast<QVBoxLayout *>(m_page->layout());
        while (auto *item = col->takeAt(0))
            delete item;
        QList<PromptListEntry *> entries;
        entries.reserve(prompts.size());
        for (const CustomPromptPtr &prompt : prompts) {
            PromptListEntry *entry = kept.take(prompt.get());
            if (entry) {
                entry->setSelected(isSelected(prompt));
            } else {
                entry = new PromptListEntry(prompt, isSelected(prompt), m_page);
                connect(entry, &PromptListEntry::tapped, this, [this, prompt] {
                    containerOf(this).set(currentPromptViewStateProvider,
                                          PromptViewState::editing(prompt));
                });
                entry->show();
            }
            col->addWidget(entry);
            entries.append(entry);
        }
        col->addStretch(1);
        for (PromptListEntry *gone : std::as_const(kept)) {
            gone->hide();
            gone->deleteLater();
        }
        m_entries = std::move(entries);
        // A focused entry whose record went (renamed, deleted) hands the focus to its
        // replacement, or to the entry now in its place.
        if (!focus.isEmpty() && !m_page->isAncestorOf(QApplication::focusWidget()))
            focus.restore(m_page);
    }

    /// The keyboard starts on the open prompt's entry, else on the first, else on Create Prompt.
    void updateFirstFocus()
    {
        QWidget *first = m_entries.isEmpty() ? static_cast<QWidget *>(m_create) : m_entries.first();
        for (PromptListEntry *entry : std::as_const(m_entries)) {
            if (entry->isSelected())
                first = entry;
        }
        setFirstFocus(this, first);
    }

    /// A fresh list page: the note of an empty library, or an empty column for entries.
    void makePage(bool empty)
    {
        m_entries.clear();
        auto *page = new QWidget;
        auto *col = new QVBoxLayout(page);
        if (empty) {
            col->setContentsMargins(8, 8, 8, 8);
            auto *note = plainLabel(QStringLiteral("No custom prompts created yet."), page);
            note->setObjectName(QStringLiteral("noPrompts"));
            note->setWordWrap(true);
            note->setAlignment(Qt::AlignCenter);
            setVariant(note, Variant::smallNote);
            col->addStretch(1);
            col->addWidget(note);
            col->addStretch(1);
        } else {
            col->setContentsMargins(0, 8, 0, 8);
            col->setSpacing(0);
        }
        // The old page goes with its entries; setWidget deletes it.
        m_list->setWidget(page);
        m_page = page;
    }

    void buildContent(bool first)
    {
        const PromptViewState view = containerOf(this).read(currentPromptViewStateProvider);
        if (!first && m_shown && m_shown->keeps(view) && m_current) {
            // Same prompt id: the editor and its unsaved text stay, but it now works on the
            // record the state holds, so a delete after a rename asks with the new name.
            if (auto *editor = qobject_cast<CreatePromptScreen *>(m_current.data());
                editor && view.isEditing())
                editor->setPrompt(view.prompt());
            return;
        }
        // After a save the new editor takes the keyboard in the field the user was in; after
        // Create Prompt, in the name field. A tap on an entry leaves it on the entry.
        QWidget *focus = QApplication::focusWidget();
        const bool focusInEditor = focus && m_content->isAncestorOf(focus);
        const auto *oldEditor = qobject_cast<CreatePromptScreen *>(m_current.data());
        const QString field =
            focusInEditor && oldEditor ? oldEditor->lastField()->objectName() : QString();
        const bool fromCreate = focus == m_create || focusInEditor;
        if (m_current) {
            m_contentLayout->removeWidget(m_current);
            delete m_current.data();
        }
        m_shown = EditorIdentity{view};
        if (view.isCreating()) {
            m_current = new CreatePromptScreen(nullptr, m_content);
        } else if (view.isEditing()) {
            m_current = new CreatePromptScreen(view.prompt(), m_content);
        } else {
            auto *idle = new QWidget(m_content);
            idle->setObjectName(QStringLiteral("promptIdle"));
            auto *col = new QVBoxLayout(idle);
            col->addStretch(1);
            col->addWidget(new Glyph(icons::editNote, 64, 0.3, true, idle), 0, Qt::AlignHCenter);
            col->addSpacing(16);
            auto *text =
                plainLabel(QStringLiteral("Select a prompt to edit or create a new one."), idle);
            text->setObjectName(QStringLiteral("idleNote"));
            setVariant(text, Variant::muted);
            col->addWidget(text, 0, Qt::AlignHCenter);
            col->addStretch(1);
            m_current = idle;
        }
        m_contentLayout->addWidget(m_current);
        m_current->show();
        if (auto *editor = qobject_cast<CreatePromptScreen *>(m_current.data()); editor && !first) {
            if (!field.isEmpty())
                editor->focusFieldLike(field);
            else if (view.isCreating() && fromCreate)
                editor->nameField()->setFocus(Qt::OtherFocusReason);
        }
        // The editor's form scrolls only upright: the editor is never narrower than the form,
        // and a narrower pane scrolls the library sideways instead of cutting the fields.
        if (auto *form = m_current->findChild<QScrollArea *>(); form && form->widget()) {
            m_current->setMinimumWidth(std::max(m_current->minimumSizeHint().width(),
                                                form->widget()->minimumSizeHint().width()
                                                    + form->verticalScrollBar()->sizeHint().width()
                                                    + 2 * form->frameWidth()));
        }
    }

    QScrollArea *m_list = nullptr;
    QPushButton *m_create = nullptr;
    QPointer<QWidget> m_page;
    QList<PromptListEntry *> m_entries;
    QWidget *m_content = nullptr;
    QVBoxLayout *m_contentLayout = nullptr;
    QPointer<QWidget> m_current;
    std::optional<EditorIdentity> m_shown;
    bool m_scheduled = false;
    bool m_stateChanged = false;
};
} // namespace

ContentScreenPtr PromptLibraryScreen::create()
{
    static const ContentScreenPtr instance = std::make_shared<const PromptLibraryScreen>();
    return instance;
}

QWidget *PromptLibraryScreen::build(QWidget *parent) const
{
    return new PromptLibraryView(parent);
}

PromptListEntry::PromptListEntry(CustomPromptPtr prompt, bool selected, QWidget *parent)
    : QFrame(parent)
    , AccessibleChoice(QAccessible::ListItem)
    , m_prompt(std::move(prompt))
    , m_selected(selected)
{
    setObjectName(QStringLiteral("promptEntry"));
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    setAccessibleName(oneLineName(m_prompt->name));
    setFixedHeight(32);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(12, 4, 12, 4);
    row->setSpacing(8);
    const char16_t glyph =
        m_prompt->type == CustomPromptType::improver ? icons::questionAnswer : icons::description;
    m_glyph = new Glyph(glyph, 16, selected ? 1.0 : 0.7, selected, this);
    row->addWidget(m_glyph);
    m_name = plainLabel(QString(), this);
    m_name->setObjectName(QStringLiteral("promptName"));
    m_name->setProperty("selected", selected);
    setVariant(m_name, Variant::entryName);
    m_name->setMinimumWidth(0);
    m_name->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    row->addWidget(m_name, 1);
    elide();
}

void PromptListEntry::setSelected(bool selected)
{
    if (m_selected == selected)
        return;
    m_selected = selected;
    static_cast<Glyph *>(m_glyph)->setLook(selected ? 1.0 : 0.7, selected);
    m_name->setProperty("selected", selected);
    // Property selectors are matched at polish time only.
    m_name->style()->unpolish(m_name);
    m_name->style()->polish(m_name);
    elide();
    announceChosen(this);
    update();
}

void PromptListEntry::elide()
{
    // The look's font comes with the style sheet: measure with it.
    m_name->ensurePolished();
    m_name->setText(
        elidedLine(m_name->fontMetrics(), oneLineName(m_prompt->name), m_name->width()));
    setLiteralToolTip(m_name, m_prompt->name);
}

void PromptListEntry::resizeEvent(QResizeEvent *event)
{
    QFrame::resizeEvent(event);
    elide();
}

void PromptListEntry::paintEvent(QPaintEvent *)
{
    if (!m_selected && !hasFocus())
        return;
    const auto theme = currentTheme(this);
    const QColor primary = theme->colorScheme.primary;
    QPainter p(this);
    p.fillRect(rect(),
               withOpacity(primary, m_selected ? theme->opacity.selected : theme->opacity.hover));
    if (m_selected)
        p.fillRect(QRect(0, 0, 2, height()), primary);
}

void PromptListEntry::mouseReleaseEvent(QMouseEvent *event)
{
    QFrame::mouseReleaseEvent(event);
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        emit tapped();
}

void PromptListEntry::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Space || event->key() == Qt::Key_Return
        || event->key() == Qt::Key_Enter) {
        emit tapped();
        return;
    }
    QFrame::keyPressEvent(event);
}

} // namespace quillmere
