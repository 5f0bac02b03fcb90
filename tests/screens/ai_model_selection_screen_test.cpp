// The model selection screen: sections, the highlight, the build-time sync, the row tap and the
// custom-model dialogs, against a fake custom-model store.

#include "main_startup.h"
#include "providers/ai_provider.h"
#include "providers/custom_model_provider.h"
#include "screens/ai_model_selection_screen.h"
#include "screens/ai_model_selection_screen_state.h"
#include "screens/code_context_screen_content.h"
#include "widgets/kit/message_bar.h"
#include "widgets/kit/modal_dialog.h"
#include "widgets/kit/style_kit.h"
#include "widgets/scope/current_theme.h"
#include "widgets/scope/provider_scope.h"
#include "widgets/shell/app_shell.h"
#include "widgets/shell/routes.h"

#include "support/await.h"
#include "support/fake_model_store.h"
#include "support/widget_lookup.h"

#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScopeGuard>
#include <QTest>
#include <QToolButton>

using namespace Qt::StringLiterals;
using namespace quillmere;
using test::button;

namespace {
// Minimal content screen known only by its type name. It serves as the settings destination, so a
// test can tell where navigation went.
class OtherScreen final : public ContentScreen
{
public:
    explicit OtherScreen(QString name)
        : m_name(std::move(name))
    {}
    // Builds an empty widget; no test looks inside it.
    QWidget *build(QWidget *parent) const override { return new QWidget(parent); }
    QString typeName() const override { return m_name; }

private:
    QString m_name;
};

// Builds a custom model record with a fixed brand, the description "Mine", no badge and a 32000
// context window. id is the key the fake store records for updates and deletes.
AIModel custom(std::int64_t id, const QString &name, const QString &code)
{
    return AIModel{name, u"Mine"_s, AIBrand::google, code, 32000, std::nullopt, id};
}
} // namespace

// Each test calls start() to build a container and a shown window, then open() to build the screen
// inside it. init gives each test a fresh store, and cleanup closes dialogs and destroys the
// window before the container.
class AiModelSelectionScreenTest : public QObject
{
    Q_OBJECT

    std::shared_ptr<test::FakeModelStore> m_store;
    std::unique_ptr<state::Container> m_container;
    // cleanup resets this before m_container, so the window and its widgets go while the container
    // they are scoped to still exists.
    std::unique_ptr<QWidget> m_window;
    // A QPointer, so that a test can delete the screen and later reads see null instead of a
    // dangling pointer.
    QPointer<QWidget> m_screen;
    // Installed as the settings screen, so a test can check that the message bar's SETTINGS action
    // lands on it.
    ContentScreenPtr m_settings = std::make_shared<const OtherScreen>(u"SettingsScreen"_s);

    state::Container &c() { return *m_container; }

    /// A container whose keys are `googleKey` for Google and "k" for the others.
    void start(std::optional<QString> googleKey = u"k"_s)
    {
        const std::optional<QString> k = u"k"_s;
        // Each API key provider gets a fixed value, so the key check on a row tap depends only on
        // googleKey.
        m_container = std::make_unique<state::Container>(withScreenRoutes({
            customModelsProvider.overrideWith([store = m_store](state::Ref &) {
                return std::make_shared<CustomModelsNotifier>(store);
            }),
            geminiApiKeyProvider.overrideWithValue(googleKey),
            openAIApiKeyProvider.overrideWithValue(k),
            anthropicApiKeyProvider.overrideWithValue(k),
            xAIApiKeyProvider.overrideWithValue(k),
        }));
        // Custom models are loaded before anything reads the list, so the screen's first build
        // already includes the two stored rows.
        test::await(c().notifier(customModelsProvider)._loadModels());
        c().set(settingsScreenProvider, m_settings);
        c().set(currentContentProvider, AIModelSelectionScreen::create());
        m_window = std::make_unique<QWidget>();
        // Ties the window to this container, so screens built under it read and write these
        // providers.
        setProviderScope(m_window.get(), m_container.get());
        m_window->resize(1000, 900);
        m_window->show();
        // rows() filters on isVisible, which stays false until the window is shown and exposed.
        QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
    }

    void open()
    {
        // Builds the screen widget as a direct child of the window and sizes it to fill the
        // window.
        m_screen = AIModelSelectionScreen::create()->build(m_window.get());
        m_screen->resize(m_window->size());
        m_screen->show();
    }

    // Hidden rows are skipped, so only rows actually on screen count.
    QList<AIModelRow *> rows() const
    {
        QList<AIModelRow *> list;
        for (auto *row : m_screen->findChildren<AIModelRow *>()) {
            if (row->isVisible())
                list.append(row);
        }
        return list;
    }
    // Returns the first visible row with that model code, or null when there is none.
    AIModelRow *row(const QString &code) const
    {
        for (auto *r : rows()) {
            if (r->model()->modelCode == code)
                return r;
        }
        return nullptr;
    }
    // Returns the list entry itself, so callers can compare it by pointer with the selection.
    AIModelPtr entry(const QString &code)
    {
        for (const auto &m : c().read(aiModelsProvider)) {
            if (m->modelCode == code)
                return m;
        }
        return nullptr;
    }
    // Model codes of the visible rows that are drawn as selected, in row order.
    QStringList highlighted() const
    {
        QStringList codes;
        for (auto *r : rows()) {
            if (r->isSelected())
                codes.append(r->model()->modelCode);
        }
        return codes;
    }

private Q_SLOTS:
    // Runs before each test: a fresh store holding two custom models, ids 5 and 6, whose rows
    // follow the 16 built-ins.
    void init()
    {
        m_store = std::make_shared<test::FakeModelStore>();
        m_store->rows = {custom(5, u"My Gemini"_s, u"gemini-mine"_s),
                         custom(6, u"Second"_s, u"gemini-second-exp"_s)};
    }
    void cleanup()
    {
        // Re-reads the top dialog on every pass and closes it with no answer, so stacked dialogs
        // are all closed before the window is destroyed.
        while (auto *dialog = m_window ? ModalDialog::top(m_window.get()) : nullptr)
            dialog->done(std::nullopt);
        m_window.reset();
        m_container.reset();
    }

    void sections_customModels_brandOrderAndCustomLast()
    {
        start();
        open();
        QStringList labels;
        for (auto *l : m_screen->findChildren<QLabel *>(u"sectionLabel"_s))
            labels.append(l->text());
        // One section header per brand, in this order. The custom models appear under their
        // brand's section, not under a section of their own.
        QCOMPARE(labels, (QStringList{u"Anthropic"_s, u"OpenAI"_s, u"xAI"_s, u"Google"_s}));
        const auto all = rows();
        // 16 built-ins plus the 2 custom models from init, with the custom ones at indexes 16 and
        // 17 in store order.
        QCOMPARE(all.size(), 18);
        QCOMPARE(all.at(16)->model()->name, u"My Gemini"_s);
        QCOMPARE(all.at(17)->model()->name, u"Second"_s);
        // Only custom rows offer edit and delete.
        QCOMPARE(m_screen->findChildren<QToolButton *>(u"editModel"_s).size(), 2);
        QCOMPARE(m_screen->findChildren<QToolButton *>(u"deleteModel"_s).size(), 2);
        QCOMPARE(all.at(16)->findChild<QToolButton *>(u"editModel"_s)->accessibleName(),
                 u"Edit model"_s);
        // Context sizes are shown in short form: 1048000 gives "1M Context" and 32000 gives "32K
        // Context".
        QCOMPARE(row(u"gpt-4.1"_s)->findChild<QLabel *>(u"contextSize"_s)->text(), u"1M Context"_s);
        QCOMPARE(row(u"gemini-mine"_s)->findChild<QLabel *>(u"contextSize"_s)->text(),
                 u"32K Context"_s);
    }

    // The highlight follows the selected record by pointer. Only the list entry itself is
    // highlighted; the initial record and an equal copy highlight nothing.
    void highlight_selectedRecord_byIdentityOnly_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<QStringList>("expected");
        QTest::addRow("initial constant") << u"initial"_s << QStringList{};
        QTest::addRow("list entry") << u"entry"_s << QStringList{u"gpt-4o"_s};
        QTest::addRow("equal record, not the entry") << u"copy"_s << QStringList{};
    }
    void highlight_selectedRecord_byIdentityOnly()
    {
        QFETCH(QString, how);
        QFETCH(QStringList, expected);
        start();
        if (how != u"initial"_s) {
            c().set(currentModelProvider, u"gpt-4o"_s);
            const AIModelPtr e = entry(u"gpt-4o"_s);
            c().set(selectedModelProvider,
                    how == u"entry"_s ? e : std::make_shared<const AIModel>(*e));
        }
        open();
        // A zero-length wait plus an event pass lets work queued during the build run before the
        // highlight is read.
        QTest::qWait(0);
        QCoreApplication::processEvents();
        QCOMPARE(highlighted(), expected);
    }

    // Opening the screen while isGenerating is raised syncs the selection to the list entry for
    // the current code and lowers the flag. An empty, unknown or error code leaves the initial
    // record in place.
    void buildTimeWork_currentCode_syncsSelectionAndLowersFlag_data()
    {
        QTest::addColumn<QString>("current");
        QTest::addColumn<QString>("selectedCode"); // empty: the selection stays the initial record
        QTest::addRow("current code's entry") << u"o3"_s << u"o3"_s;
        // The initial record already carries the default code: nothing to write.
        QTest::addRow("unknown code, default code selected") << u"gone"_s << QString();
        QTest::addRow("custom model") << u"gemini-mine"_s << u"gemini-mine"_s;
        QTest::addRow("error leaves it") << u"error"_s << QString();
        QTest::addRow("empty leaves it") << QString() << QString();
    }
    void buildTimeWork_currentCode_syncsSelectionAndLowersFlag()
    {
        QFETCH(QString, current);
        QFETCH(QString, selectedCode);
        start();
        c().set(currentModelProvider, current);
        c().set(isGeneratingProvider, true);
        open();
        // Polled, because the flag may be lowered after open() returns rather than during the
        // build.
        QTRY_VERIFY(!c().read(isGeneratingProvider));
        // Extra event passes let queued updates settle before the selection is read.
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
        const AIModelPtr selected = c().read(selectedModelProvider);
        if (selectedCode.isEmpty()) {
            // With no sync, the selection is still the initial record by pointer, and no row is
            // highlighted because that record is not a list entry.
            QCOMPARE(selected, initialSelectedModel());
            QCOMPARE(highlighted(), QStringList{});
        } else {
            QCOMPARE(selected, entry(selectedCode));
            QTRY_COMPARE(highlighted(), QStringList{selectedCode});
        }
    }

    // A tap always selects the row and switches to the code context screen. The message bar
    // appears only when the brand's key is absent; an empty string still counts as present.
    void rowTap_keyOfBrand_selectsSwitchesAndWarnsOnlyWithoutKey_data()
    {
        QTest::addColumn<std::optional<QString>>("googleKey");
        QTest::addColumn<QString>("message");
        QTest::addRow("no key") << std::optional<QString>()
                                << u"No API key for Google. Please add your API key in "
                                   "settings."_s;
        QTest::addRow("empty key counts as present") << std::optional<QString>(u""_s) << QString();
        QTest::addRow("key") << std::optional<QString>(u"k"_s) << QString();
    }
    void rowTap_keyOfBrand_selectsSwitchesAndWarnsOnlyWithoutKey()
    {
        QFETCH(std::optional<QString>, googleKey);
        QFETCH(QString, message);
        start(googleKey);
        c().set(currentModelProvider, u"gpt-4o"_s);
        open();
        QCoreApplication::processEvents();
        AIModelRow *tapped = row(u"gemini-mine"_s);
        QVERIFY(tapped);
        QTest::mouseClick(tapped, Qt::LeftButton, {}, QPoint(5, 5));

        // The selection is the tapped row's own record, not a copy.
        QCOMPARE(c().read(selectedModelProvider), tapped->model());
        QCOMPARE(c().read(currentContentProvider), CodeContextScreenContent::create());
        // Polled, since the current model code may change only after the click returns.
        QTRY_COMPARE(c().read(currentModelProvider), u"gemini-mine"_s);
        MessageBar *bar = MessageBar::current(m_window.get());
        if (message.isEmpty()) {
            QVERIFY(!bar);
            return;
        }
        QVERIFY(bar);
        QCOMPARE(bar->text(), message);
        // The warning stays up for 5000 ms.
        QCOMPARE(bar->options().durationMs, 5000);
        // The screen is gone by the time the action is pressed.
        delete m_screen.data();
        QPushButton *settings = button(bar, u"SETTINGS"_s);
        QVERIFY(settings);
        // Pressing SETTINGS sets the current content to the screen installed through
        // settingsScreenProvider.
        settings->click();
        QCOMPARE(c().read(currentContentProvider), m_settings);
    }

    // Rows take strong focus and are named by their model code, and Space on a focused row acts as
    // a tap.
    void rowTap_keyboard_reachesAndTapsRow()
    {
        start();
        c().set(currentModelProvider, u"gpt-4o"_s);
        open();
        AIModelRow *target = row(u"o3"_s);
        QCOMPARE(target->focusPolicy(), Qt::StrongFocus);
        QCOMPARE(target->accessibleName(), u"o3"_s);
        target->setFocus();
        QTest::keyClick(target, Qt::Key_Space);
        QCOMPARE(c().read(selectedModelProvider), target->model());
    }

    void editDialog_saveChanges_checksThenUpdates_data()
    {
        QTest::addColumn<QStringList>("typed"); // name, description, code, window
        QTest::addColumn<QStringList>("errors");
        QTest::addColumn<QString>("badge"); // of the stored model; empty: nothing stored
        // Four empty strings, one per field, meaning no error label is shown.
        const QStringList none{{}, {}, {}, {}};
        // With exp in the code, the saved model gets the EXPERIMENTAL badge. A window of "1"
        // passes as a valid number.
        QTest::addRow("valid, exp gives the badge")
            << QStringList{u"Renamed"_s, u"Better"_s, u"gemini-2.0-exp"_s, u"1"_s} << none
            << u"EXPERIMENTAL"_s;
        // A name made only of spaces passes the check and is saved as typed. Without exp there is
        // no badge; nullopt is compared as "none".
        QTest::addRow("valid, no exp")
            << QStringList{u"  "_s, u"Better"_s, u"gemini-2.0"_s, u"2048000"_s} << none
            << u"none"_s;
        // Every check fails together: an empty name and description, a code whose capital letter
        // breaks the required prefix, and a zero window. The empty badge marks that nothing is
        // saved.
        QTest::addRow("all wrong")
            << QStringList{{}, {}, u"Gemini-2"_s, u"0"_s}
            << QStringList{u"Please enter a model name"_s, u"Please enter a description"_s,
                           u"Model code must start with \"gemini-\""_s,
                           u"Please enter a valid number"_s}
            << QString();
        // A no-break space and a line separator reach the database as typed.
        QTest::addRow("description kept as typed")
            << QStringList{u"N"_s, u"a\u00a0b\u2028c"_s, u"gemini-x"_s, u"12"_s} << none
            << u"none"_s;
        // "12a" is rejected as a whole rather than read as 12.
        QTest::addRow("letters in window")
            << QStringList{u"N"_s, u"D"_s, u"gemini-x"_s, u"12a"_s}
            << QStringList{{}, {}, {}, u"Please enter a valid number"_s} << QString();
    }
    void editDialog_saveChanges_checksThenUpdates()
    {
        QFETCH(QStringList, typed);
        QFETCH(QStringList, errors);
        QFETCH(QString, badge);
        start();
        open();
        row(u"gemini-mine"_s)->findChild<QToolButton *>(u"editModel"_s)->click();
        ModalDialog *dialog = ModalDialog::top(m_window.get());
        QVERIFY(dialog);
        // The dialog's content is at most 500 wide.
        QVERIFY(dialog->content()->width() <= 500);
        const QStringList titles{u"Model Name"_s, u"Description"_s, u"Model Code"_s,
                                 u"Context Window"_s};
        QStringList prefilled;
        for (int i = 0; i < 4; ++i) {
            QWidget *field = nullptr;
            // Fields are found by accessible name and editor type. The loop keeps the last match
            // if several share a name.
            for (auto *w : dialog->findChildren<QWidget *>()) {
                if (w->accessibleName() == titles[i]
                    && (qobject_cast<QLineEdit *>(w) || qobject_cast<QPlainTextEdit *>(w)))
                    field = w;
            }
            QVERIFY(field);
            // Line edits and plain text edits are each read and filled through their own API, and
            // prefilled keeps the original values.
            if (auto *line = qobject_cast<QLineEdit *>(field)) {
                prefilled.append(line->text());
                line->setText(typed[i]);
            } else {
                auto *text = static_cast<QPlainTextEdit *>(field);
                prefilled.append(text->toPlainText());
                text->setPlainText(typed[i]);
            }
        }
        // The dialog opens with the model's current values, the context window shown as its
        // decimal text.
        QCOMPARE(prefilled, (QStringList{u"My Gemini"_s, u"Mine"_s, u"gemini-mine"_s, u"32000"_s}));
        // Nothing is checked while typing.
        for (const QString &t : titles)
            QVERIFY(!dialog->findChild<QLabel *>(t + u" error"_s)->isVisible());
        // Error labels are named "<title> error" and count as shown only when visible after Save.
        button(dialog, u"Save Changes"_s)->click();
        QStringList shown;
        for (const QString &t : titles) {
            auto *label = dialog->findChild<QLabel *>(t + u" error"_s);
            shown.append(label->isVisible() ? label->text() : QString());
        }
        QCOMPARE(shown, errors);
        // A failing row leaves the same dialog on top, and nothing reaches the store.
        if (badge.isEmpty()) {
            QCOMPARE(ModalDialog::top(m_window.get()), dialog);
            QVERIFY(m_store->updates.isEmpty());
            return;
        }
        QTRY_VERIFY(!ModalDialog::top(m_window.get()));
        QTRY_COMPARE(m_store->updates.size(), 1);
        // Each update records the saved model and the id it was saved under. Both must be 5, the
        // first custom model's id.
        const auto [stored, id] = m_store->updates.constFirst();
        QCOMPARE(id, 5);
        QCOMPARE(stored.id, std::optional<std::int64_t>(5));
        QCOMPARE(stored.name, typed[0]);
        QCOMPARE(stored.description, typed[1]);
        QCOMPARE(stored.modelCode, typed[2]);
        QCOMPARE(stored.brand, AIBrand::google);
        // The window text is converted with toLongLong, so "2048000" is stored as 2048000.
        QCOMPARE(stored.contextWindow, typed[3].toLongLong());
        QCOMPARE(stored.badge.value_or(u"none"_s), badge);
        // The list reloads and the screen shows the new values.
        QTRY_VERIFY(row(typed[2]));
        QCOMPARE(row(typed[2])->model()->name, typed[0]);
    }

    // Shift+Return in the description inserts a line break that is saved as a single "\n".
    void editDialog_shiftEnterInDescription_savedAsLineFeed()
    {
        start();
        open();
        row(u"gemini-mine"_s)->findChild<QToolButton *>(u"editModel"_s)->click();
        ModalDialog *dialog = ModalDialog::top(m_window.get());
        QVERIFY(dialog);
        QPlainTextEdit *description = nullptr;
        for (auto *w : dialog->findChildren<QPlainTextEdit *>()) {
            if (w->accessibleName() == u"Description"_s)
                description = w;
        }
        QVERIFY(description);
        // Clearing first leaves the description as exactly the keys typed below.
        description->clear();
        description->setFocus(Qt::TabFocusReason);
        QTest::keyClick(description, Qt::Key_A);
        QTest::keyClick(description, Qt::Key_Return, Qt::ShiftModifier);
        QTest::keyClick(description, Qt::Key_B);
        button(dialog, u"Save Changes"_s)->click();
        QTRY_COMPARE(m_store->updates.size(), 1);
        QCOMPARE(m_store->updates.constFirst().first.description, u"a\nb"_s);
    }

    // The screen's title in the theme's top bar and its dialogs: a font's pixel size and
    // weight, or a dialog's width and its heading icon's size.
    void looks_titleAndDialogs_statedSizes_data()
    {
        QTest::addColumn<QString>("which");
        QTest::addColumn<int>("size");
        QTest::addColumn<int>("second"); // font weight, or the heading icon's size
        // The title uses pixel size 18 and weight 600. The edit dialog is 500 wide with a 24 px
        // heading mark; the delete dialog is 400 wide with a 28 px warning icon.
        QTest::addRow("top bar title") << u"title"_s << 18 << 600;
        QTest::addRow("edit dialog") << u"edit"_s << 500 << 24;
        QTest::addRow("delete dialog") << u"delete"_s << 400 << 28;
    }
    void looks_titleAndDialogs_statedSizes()
    {
        QFETCH(QString, which);
        QFETCH(int, size);
        QFETCH(int, second);
        start();
        // The theme's style sheet is applied application-wide so its fonts take effect. The scope
        // guard clears it on every return, including an early return from a failed check.
        qApp->setStyleSheet(currentTheme(m_window.get())->styleSheet());
        auto restore = qScopeGuard([] { qApp->setStyleSheet(QString()); });
        open();
        if (which == u"title"_s) {
            auto *title = m_screen->findChild<QLabel *>(u"topBarTitle"_s);
            QVERIFY(title);
            QCOMPARE(title->text(), u"Select AI Model"_s);
            QCOMPARE(title->font().pixelSize(), size);
            QCOMPARE(title->font().weight(), second);
            QCOMPARE(title->alignment() & Qt::AlignHCenter, Qt::AlignHCenter);
            return;
        }
        row(u"gemini-mine"_s)
            ->findChild<QToolButton *>(which == u"edit"_s ? u"editModel"_s : u"deleteModel"_s)
            ->click();
        ModalDialog *dialog = ModalDialog::top(m_window.get());
        QVERIFY(dialog);
        QCOMPARE(dialog->content()->width(), size);
        QWidget *icon =
            dialog->findChild<QWidget *>(which == u"edit"_s ? u"geminiMark"_s : u"warningIcon"_s);
        QVERIFY(icon);
        QCOMPARE(icon->size(), QSize(second, second));
    }

    // A stored code of any length stays on its row: cut with an ellipsis, whole in its tooltip
    // and its name, and the row's buttons stay in reach.
    void customRow_longCode_cutOnItsRow()
    {
        // A code of 3000 x's plus a line break, far wider than the 1000-wide window.
        const QString code = u"gemini-"_s + QString(3000, u'x') + u"\nend"_s;
        m_store->rows = {custom(5, u"Long"_s, code)};
        start();
        open();
        AIModelRow *r = nullptr;
        // The assignment inside QTRY_VERIFY keeps polling until the row appears, then leaves it in
        // r.
        QTRY_VERIFY((r = row(code)));
        auto *label = r->findChild<QLabel *>(u"modelCode"_s);
        QVERIFY(label);
        QTRY_VERIFY(label->height() > 0);
        QVERIFY(r->width() <= m_screen->width());
        // The accessible name is oneLineName applied to the full code, so the whole code stays
        // named even though the shown text is cut.
        QCOMPARE(label->accessibleName(), oneLineName(code));
        // The shown text ends with U+2026, the ellipsis character.
        QTRY_VERIFY(label->text().endsWith(QChar(0x2026)));
        QVERIFY(!label->toolTip().isEmpty());
        // The model's name keeps its room beside the code.
        auto *name = r->findChild<QLabel *>(u"modelName"_s);
        // The name label gets at least its size hint, so the long code does not squeeze it.
        QVERIFY2(name->width() >= name->sizeHint().width(), qPrintable(name->text()));
        // The code label's rectangle in the row's coordinates.
        const QRect shown(label->mapTo(r, QPoint()), label->size());
        QVERIFY(r->rect().contains(shown));
        for (const auto &name : {u"editModel"_s, u"deleteModel"_s}) {
            auto *button = r->findChild<QToolButton *>(name);
            QVERIFY(button);
            const QRect at(button->mapTo(r, QPoint()), button->size());
            QVERIFY(r->rect().contains(at));
            // Each button lies inside the row and does not overlap the code label.
            QVERIFY(!at.intersects(shown));
        }
    }

    void deleteDialog_answer_deletesOnlyOnDelete_data()
    {
        QTest::addColumn<QString>("press");
        QTest::addColumn<bool>("deleted");
        QTest::addRow("Delete") << u"Delete"_s << true;
        QTest::addRow("Cancel") << u"Cancel"_s << false;
    }
    void deleteDialog_answer_deletesOnlyOnDelete()
    {
        QFETCH(QString, press);
        QFETCH(bool, deleted);
        start();
        open();
        // Asks to delete the second custom model, id 6.
        row(u"gemini-second-exp"_s)->findChild<QToolButton *>(u"deleteModel"_s)->click();
        ModalDialog *dialog = ModalDialog::top(m_window.get());
        QVERIFY(dialog);
        bool found = false;
        // The confirmation text must quote the model's name exactly.
        for (auto *l : dialog->findChildren<QLabel *>())
            found |= l->text()
                     == u"Are you sure you want to delete \"Second\"? This action cannot be "
                        "undone."_s;
        QVERIFY(found);
        QVERIFY(dialog->content()->width() <= 400);
        button(dialog, press)->click();
        QTRY_VERIFY(!ModalDialog::top(m_window.get()));
        // On Cancel, no delete reaches the store and the row is still there after pending events
        // run.
        if (!deleted) {
            QCoreApplication::processEvents();
            QVERIFY(m_store->deletes.isEmpty());
            QVERIFY(row(u"gemini-second-exp"_s));
            return;
        }
        // Delete passes id 6 to the store. The list then reloads without that row, leaving 17.
        QTRY_COMPARE(m_store->deletes, QList<std::int64_t>{6});
        QTRY_VERIFY(!row(u"gemini-second-exp"_s));
        QTRY_COMPARE(rows().size(), 17);
    }
};

// QTEST_MAIN creates a full QApplication, since these tests build and show widgets.
QTEST_MAIN(AiModelSelectionScreenTest)
#include "ai_model_selection_screen_test.moc"
