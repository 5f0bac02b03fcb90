// The prompt library and its editor against the real prompt holder and database: the view
// state, the editor's identity, saving, deleting and the placeholder chips.

#include "providers/custom_prompt_provider.h"
#include "providers/prompt_view_state.h"
#include "screens/create_prompt_screen.h"
#include "screens/prompt_library_screen.h"
#include "widgets/kit/message_bar.h"
#include "widgets/kit/modal_dialog.h"
#include "widgets/scope/current_theme.h"
#include "widgets/scope/provider_scope.h"

#include "support/await.h"
#include "support/console_capture.h"
#include "support/fake_platform.h"
#include "support/widget_lookup.h"

#include <QApplication>
#include <QComboBox>
#include <QFontDatabase>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QTextBlock>
#include <QTimer>

using namespace Qt::StringLiterals;
using namespace quillmere;
using test::button;

namespace {
/// The real holder, with a way to put a long list in place without a thousand stores.
class SeededPrompts final : public CustomPromptsNotifier
{
public:
    using CustomPromptsNotifier::CustomPromptsNotifier;
    void seed(CustomPromptList list) { setState(std::move(list)); }
};

// Builds an analysis prompt with template "p" and the given id. The equality rows use it to vary
// the id and the name separately: ids 4 and 4 with names "a" and "b", or ids 4 and 5 with the same
// name "n".
CustomPromptPtr withId(qint64 id, const QString &name = u"n"_s)
{
    return CustomPrompt::create(name, u"p"_s, CustomPromptType::analysis, id);
}
} // namespace

// Each test gets a fresh database instance, fake platform, provider container and a 1000x800
// window carrying the provider scope. open() builds the library into that window. Helpers read the
// prompt list and view state from the container, and widgets only where the test is about widgets.
class PromptLibraryScreenTest : public QObject
{
    Q_OBJECT

    std::unique_ptr<test::FakePlatform> m_platform;
    // The container owns the prompt list and the view state. It outlives the library widget, so a
    // test can delete the library and build it again while that state stays in place.
    std::unique_ptr<state::Container> m_container;
    std::unique_ptr<QWidget> m_window;
    // A QPointer, so it reads as null once a test deletes the library with delete
    // m_library.data(). open() simply overwrites it with the next build.
    QPointer<QWidget> m_library;

    state::Container &c() { return *m_container; }
    AppDatabase &db() { return *AppDatabase::instance(); }
    // A snapshot of the holder's current list. Tests compare it with what the database returns to
    // check that both agree.
    CustomPromptList prompts() { return c().read(customPromptsProvider); }
    // Which prompt, if any, the editor is meant to show. Tests read it from the container rather
    // than from the editor widget.
    PromptViewState view() { return c().read(currentPromptViewStateProvider); }
    /// Statements answer in issue order: once this answers, everything before has too.
    void settle()
    {
        // The database answers in issue order, so awaiting a fresh query also waits for every
        // earlier statement. The two event passes after it let work queued by those answers, and
        // work that this work queues in turn, run before the test checks.
        test::await(db().getAllPrompts());
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
    }

    void addStored(const QString &name, const QString &text,
                   CustomPromptType type = CustomPromptType::analysis)
    {
        // Goes through the holder's addPrompt rather than the database, so the holder's list and
        // the stored rows agree. The event pass lets the list change reach the widgets.
        test::await(
            c().notifier(customPromptsProvider).addPrompt(CustomPrompt::create(name, text, type)));
        QCoreApplication::processEvents();
    }

    void open()
    {
        // Builds a fresh library on each call. Sizing it to the window and showing it matters
        // because editor() and entries() only count visible widgets.
        m_library = PromptLibraryScreen::create()->build(m_window.get());
        m_library->resize(m_window->size());
        m_library->show();
    }
    CreatePromptScreen *editor() const
    {
        // Takes the first visible editor, so hidden editors among the children do not count.
        // nullptr means no editor is shown, as on a first visit with the idle note.
        for (auto *e : m_library->findChildren<CreatePromptScreen *>()) {
            if (e->isVisible())
                return e;
        }
        return nullptr;
    }
    QList<PromptListEntry *> entries() const
    {
        QList<PromptListEntry *> list;
        // Only visible entries are collected. Tests use the index as the position in the list, so
        // index 0 is the first prompt stored.
        for (auto *e : m_library->findChildren<PromptListEntry *>()) {
            if (e->isVisible())
                list.append(e);
        }
        return list;
    }
    void tapEntry(int index)
    {
        // A fixed point near the entry's top-left corner, inside the entry, so the press lands on
        // the entry itself and not on its border.
        QTest::mouseClick(entries().at(index), Qt::LeftButton, {}, QPoint(20, 10));
        QCoreApplication::processEvents();
    }
    void pressCreate()
    {
        button(m_library, u"Create Prompt"_s)->click();
        QCoreApplication::processEvents();
    }
    void save()
    {
        CreatePromptScreen *e = editor();
        // Picks the button by the editor's mode: "Save Changes" once a stored prompt is loaded,
        // "Create Prompt" while creating. No events are processed after the click, so callers
        // either wait with QTRY_ or check isLoading() straight away while the save is still
        // running.
        QPushButton *b = button(e, e->prompt() ? u"Save Changes"_s : u"Create Prompt"_s);
        QVERIFY(b);
        b->click();
    }
    void fill(const QString &name, const QString &text, int type = 0)
    {
        editor()->nameField()->setText(name);
        editor()->templateField()->setPlainText(text);
        // Index 0 of the type menu is analysis and index 1 is improver. The save test compares
        // int(stored->type) with this index, so the menu order matches the enum values.
        editor()->typeMenu()->setCurrentIndex(type);
    }
    // Dereferences the current bar without a check, so callers first verify that a bar is shown.
    QColor barColour() { return MessageBar::current(m_window.get())->backgroundColor(); }

private Q_SLOTS:
    void init()
    {
        // The database is reset before the container is made, so the container's providers see the
        // fresh instance. settle() then waits until that instance answers a query before any
        // widget is built.
        AppDatabase::resetInstanceForTesting();
        m_platform = std::make_unique<test::FakePlatform>();
        m_container = std::make_unique<state::Container>();
        settle();
        m_window = std::make_unique<QWidget>();
        // The scope must be set before open(), because the screens reach the container through
        // their window.
        setProviderScope(m_window.get(), m_container.get());
        m_window->resize(1000, 800);
        // The looks come from the application style sheet, as in the application.
        qApp->setStyleSheet(currentTheme(m_window.get())->styleSheet());
        m_window->show();
        // Waits for the window to be exposed, so geometry and visibility are real when tests query
        // them.
        QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
    }
    void cleanup()
    {
        // Closes any modal dialogs still open, topmost first, answering each with no value, before
        // the window that owns them goes away.
        while (auto *dialog = m_window ? ModalDialog::top(m_window.get()) : nullptr)
            dialog->done(std::nullopt);
        m_window.reset();
        // The empty style sheet keeps this test's look from carrying into the next one.
        qApp->setStyleSheet(QString());
        // Drains pending database answers while the container that receives them still exists.
        // Teardown then runs in the reverse order of init.
        settle();
        m_container.reset();
        AppDatabase::resetInstanceForTesting();
        m_platform.reset();
    }

    void viewState_equality_followsKindRules_data()
    {
        // pair indexes the pairs array in the test below, so the row order here and the array
        // order must match.
        QTest::addColumn<int>("pair");
        QTest::addColumn<bool>("equal");
        QTest::addRow("idle, idle") << 0 << true;
        QTest::addRow("creating, another creating") << 1 << false;
        QTest::addRow("creating, itself") << 2 << true;
        QTest::addRow("editing, same id other object") << 3 << true;
        QTest::addRow("editing, other id same name") << 4 << false;
        QTest::addRow("editing, idle") << 5 << false;
        QTest::addRow("creating, idle") << 6 << false;
    }
    // Each row is checked both ways round and, when equal, also for equal hashes, as hashed
    // containers need. Two separate creating() calls are unequal while one creating state equals
    // itself, so each creating state has its own identity. Editing states compare by prompt id
    // only: id 4 named "a" equals id 4 named "b", while ids 4 and 5 with the same name differ.
    void viewState_equality_followsKindRules()
    {
        QFETCH(int, pair);
        QFETCH(bool, equal);
        const PromptViewState creating = PromptViewState::creating();
        const std::pair<PromptViewState, PromptViewState> pairs[] = {
            {PromptViewState::idle(), PromptViewState::idle()},
            {PromptViewState::creating(), PromptViewState::creating()},
            {creating, creating},
            {PromptViewState::editing(withId(4, u"a"_s)),
             PromptViewState::editing(withId(4, u"b"_s))},
            {PromptViewState::editing(withId(4)), PromptViewState::editing(withId(5))},
            {PromptViewState::editing(withId(4)), PromptViewState::idle()},
            {PromptViewState::creating(), PromptViewState::idle()},
        };
        const auto &[a, b] = pairs[pair];
        QCOMPARE(a == b, equal);
        QCOMPARE(b == a, equal);
        if (equal)
            QCOMPARE(qHash(a), qHash(b));
    }

    // Shows that the view state lives in the container and not in the library. It starts idle, and
    // editing id 3, set before the library exists, is still editing id 3 after the library is
    // built and deleted.
    void viewState_provider_idleAtFirstAndKeptWithoutLibrary()
    {
        QVERIFY(view().isIdle());
        c().set(currentPromptViewStateProvider, PromptViewState::editing(withId(3)));
        open();
        delete m_library.data();
        QVERIFY(view().isEditing());
        QCOMPARE(view().prompt()->id, std::optional<qint64>(3));
    }

    // The first visit shows the idle note and the empty-list text and no editor. The sidebar width
    // of 200 and the back button's accessible name are fixed values.
    void library_firstVisit_idleNoteAndEmptyList()
    {
        open();
        QVERIFY(m_library->findChild<QWidget *>(u"promptIdle"_s)->isVisible());
        QVERIFY(m_library->findChild<QLabel *>(u"noPrompts"_s)->isVisible());
        QCOMPARE(m_library->findChild<QLabel *>(u"noPrompts"_s)->text(),
                 u"No custom prompts created yet."_s);
        // Small body text.
        QCOMPARE(m_library->findChild<QLabel *>(u"noPrompts"_s)->font().pixelSize(), 12);
        QVERIFY(!editor());
        QCOMPARE(m_library->findChild<QWidget *>(u"promptSidebar"_s)->width(), 200);
        QCOMPARE(m_library->findChild<QWidget *>(u"backButton"_s)->accessibleName(), u"Back"_s);
    }

    // Two prompts with one name give two entries. Tapping the second selects only that entry and
    // loads its text "two", so the selection follows the id rather than the name.
    void library_sameNames_listedTwiceHighlightedById()
    {
        addStored(u"Twin"_s, u"one"_s);
        addStored(u"Twin"_s, u"two"_s);
        open();
        QCOMPARE(entries().size(), 2);
        tapEntry(1);
        QTRY_VERIFY(view().isEditing());
        QTRY_VERIFY(entries().size() == 2 && entries().at(1)->isSelected());
        QVERIFY(!entries().at(0)->isSelected());
        QCOMPARE(editor()->templateField()->toPlainText(), u"two"_s);
    }

    // Steps: C = press Create, 0/1 = tap entry; then type into the name and check whether the
    // next step keeps what was typed.
    void editorIdentity_steps_keepOrDropUnsavedText_data()
    {
        QTest::addColumn<QString>("first");
        QTest::addColumn<QString>("second");
        QTest::addColumn<bool>("kept");
        QTest::addRow("Create twice drops the text") << u"C"_s << u"C"_s << false;
        QTest::addRow("tap on the open entry keeps it") << u"0"_s << u"0"_s << true;
        QTest::addRow("another entry drops it") << u"0"_s << u"1"_s << false;
        QTest::addRow("entry after Create drops it") << u"C"_s << u"0"_s << false;
    }
    // before is a QPointer, so a replaced editor reads as null instead of dangling. kept requires
    // both the same editor object and the typed name. This follows the view-state equality: each
    // Create makes a new creating state, and a tap on the open entry gives an equal editing state.
    void editorIdentity_steps_keepOrDropUnsavedText()
    {
        QFETCH(QString, first);
        QFETCH(QString, second);
        QFETCH(bool, kept);
        addStored(u"First"_s, u"a"_s);
        addStored(u"Second"_s, u"b"_s);
        open();
        const auto step = [&](const QString &s) {
            if (s == u"C"_s)
                pressCreate();
            else
                tapEntry(s.toInt());
        };
        step(first);
        QTRY_VERIFY(editor());
        QPointer<CreatePromptScreen> before = editor();
        before->nameField()->setText(u"typed"_s);
        step(second);
        // An extra event pass, so any replacement editor has been built before the identity check.
        QCoreApplication::processEvents();
        QTRY_VERIFY(editor());
        QCOMPARE(editor() == before.data(), kept);
        QCOMPARE(editor()->nameField()->text() == u"typed"_s, kept);
    }

    // Leaving and returning: the container still names the prompt, so the new library shows its
    // editor at once without a QTRY wait. The editor holds the stored name and text, not the
    // unsaved "unsaved", and the entry is selected again.
    void library_leaveAndReturn_showsPromptWithoutUnsavedEdits()
    {
        addStored(u"Kept"_s, u"text"_s);
        open();
        tapEntry(0);
        QTRY_VERIFY(editor());
        editor()->nameField()->setText(u"unsaved"_s);
        delete m_library.data();
        open();
        QVERIFY(editor());
        QCOMPARE(editor()->nameField()->text(), u"Kept"_s);
        QCOMPARE(editor()->templateField()->toPlainText(), u"text"_s);
        QVERIFY(entries().at(0)->isSelected());
    }

    void save_newPrompt_storedAndOpenedForEditing_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("type");
        QTest::addColumn<QString>("text");
        // Text with a placeholder is used for every row except the last, which checks characters a
        // text document would change.
        const QString text = u"Look at {file_contents}"_s;
        QTest::addRow("analysis") << u"Review"_s << 0 << text;
        QTest::addRow("improver") << u"Sharpen"_s << 1 << text;
        QTest::addRow("spaces kept as typed") << u"   "_s << 0 << text;
        // 98 'x' plus an emoji that takes two UTF-16 code units gives 100 units, which the
        // database accepts. The refused row uses 99 + 2 = 101.
        QTest::addRow("100 code units") << QString(98, u'x') + u"\U0001F600"_s << 0 << text;
        // The template reaches the database as typed, not as the field's document reads it.
        QTest::addRow("no-break space and line separator")
            << u"Exact"_s << 0 << u"Look\u00a0at\u2028{file_contents}"_s;
    }
    // After a new prompt is saved, the view edits the stored prompt, the very pointer at the head
    // of the holder's list. The editor switches to the edit title with Delete and Save Changes,
    // and the database holds one row.
    void save_newPrompt_storedAndOpenedForEditing()
    {
        QFETCH(QString, name);
        QFETCH(int, type);
        QFETCH(QString, text);
        open();
        pressCreate();
        QTRY_VERIFY(editor());
        fill(name, text, type);
        save();
        QTRY_VERIFY(view().isEditing());
        // The switch from creating to editing and the end of loading come only after the store
        // answers, hence the wait on all three conditions.
        QTRY_VERIFY(editor() && editor()->prompt() && !editor()->isLoading());
        QCOMPARE(prompts().size(), 1);
        const CustomPromptPtr stored = prompts().constFirst();
        QCOMPARE(view().prompt(), stored);
        QCOMPARE(stored->name, name);
        QCOMPARE(stored->prompt, text);
        QCOMPARE(int(stored->type), type);
        QCOMPARE(editor()->findChild<QLabel *>(u"editorTitle"_s)->text(), u"Edit Prompt"_s);
        QVERIFY(button(editor(), u"Delete"_s));
        QVERIFY(button(editor(), u"Save Changes"_s));
        QCOMPARE(test::await(db().getAllPrompts()).size(), 1);
    }

    // Shift+Return is typed into the focused template field. The stored text holds a plain line
    // feed at that point, even though the template is otherwise saved exactly as typed.
    void editor_shiftEnter_savedAsLineFeed()
    {
        open();
        pressCreate();
        QTRY_VERIFY(editor());
        editor()->nameField()->setText(u"Lines"_s);
        auto *field = editor()->templateField();
        field->setFocus(Qt::TabFocusReason);
        QTest::keyClicks(field, u"Q={question}"_s);
        QTest::keyClick(field, Qt::Key_Return, Qt::ShiftModifier);
        QTest::keyClick(field, 'Z');
        save();
        QTRY_COMPARE(prompts().size(), 1);
        QCOMPARE(prompts().constFirst()->prompt, u"Q={question}\nZ"_s);
    }

    void deleteDialog_opensOnItsFirstButton()
    {
        // Keyboard focus, read below through QApplication::focusWidget, only lands in the active
        // window, so the test waits for activation first.
        QVERIFY(QTest::qWaitForWindowActive(m_window.get()));
        addStored(u"Gone"_s, u"text"_s);
        open();
        QTRY_COMPARE(entries().size(), 1);
        tapEntry(0);
        QTRY_VERIFY(editor() && editor()->prompt());
        button(editor(), u"Delete"_s)->click();
        QTRY_VERIFY(ModalDialog::top(m_window.get()));
        // The dialog's first button takes focus when the dialog opens. The test checks that this
        // button belongs to the topmost dialog and reads "Cancel".
        auto *first = qobject_cast<QPushButton *>(QApplication::focusWidget());
        QVERIFY(first);
        QVERIFY(ModalDialog::top(m_window.get())->isAncestorOf(first));
        QCOMPARE(first->text(), u"Cancel"_s);
    }

    void save_refusedByDatabase_redMessageNothingStored_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("text");
        // 99 'x' plus a two-unit emoji makes 101 code units. The empty template is the other row.
        // Both pass the editor's own name check and are refused only by the database.
        QTest::addRow("101 code units") << QString(99, u'x') + u"\U0001F600"_s << u"t"_s;
        QTest::addRow("empty template") << u"Name"_s << QString();
    }
    void save_refusedByDatabase_redMessageNothingStored()
    {
        QFETCH(QString, name);
        QFETCH(QString, text);
        open();
        pressCreate();
        QTRY_VERIFY(editor());
        // The creating state is copied before saving, so the test can later check that the very
        // same state, not just another creating state, is still current.
        const PromptViewState creating = view();
        QPointer<CreatePromptScreen> e = editor();
        fill(name, text);
        save();
        QTRY_VERIFY(MessageBar::current(m_window.get()));
        QVERIFY(MessageBar::current(m_window.get())->text().startsWith(u"Error saving prompt: "_s));
        // Checked against the fixed error colour along with the "Error saving prompt: " prefix.
        QCOMPARE(barColour(), QColor::fromRgba(0xFFF44336));
        QTRY_VERIFY(!e->isLoading());
        // After a refused save, loading ends, the view state keeps its identity, the same editor
        // stays open, and neither the holder nor the database has a row.
        QVERIFY(view() == creating);
        QCOMPARE(editor(), e.data());
        QVERIFY(prompts().isEmpty());
        QVERIFY(test::await(db().getAllPrompts()).isEmpty());
    }

    // An empty name is caught by the editor itself. The message appears only after pressing save,
    // no loading starts, and settle() confirms that nothing reached the store.
    void save_emptyName_messageOnlyOnSave()
    {
        open();
        pressCreate();
        QTRY_VERIFY(editor());
        QVERIFY(!editor()->nameError()->isVisible());
        editor()->templateField()->setPlainText(u"t"_s);
        save();
        QVERIFY(editor()->nameError()->isVisible());
        QCOMPARE(editor()->nameError()->text(), u"Please enter a name"_s);
        QVERIFY(!editor()->isLoading());
        settle();
        QVERIFY(prompts().isEmpty());
    }

    // A new prompt identical in name, text and type to a stored one is still stored as a second
    // row. The view then edits the older prompt's id, not the new row.
    void save_duplicateOfOlderPrompt_selectsTheOlder()
    {
        addStored(u"Same"_s, u"body"_s, CustomPromptType::improver);
        const CustomPromptPtr older = prompts().constFirst();
        open();
        pressCreate();
        QTRY_VERIFY(editor());
        fill(u"Same"_s, u"body"_s, 1);
        save();
        QTRY_COMPARE(prompts().size(), 2);
        QTRY_VERIFY(view().isEditing());
        QCOMPARE(view().prompt()->id, older->id);
    }

    // Saving a stored prompt keeps the same editor object. The holder, the view's prompt and the
    // list entry's label all take the new values, and success shows no message bar.
    void save_existingPrompt_updatesAndKeepsEditor()
    {
        addStored(u"Old"_s, u"old text"_s);
        open();
        tapEntry(0);
        QTRY_VERIFY(editor());
        QPointer<CreatePromptScreen> e = editor();
        fill(u"New"_s, u"new text"_s, 1);
        save();
        QTRY_COMPARE(prompts().constFirst()->name, u"New"_s);
        QTRY_VERIFY(!e->isLoading());
        QCOMPARE(editor(), e.data());
        QCOMPARE(view().prompt()->prompt, u"new text"_s);
        QCOMPARE(view().prompt()->type, CustomPromptType::improver);
        QTRY_COMPARE(entries().constFirst()->prompt()->name, u"New"_s);
        QVERIFY(!MessageBar::current(m_window.get()));
    }

    void save_leavingWhileSaving_storesButLeavesViewState()
    {
        open();
        pressCreate();
        QTRY_VERIFY(editor());
        const PromptViewState creating = view();
        fill(u"Left"_s, u"body"_s);
        save();
        // Checked right after the click, before any event pass, while the store is still pending.
        QVERIFY(editor()->isLoading());
        // The library is deleted while the save is in flight.
        delete m_library.data();
        settle();
        QTRY_COMPARE(prompts().size(), 1);
        // Gives any late reply a chance to change the view. The store still completes, but the
        // view keeps the same creating state.
        QTest::qWait(20);
        QVERIFY(view() == creating);
        QVERIFY(view().isCreating());
    }

    void delete_answer_deletesOnlyOnYes_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<bool>("deleted");
        QTest::addColumn<QString>("renamed"); // saved before the delete; empty: no save
        QTest::addRow("Delete") << u"Delete"_s << true << QString();
        QTest::addRow("Cancel") << u"Cancel"_s << false << QString();
        // A click at (3,3) on the dialog widget, which this row treats as a click beside the box.
        QTest::addRow("click beside") << u"barrier"_s << false << QString();
        QTest::addRow("Delete after a saved rename") << u"Delete"_s << true << u"Renamed"_s;
    }
    // The question must quote the current name, which after a saved rename is the new one. Cancel
    // and the click beside close the dialog and leave the prompt, the editor and the editing view.
    // Delete empties the holder and the database, returns the view to idle, removes the editor and
    // shows "Prompt deleted." in the success colour.
    void delete_answer_deletesOnlyOnYes()
    {
        QFETCH(QString, how);
        QFETCH(bool, deleted);
        QFETCH(QString, renamed);
        addStored(u"Doomed"_s, u"t"_s);
        open();
        tapEntry(0);
        QTRY_VERIFY(editor());
        QPointer<CreatePromptScreen> e = editor();
        if (!renamed.isEmpty()) {
            e->nameField()->setText(renamed);
            save();
            QTRY_COMPARE(view().prompt()->name, renamed);
            QTRY_VERIFY(!e->isLoading());
            QCOMPARE(editor(), e.data());
        }
        button(e, u"Delete"_s)->click();
        QTRY_VERIFY(ModalDialog::top(m_window.get()));
        ModalDialog *dialog = ModalDialog::top(m_window.get());
        const QString name = renamed.isEmpty() ? u"Doomed"_s : renamed;
        bool asked = false;
        // Any label in the dialog whose text matches exactly counts as the question.
        for (auto *l : dialog->findChildren<QLabel *>())
            asked |= l->text()
                     == u"Are you sure you want to delete the prompt \""_s + name
                            + u"\"? This action cannot be undone."_s;
        QVERIFY(asked);
        if (how == u"barrier"_s)
            QTest::mouseClick(dialog, Qt::LeftButton, {}, QPoint(3, 3));
        else
            button(dialog, how)->click();
        if (!deleted) {
            QTRY_VERIFY(!ModalDialog::top(m_window.get()));
            settle();
            QCOMPARE(prompts().size(), 1);
            QCOMPARE(editor(), e.data());
            QVERIFY(view().isEditing());
            return;
        }
        QTRY_VERIFY(prompts().isEmpty());
        QTRY_VERIFY(view().isIdle());
        QTRY_VERIFY(MessageBar::current(m_window.get()));
        QCOMPARE(MessageBar::current(m_window.get())->text(), u"Prompt deleted."_s);
        QCOMPARE(barColour(), QColor::fromRgba(0xFF4CAF50));
        QTRY_VERIFY(!editor());
        QVERIFY(test::await(db().getAllPrompts()).isEmpty());
    }

    void chips_insert_appendReplaceOrWarn_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("anchor"); // -1: the caret was never placed
        QTest::addColumn<int>("position");
        QTest::addColumn<QString>("result");
        QTest::addColumn<bool>("warned");
        // An anchor of -1 skips placing a caret, so the chip appends to the end.
        QTest::addRow("no caret appends") << u"Q: "_s << -1 << -1 << u"Q: {question}"_s << false;
        // Anchor 2 and position 4 in "a XX b" select "XX", and the chip replaces it. The next row
        // gives the same result with the selection made right to left.
        QTest::addRow("left to right") << u"a XX b"_s << 2 << 4 << u"a {question} b"_s << false;
        QTest::addRow("right to left") << u"a XX b"_s << 4 << 2 << u"a {question} b"_s << false;
        // The text already holds the placeholder, so it stays unchanged and a warning is shown
        // instead.
        QTest::addRow("already added") << u"{question}"_s << 0 << 0 << u"{question}"_s << true;
    }
    void chips_insert_appendReplaceOrWarn()
    {
        QFETCH(QString, text);
        QFETCH(int, anchor);
        QFETCH(int, position);
        QFETCH(QString, result);
        QFETCH(bool, warned);
        open();
        pressCreate();
        QTRY_VERIFY(editor());
        CreatePromptScreen *e = editor();
        // Index 1 is improver, the type under which the {question} chip is shown.
        e->typeMenu()->setCurrentIndex(1);
        HintedTextEdit *field = e->templateField();
        field->setPlainText(text);
        // Focus is moved to the name field, so the chip click itself has to return focus to the
        // template field, as checked below.
        e->nameField()->setFocus();
        if (anchor >= 0) {
            // The click into the viewport gives the field focus and a placed cursor first. The
            // selection is then set by hand, and focus moves away again while the field keeps its
            // cursor for the chip to use.
            QTest::mouseClick(field->viewport(), Qt::LeftButton, {}, QPoint(4, 4));
            QTextCursor cursor = field->textCursor();
            cursor.setPosition(anchor);
            cursor.setPosition(position, QTextCursor::KeepAnchor);
            field->setTextCursor(cursor);
            e->nameField()->setFocus();
        }
        QPushButton *chip = button(e, u"{question}"_s);
        QVERIFY(chip && chip->isVisible());
        chip->click();
        QCOMPARE(field->toPlainText(), result);
        QTRY_VERIFY(field->hasFocus());
        MessageBar *bar = MessageBar::current(m_window.get());
        QCOMPARE(bool(bar), warned);
        if (warned) {
            QCOMPARE(bar->text(), u"{question} already added."_s);
            // The warning lasts 1000 ms and uses its own colour.
            QCOMPARE(bar->options().durationMs, 1000);
            QCOMPARE(barColour(), QColor::fromRgba(0xFFFF9800));
        } else {
            // The caret ends just after the inserted placeholder, which is 10 characters long. For
            // "a {question} b" that is 2 + 10 = 12, and for "Q: {question}" it is 3 + 10 = 13, the
            // end of the text.
            QCOMPARE(field->textCursor().position(), result.indexOf(u"{question}"_s) + 10);
        }
    }

    // The sizes, weights and italics of the key texts, with an
    // existing prompt open (its entry selected, the other not).
    void tap_thousandPrompts_keepsScrollPositionAndFocus_data()
    {
        QTest::addColumn<bool>("byKey");
        QTest::addRow("click") << false;
        QTest::addRow("space") << true;
    }
    // Replaces the container with one whose holder is a SeededPrompts. The old window goes first
    // because its scope points at the old container. The style sheet set in init stays applied.
    void tap_thousandPrompts_keepsScrollPositionAndFocus()
    {
        QFETCH(bool, byKey);
        m_window.reset();
        m_container = std::make_unique<state::Container>(
            std::vector<state::Override>{customPromptsProvider.overrideWith([](state::Ref &ref) {
                return CustomPromptsNotifier::create<SeededPrompts>(ref.watch(databaseProvider));
            })});
        // The holder loads the stored (empty) list when first read: let that pass first.
        c().read(customPromptsProvider);
        settle();
        CustomPromptList list;
        // 1000 prompts with ids 1 to 1000 and alternating types: odd i is improver and even i is
        // analysis.
        for (int i = 0; i < 1000; ++i)
            list.append(CustomPrompt::create(
                u"Prompt %1"_s.arg(i), u"Text %1"_s.arg(i),
                i % 2 ? CustomPromptType::improver : CustomPromptType::analysis, i + 1));
        // The cast holds only because of the override installed above.
        static_cast<SeededPrompts &>(c().notifier(customPromptsProvider)).seed(list);
        m_window = std::make_unique<QWidget>();
        setProviderScope(m_window.get(), m_container.get());
        m_window->resize(1000, 800);
        m_window->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
        open();
        QTRY_COMPARE(entries().size(), 1000);

        auto *scroll = m_library->findChild<QScrollArea *>(u"promptList"_s);
        QVERIFY(scroll);
        // A maximum above 10000 shows the list is long enough to scroll. The bar is then set to
        // half of it.
        QTRY_VERIFY(scroll->verticalScrollBar()->maximum() > 10000);
        scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum() / 2);
        const int position = scroll->verticalScrollBar()->value();
        // An entry in the middle of the viewport.
        const QPoint middle = scroll->viewport()->rect().center();
        PromptListEntry *target = nullptr;
        for (auto *e : entries()) {
            // Each entry's origin is mapped into viewport coordinates and compared with the
            // viewport centre. Entries do not overlap, so at most one matches.
            if (QRect(e->mapTo(scroll->viewport(), QPoint(0, 0)), e->size()).contains(middle))
                target = e;
        }
        QVERIFY(target);
        const CustomPromptPtr prompt = target->prompt();
        target->setFocus(Qt::TabFocusReason);
        if (byKey)
            QTest::keyClick(target, Qt::Key_Space);
        else
            QTest::mouseClick(target, Qt::LeftButton, {}, QPoint(20, 10));
        // Both the click and the Space key must open the editor on exactly the targeted id.
        QTRY_VERIFY(editor() && editor()->prompt() && editor()->prompt()->id == prompt->id);
        QTest::qWait(20);

        // After opening, the scroll position is unchanged, focus stays on the chosen entry, and
        // exactly one of the 1000 entries is selected.
        QCOMPARE(scroll->verticalScrollBar()->value(), position);
        auto *focused = qobject_cast<PromptListEntry *>(QApplication::focusWidget());
        QVERIFY(focused);
        QCOMPARE(focused->prompt(), prompt);
        QVERIFY(focused->isSelected());
        int marked = 0;
        for (auto *e : entries())
            marked += e->isSelected() ? 1 : 0;
        QCOMPARE(marked, 1);
        // The next Tab moves on from the entry, not from the top of the window.
        QTest::keyClick(focused, Qt::Key_Tab);
        QVERIFY(QApplication::focusWidget() != focused);
        QVERIFY(m_library->isAncestorOf(QApplication::focusWidget()));
    }

    void looks_keyTexts_statedFontSizeWeightItalic_data()
    {
        // which is an object name, or selectedEntry/otherEntry, meaning the name label inside
        // entry 0 or entry 1.
        QTest::addColumn<QString>("which");
        QTest::addColumn<int>("size");
        QTest::addColumn<int>("weight");
        QTest::addColumn<bool>("italic");
        QTest::addRow("sidebar title") << u"sidebarTitle"_s << 14 << 500 << false;
        QTest::addRow("Create Prompt button") << u"createPromptButton"_s << 12 << 500 << false;
        QTest::addRow("selected entry") << u"selectedEntry"_s << 12 << 600 << false;
        QTest::addRow("other entry") << u"otherEntry"_s << 12 << 400 << false;
        QTest::addRow("editor title") << u"editorTitle"_s << 18 << 600 << false;
        QTest::addRow("Delete button") << u"deletePromptButton"_s << 13 << 500 << false;
        QTest::addRow("Save Changes button") << u"savePromptButton"_s << 13 << 500 << false;
        QTest::addRow("field label") << u"formLabel"_s << 13 << 500 << false;
        QTest::addRow("name field") << u"promptName"_s << 13 << 400 << false;
        QTest::addRow("template note") << u"templateNote"_s << 12 << 400 << true;
    }
    // Fonts come from the application style sheet set in init. ensurePolished() applies it before
    // the font is read.
    void looks_keyTexts_statedFontSizeWeightItalic()
    {
        QFETCH(QString, which);
        QFETCH(int, size);
        QFETCH(int, weight);
        QFETCH(bool, italic);
        addStored(u"first"_s, u"p"_s);
        addStored(u"second"_s, u"p"_s);
        open();
        tapEntry(0);
        QTRY_VERIFY(editor() && entries().size() == 2 && entries().at(0)->isSelected());
        QWidget *w = nullptr;
        if (which.endsWith(u"Entry"_s)) {
            w = entries()
                    .at(which == u"selectedEntry"_s ? 0 : 1)
                    ->findChild<QLabel *>(u"promptName"_s);
        } else {
            // Sidebar texts are searched under the library and the rest under the editor. The last
            // visible match is taken.
            const bool sidebar = which == u"sidebarTitle"_s || which == u"createPromptButton"_s;
            QWidget *root = sidebar ? m_library.data() : editor();
            for (auto *candidate : root->findChildren<QWidget *>(which)) {
                if (candidate->isVisible())
                    w = candidate;
            }
        }
        QVERIFY(w);
        w->ensurePolished();
        QCOMPARE(w->font().pixelSize(), size);
        QCOMPARE(w->font().weight(), weight);
        QCOMPARE(w->font().italic(), italic);
    }

    // The template field: monospace 13 with line height 2.0 (also after a whole new text), at
    // least 12 lines high, and its hint smaller and fainter.
    void templateField_look_monospaceLineHeightAndHint()
    {
        open();
        pressCreate();
        QTRY_VERIFY(editor());
        HintedTextEdit *field = editor()->templateField();
        field->ensurePolished();
        QCOMPARE(field->font().family(),
                 QFontDatabase::systemFont(QFontDatabase::FixedFont).family());
        QCOMPARE(field->font().pixelSize(), 13);
        // Line height 2.0 at 13 px gives 26 px per line, so twelve lines need at least 12 × 26 =
        // 312 px.
        QVERIFY(field->height() >= 12 * 26);
        QCOMPARE(field->hintLook().pixelSize, 12);
        QCOMPARE(field->hintLook().lineHeight, 1.5);
        QCOMPARE(field->hintLook().opacity, 0.3);
        // setPlainText builds new blocks, so each block is checked again for the fixed 26 px line
        // height.
        field->setPlainText(u"one\ntwo"_s);
        for (QTextBlock b = field->document()->begin(); b.isValid(); b = b.next()) {
            QCOMPARE(b.blockFormat().lineHeightType(), int(QTextBlockFormat::FixedHeight));
            QCOMPARE(b.blockFormat().lineHeight(), 26.0);
        }
    }

    // Analysis hides the {question} chip, while improver shows the {analysis} chip and its note.
    // Switching back to analysis hides the chips again but keeps the inserted "{analysis}" text
    // and the name, and swaps the hint to the analysis wording.
    void typeMenu_improverToAnalysis_hidesChipsKeepsText()
    {
        open();
        pressCreate();
        QTRY_VERIFY(editor());
        CreatePromptScreen *e = editor();
        QVERIFY(!button(e, u"{question}"_s)->isVisible());
        e->typeMenu()->setCurrentIndex(1);
        QVERIFY(button(e, u"{analysis}"_s)->isVisible());
        QCOMPARE(e->findChild<QLabel *>(u"templateNote"_s)->text(),
                 u"Define how you want to improve user questions"_s);
        button(e, u"{analysis}"_s)->click();
        e->nameField()->setText(u"kept"_s);
        e->typeMenu()->setCurrentIndex(0);
        QCOMPARE(e->selectedType(), CustomPromptType::analysis);
        QVERIFY(!button(e, u"{analysis}"_s)->isVisible());
        QCOMPARE(e->templateField()->toPlainText(), u"{analysis}"_s);
        QCOMPARE(e->nameField()->text(), u"kept"_s);
        QCOMPARE(e->templateField()->hint(), u"Enter instructions for analyzing file content..."_s);
    }
};

// Runs each private slot as a test, with init() before it and cleanup() after it, and runs the
// slots ending in _data to supply rows to their tests.
QTEST_MAIN(PromptLibraryScreenTest)
#include "prompt_library_screen_test.moc"
