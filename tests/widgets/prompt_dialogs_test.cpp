/*
 * Tests the two prompt dialogs, one for the analysis prompt and one for question enhancement, each
 * inside its own state container and window. `init` resets the app database, creates a fake
 * platform and builds a window whose scope overrides the API key providers. `cleanup` tears these
 * down in reverse order: window, container, database, then platform. Each test opens a dialog
 * through a flow or show function and reaches the `PromptDialog` card through the modal's content.
 * It then drives the card's buttons, keys and library view. Finally it reads the selected-prompt
 * providers and the current MessageBar to check the stored choices, the messages, the focus and
 * the layout.
 */
#include "providers/custom_model_provider.h"
#include "providers/custom_prompt_provider.h"
#include "providers/file_system_provider.h"
#include "services/ai_service.h"
#include "utils/prompt_rules.h"
#include "widgets/kit/message_bar.h"
#include "widgets/kit/modal_dialog.h"
#include "widgets/prompts/prompt_dialogs.h"
#include "widgets/scope/current_theme.h"
#include "widgets/scope/provider_scope.h"

#include "support/await.h"
#include "support/fake_platform.h"
#include "support/widget_lookup.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QScrollBar>
#include <QTest>
#include <QTextBlock>
#include <QToolButton>

using namespace quillmere;

namespace {
using test::button;

// Library picks are expected to keep only the trimmed text before this marker.
const QString kFileNameMarker = QStringLiteral("File: {fileName}");

PromptDialog *cardOf(ModalDialog *dialog)
{
    // A null dialog, or content that is not a PromptDialog, gives nullptr.
    return dialog ? qobject_cast<PromptDialog *>(dialog->content()) : nullptr;
}

/// Names of the library's entries in order (the default entry first).
QStringList libraryEntries(PromptDialog *card)
{
    QStringList names;
    auto *view = card->findChild<QWidget *>(QStringLiteral("promptLibraryView"));
    // The view exists only while the library is built, so without it the list is empty.
    if (!view)
        return names;
    for (auto *b : view->findChildren<QPushButton *>())
        names << b->text();
    return names;
}
} // namespace

class PromptDialogsTest : public QObject
{
    Q_OBJECT

    std::unique_ptr<test::FakePlatform> m_platform;
    // Holds the provider overrides for one test. `makeWindow` replaces it, and the window's scope
    // points into it.
    std::unique_ptr<state::Container> m_container;
    std::unique_ptr<QWidget> m_window;

    /// A window in a fresh scope whose Gemini and Anthropic keys are the given ones.
    void makeWindow(std::optional<QString> gemini = QStringLiteral("g-key"),
                    std::optional<QString> anthropic = std::nullopt)
    {
        // The old window goes first because its scope refers to the container that is replaced
        // next.
        m_window.reset();
        // All four key providers are overridden so that no key from outside the test is seen; only
        // the first two take arguments, and the other two are always absent.
        m_container = std::make_unique<state::Container>(
            std::vector<state::Override>{geminiApiKeyProvider.overrideWithValue(gemini),
                                         anthropicApiKeyProvider.overrideWithValue(anthropic),
                                         openAIApiKeyProvider.overrideWithValue(std::nullopt),
                                         xAIApiKeyProvider.overrideWithValue(std::nullopt)});
        m_window = std::make_unique<QWidget>();
        // Dialogs opened on this window find their providers through this scope.
        setProviderScope(m_window.get(), m_container.get());
        m_window->resize(1000, 800);
        m_window->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
    }

    QWidget *window() const { return m_window.get(); }

    CustomPromptPtr addSaved(const QString &name, const QString &text, CustomPromptType type)
    {
        // Waits until the prompt is stored, then returns the first stored prompt with that name,
        // or nullptr if none matches.
        test::await(m_container->notifier(customPromptsProvider)
                        .addPrompt(CustomPrompt::create(name, text, type)));
        for (const auto &p : m_container->read(customPromptsProvider)) {
            if (p->name == name)
                return p;
        }
        return nullptr;
    }

    QString messageShown() const
    {
        auto *bar = MessageBar::current(window());
        // With no bar the result is empty, which is what rows expecting no message compare
        // against.
        return bar ? bar->text() : QString();
    }

private slots:
    void init()
    {
        // The database is reset before and after each test so that prompts saved in one test never
        // reach another.
        AppDatabase::resetInstanceForTesting();
        m_platform = std::make_unique<test::FakePlatform>();
        makeWindow();
    }
    void cleanup()
    {
        m_window.reset();
        m_container.reset();
        AppDatabase::resetInstanceForTesting();
        m_platform.reset();
    }

    void analyzeFlow_checksInOrder_data()
    {
        QTest::addColumn<std::optional<QString>>("gemini");
        QTest::addColumn<std::optional<AIBrand>>("brand");
        QTest::addColumn<bool>("folder");
        QTest::addColumn<int>("files");
        QTest::addColumn<QString>("message"); // empty: the dialog opens
        const std::optional<QString> key(QStringLiteral("k"));
        const std::optional<AIBrand> noModel;
        // With no model brand, only the key in this column decides whether the key check passes.
        QTest::addRow("no model: gemini key decides") << key << noModel << true << 1 << QString();
        // A stored empty string counts as a missing key.
        QTest::addRow("empty stored key is missing")
            << std::optional<QString>(QString()) << noModel << true << 1 << kMissingKeyMessage;
        // The second key is left absent, so the key given here does not help an anthropic model.
        QTest::addRow("anthropic model needs its own key")
            << key << std::optional<AIBrand>(AIBrand::anthropic) << true << 1 << kMissingKeyMessage;
        // With both the key and the folder missing, only the key message is shown, because the key
        // is checked first.
        QTest::addRow("no key and no folder: key only")
            << std::optional<QString>() << noModel << false << 0 << kMissingKeyMessage;
        QTest::addRow("no folder") << key << noModel << false << 1 << kMissingFolderMessage;
        // With a key and a folder but zero files, the files message is shown last in the order of
        // checks.
        QTest::addRow("no files") << key << noModel << true << 0 << kMissingFilesMessage;
    }
    void analyzeFlow_checksInOrder()
    {
        QFETCH(std::optional<QString>, gemini);
        QFETCH(std::optional<AIBrand>, brand);
        QFETCH(bool, folder);
        QFETCH(int, files);
        QFETCH(QString, message);
        // Rebuilds the window that `init` made, this time with the row's key.
        makeWindow(gemini);
        // The folder is either the fake platform's directory or cleared.
        m_container->notifier(projectDirectoryProvider)
            .setState(folder ? std::optional<QString>(m_platform->dir()) : std::nullopt);
        int called = 0;
        ModalDialog *dialog = showAnalyzeFlow(window(), brand, files, [&called] { ++called; });
        QCOMPARE(messageShown(), message);
        // A dialog is returned, and is on top, only when no message was shown.
        QCOMPARE(bool(dialog), message.isEmpty());
        QCOMPARE(bool(ModalDialog::top(window())), message.isEmpty());
        if (!message.isEmpty()) {
            auto *bar = MessageBar::current(window());
            // Failed checks show a bar in the theme's error colour for 2000 ms, bold and centred.
            QCOMPARE(bar->backgroundColor(), currentTheme(window())->colorScheme.error);
            QCOMPARE(bar->options().durationMs, 2000);
            QVERIFY(bar->options().bold && bar->options().centred);
        } else {
            QCOMPARE(cardOf(dialog)->field()->toPlainText(), kDefaultAnalysisPrompt);
            QCOMPARE(cardOf(dialog)->width(), 550);
        }
        // Opening never runs the callback; only the dialog's action does.
        QCOMPARE(called, 0);
    }

    void enhanceFlow_questionBeforeKey_data()
    {
        QTest::addColumn<std::optional<QString>>("gemini");
        QTest::addColumn<QString>("question");
        QTest::addColumn<QString>("message");
        const std::optional<QString> key(QStringLiteral("k"));
        // A question of only whitespace counts as missing and is reported even though the key is
        // missing too, so the question is checked before the key.
        QTest::addRow("blank question, no key")
            << std::optional<QString>() << QStringLiteral(" \n ") << kMissingQuestionMessage;
        QTest::addRow("question, no key")
            << std::optional<QString>() << QStringLiteral("Why?") << kMissingKeyMessage;
        QTest::addRow("question and key, no folder needed")
            << key << QStringLiteral("Why?") << QString();
    }
    void enhanceFlow_questionBeforeKey()
    {
        QFETCH(std::optional<QString>, gemini);
        QFETCH(QString, question);
        QFETCH(QString, message);
        makeWindow(gemini);
        // No folder is set, and the enhancement flow opens anyway.
        ModalDialog *dialog = showEnhanceFlow(window(), std::nullopt, question, [] {});
        QCOMPARE(messageShown(), message);
        QCOMPARE(bool(dialog), message.isEmpty());
        if (dialog)
            QCOMPARE(cardOf(dialog)->field()->toPlainText(), kDefaultImproverTemplate);
    }

    void analyze_action_setsChoiceClosesAndCallsBack()
    {
        int called = 0;
        auto *card = cardOf(showPromptDialog(window(), [&called] { ++called; }));
        // With an empty field, Analyze leaves the dialog open and does not call back.
        card->field()->setPlainText(QString());
        button(card, QStringLiteral("Analyze"))->click();
        QVERIFY(ModalDialog::top(window()));
        QCOMPARE(called, 0);

        card->field()->setPlainText(QStringLiteral("Sum up {file_contents}"));
        button(card, QStringLiteral("Analyze"))->click();
        // A non-empty prompt runs the callback once, closes the dialog and stores an unsaved
        // record named "Custom Prompt" that has no id.
        QCOMPARE(called, 1);
        QTRY_VERIFY(!ModalDialog::top(window()));
        const CustomPromptPtr chosen = m_container->read(selectedAnalysisPromptProvider);
        QVERIFY(chosen);
        QCOMPARE(chosen->name, QStringLiteral("Custom Prompt"));
        QCOMPARE(chosen->prompt, QStringLiteral("Sum up {file_contents}"));
        QVERIFY(!chosen->id);

        // The next opening starts from that choice, and Analyze keeps the record's identity.
        card = cardOf(showPromptDialog(window(), [] {}));
        QCOMPARE(card->field()->toPlainText(), QStringLiteral("Sum up {file_contents}"));
        // What is kept is the text as typed: a no-break space and a line separator stay.
        const QString typed = QStringLiteral("Again\u00a0as\u2028typed");
        card->field()->setPlainText(typed);
        button(card, QStringLiteral("Analyze"))->click();
        const CustomPromptPtr again = m_container->read(selectedAnalysisPromptProvider);
        QCOMPARE(again->prompt, typed);
        // The same createdAt and name show that the earlier choice record was updated rather than
        // replaced.
        QCOMPARE(again->createdAt, chosen->createdAt);
        QCOMPARE(again->name, chosen->name);
    }

    void shiftEnter_typedInEitherDialog_keptAsLineFeed_data()
    {
        QTest::addColumn<bool>("analysis");
        QTest::addRow("analysis prompt") << true;
        QTest::addRow("question enhancement") << false;
    }
    void shiftEnter_typedInEitherDialog_keptAsLineFeed()
    {
        QFETCH(bool, analysis);
        auto *card = cardOf(analysis ? showPromptDialog(window(), [] {})
                                     : showImproverPromptDialog(window(), [] {}));
        card->field()->setPlainText(QString());
        card->field()->setFocus(Qt::TabFocusReason);
        QTest::keyClicks(card->field(), QStringLiteral("Q={question}"));
        // Shift+Return inserts a line break, which must reach the stored prompt as a plain "\n".
        QTest::keyClick(card->field(), Qt::Key_Return, Qt::ShiftModifier);
        QTest::keyClick(card->field(), 'Z');
        button(card, analysis ? QStringLiteral("Analyze") : QStringLiteral("Enhance"))->click();
        QTRY_VERIFY(!ModalDialog::top(window()));
        const CustomPromptPtr chosen = m_container->read(analysis ? selectedAnalysisPromptProvider
                                                                  : selectedImproverPromptProvider);
        QVERIFY(chosen);
        QCOMPARE(chosen->prompt, QStringLiteral("Q={question}\nZ"));
    }

    void opening_focusesTheFirstControl_data()
    {
        QTest::addColumn<bool>("analysis");
        QTest::addRow("analysis prompt") << true;
        QTest::addRow("question enhancement") << false;
    }
    void opening_focusesTheFirstControl()
    {
        QFETCH(bool, analysis);
        // Focus checks need the window to be active.
        QVERIFY(QTest::qWaitForWindowActive(window()));
        auto *card = cardOf(analysis ? showPromptDialog(window(), [] {})
                                     : showImproverPromptDialog(window(), [] {}));
        // The focused widget after opening must be the card's Prompt Library button.
        auto *first = qobject_cast<QPushButton *>(QApplication::focusWidget());
        QVERIFY(first);
        QVERIFY(card->isAncestorOf(first));
        QCOMPARE(first->text(), QStringLiteral("Prompt Library"));
    }

    void cancelAndTapBeside_keepChoiceAsItWas_data()
    {
        QTest::addColumn<bool>("tapBeside");
        QTest::addRow("cancel") << false;
        QTest::addRow("tap beside") << true;
    }
    void cancelAndTapBeside_keepChoiceAsItWas()
    {
        QFETCH(bool, tapBeside);
        int called = 0;
        ModalDialog *dialog = showImproverPromptDialog(window(), [&called] { ++called; });
        cardOf(dialog)->field()->setPlainText(QStringLiteral("Typed {question}"));
        // A click at the dialog's top-left corner stands for tapping beside the card.
        if (tapBeside)
            QTest::mouseClick(dialog, Qt::LeftButton, {}, QPoint(5, 5));
        else
            button(cardOf(dialog), QStringLiteral("Cancel"))->click();
        QTRY_VERIFY(!ModalDialog::top(window()));
        // Neither way of closing stores a choice or calls back, and reopening shows the default
        // template again.
        QVERIFY(!m_container->read(selectedImproverPromptProvider));
        QCOMPARE(called, 0);
        QCOMPARE(cardOf(showImproverPromptDialog(window(), [] {}))->field()->toPlainText(),
                 kDefaultImproverTemplate);
    }

    void enhance_requiresQuestionPlaceholder()
    {
        int called = 0;
        // A chosen improver prompt is set in advance, so the dialog opens with its text "x".
        const auto chosen = CustomPrompt::create(QStringLiteral("Mine"), QStringLiteral("x"),
                                                 CustomPromptType::improver, 4);
        m_container->set(selectedImproverPromptProvider, chosen);
        auto *card = cardOf(showImproverPromptDialog(window(), [&called] { ++called; }));
        QCOMPARE(card->field()->toPlainText(), QStringLiteral("x"));
        // "{Question}" with a capital letter does not count as the placeholder. Enhance then shows
        // a message, keeps the dialog open and leaves both the text and the choice untouched.
        card->field()->setPlainText(QStringLiteral("Improve {Question}"));
        button(card, QStringLiteral("Enhance"))->click();
        QCOMPARE(messageShown(), kQuestionPlaceholderRequiredMessage);
        QVERIFY(ModalDialog::top(window()));
        QCOMPARE(card->field()->toPlainText(), QStringLiteral("Improve {Question}"));
        QCOMPARE(m_container->read(selectedImproverPromptProvider), chosen);

        card->field()->setPlainText(QStringLiteral("Improve {question}"));
        button(card, QStringLiteral("Enhance"))->click();
        // With the correct placeholder the callback runs once, and the stored choice keeps the old
        // id and name but takes the new text.
        QCOMPARE(called, 1);
        QTRY_VERIFY(!ModalDialog::top(window()));
        const auto now = m_container->read(selectedImproverPromptProvider);
        QCOMPARE(now->id, chosen->id);
        QCOMPARE(now->name, QStringLiteral("Mine"));
        QCOMPARE(now->prompt, QStringLiteral("Improve {question}"));
    }

    void insertPlaceholder_rows_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("anchor"); // -1: never touched
        QTest::addColumn<int>("position");
        QTest::addColumn<QString>("row");
        QTest::addColumn<QString>("expected");
        QTest::addColumn<int>("caret");
        QTest::addColumn<QString>("message");
        // "Ask " plus "{question}" gives 14 characters, and the caret lands at the end.
        QTest::addRow("no caret appends")
            << QStringLiteral("Ask ") << -1 << -1 << QStringLiteral("question")
            << QStringLiteral("Ask {question}") << 14 << QString();
        // "{analysis}" is 10 characters, inserted at position 1, so the caret ends at 1 + 10 = 11.
        QTest::addRow("caret inserts")
            << QStringLiteral("ab") << 1 << 1 << QStringLiteral("analysis")
            << QStringLiteral("a{analysis}b") << 11 << QString();
        // The selection 2 to 5 is replaced by the 15-character "{file_contents}", so the caret
        // ends at 2 + 15 = 17 whichever way the selection runs.
        QTest::addRow("selection left to right")
            << QStringLiteral("0123456") << 2 << 5 << QStringLiteral("file_contents")
            << QStringLiteral("01{file_contents}56") << 17 << QString();
        QTest::addRow("selection right to left")
            << QStringLiteral("0123456") << 5 << 2 << QStringLiteral("file_contents")
            << QStringLiteral("01{file_contents}56") << 17 << QString();
        // A placeholder already present is not added again: the text and caret stay, and a warning
        // is shown.
        QTest::addRow("already added")
            << QStringLiteral("Q {question}") << 0 << 0 << QStringLiteral("question")
            << QStringLiteral("Q {question}") << 0 << QStringLiteral("{question} already added.");
    }
    void insertPlaceholder_rows()
    {
        QFETCH(QString, text);
        QFETCH(int, anchor);
        QFETCH(int, position);
        QFETCH(QString, row);
        QFETCH(QString, expected);
        QFETCH(int, caret);
        QFETCH(QString, message);
        auto *card = cardOf(showImproverPromptDialog(window(), [] {}));
        QPlainTextEdit *field = card->field();
        field->setPlainText(text);
        if (anchor >= 0) {
            // The click on the viewport comes first so the field counts as touched before the
            // cursor is placed.
            QTest::mouseClick(field->viewport(), Qt::LeftButton);
            QTextCursor cursor = field->textCursor();
            cursor.setPosition(anchor);
            cursor.setPosition(position, QTextCursor::KeepAnchor);
            field->setTextCursor(cursor);
        }
        // Each placeholder row is found by "placeholder_" plus its name.
        auto *rowButton = card->findChild<QPushButton *>(QStringLiteral("placeholder_") + row);
        QVERIFY(rowButton);
        rowButton->click();
        QCOMPARE(field->toPlainText(), expected);
        QCOMPARE(field->textCursor().position(), caret);
        QCOMPARE(messageShown(), message);
        if (!message.isEmpty()) {
            // The duplicate warning lasts 1000 ms and uses its own fixed colour, not the theme's
            // error colour.
            QCOMPARE(MessageBar::current(window())->options().durationMs, 1000);
            QCOMPARE(MessageBar::current(window())->backgroundColor(), QColor(0xFF, 0x98, 0x00));
        }
        // After a row is pressed, focus goes back to the field.
        QTRY_VERIFY(field->hasFocus());
    }

    void library_listsOwnKindInOrder_andPicksTakeEffect()
    {
        addSaved(QStringLiteral("Improve A"), QStringLiteral("I {question}"),
                 CustomPromptType::improver);
        // A saved analysis prompt with leading spaces and the file marker, used to check how a
        // pick is cut.
        const auto cut = addSaved(QStringLiteral("With files"),
                                  QStringLiteral("  Review this.\n\nFile: {fileName}\n{content}"),
                                  CustomPromptType::analysis);
        addSaved(QStringLiteral("Plain"), QStringLiteral("Summarise."), CustomPromptType::analysis);

        auto *card = cardOf(showPromptDialog(window(), [] {}));
        button(card, QStringLiteral("Prompt Library"))->click();
        QVERIFY(card->isLibraryShown());
        // Only analysis prompts are listed, with the default entry first; the improver prompt is
        // left out.
        QCOMPARE(libraryEntries(card),
                 (QStringList{QStringLiteral("Default Analysis Prompt"),
                              QStringLiteral("With files"), QStringLiteral("Plain")}));
        const QDateTime before = QDateTime::currentDateTime();
        // Picking keeps "Review this.", the trimmed text before the marker. The stored choice
        // keeps the saved id and createdAt and gets a fresh updatedAt.
        button(card, QStringLiteral("With files"))->click();
        QTRY_VERIFY(!card->isLibraryShown());
        QCOMPARE(card->field()->toPlainText(), QStringLiteral("Review this."));
        const auto chosen = m_container->read(selectedAnalysisPromptProvider);
        QCOMPARE(chosen->id, cut->id);
        QCOMPARE(chosen->prompt, QStringLiteral("Review this."));
        QCOMPARE(chosen->createdAt, cut->createdAt);
        QVERIFY(chosen->updatedAt >= before);

        // Cancel keeps the library's choice; the next opening starts from it.
        button(card, QStringLiteral("Cancel"))->click();
        QTRY_VERIFY(!ModalDialog::top(window()));
        QCOMPARE(m_container->read(selectedAnalysisPromptProvider), chosen);
        card = cardOf(showPromptDialog(window(), [] {}));
        QCOMPARE(card->field()->toPlainText(), QStringLiteral("Review this."));

        // The default entry clears the choice and brings its own text, not the opening one.
        button(card, QStringLiteral("Prompt Library"))->click();
        // The default entry clears the stored choice and fills the field with the library default,
        // which differs from the text shown when the dialog first opened.
        button(card, QStringLiteral("Default Analysis Prompt"))->click();
        QTRY_VERIFY(!card->isLibraryShown());
        QVERIFY(!m_container->read(selectedAnalysisPromptProvider));
        QCOMPARE(card->field()->toPlainText(), kLibraryDefaultAnalysisPrompt);

        // The enhancement dialog lists the improver prompt only and takes it as it is.
        button(card, QStringLiteral("Cancel"))->click();
        QTRY_VERIFY(!ModalDialog::top(window()));
        card = cardOf(showImproverPromptDialog(window(), [] {}));
        // A click in the field places a caret before the pick. The append further down shows that
        // picking replaces the text and drops that caret.
        QTest::mouseClick(card->field()->viewport(), Qt::LeftButton, {}, QPoint(2, 2));
        button(card, QStringLiteral("Prompt Library"))->click();
        QCOMPARE(libraryEntries(card), (QStringList{QStringLiteral("Default Enhancement Prompt"),
                                                    QStringLiteral("Improve A")}));
        // The improver prompt is taken unchanged, because it holds no marker.
        button(card, QStringLiteral("Improve A"))->click();
        QTRY_VERIFY(!card->isLibraryShown());
        QCOMPARE(card->field()->toPlainText(), QStringLiteral("I {question}"));
        QCOMPARE(m_container->read(selectedImproverPromptProvider)->name,
                 QStringLiteral("Improve A"));
        // The picked text has no caret yet: a placeholder goes to its end.
        card->findChild<QPushButton *>(QStringLiteral("placeholder_analysis"))->click();
        QCOMPARE(card->field()->toPlainText(), QStringLiteral("I {question}{analysis}"));
    }

    void library_backArrowAndEmptyList()
    {
        auto *card = cardOf(showImproverPromptDialog(window(), [] {}));
        card->field()->setPlainText(QStringLiteral("typed"));
        button(card, QStringLiteral("Prompt Library"))->click();
        auto *view = card->findChild<QWidget *>(QStringLiteral("promptLibraryView"));
        QVERIFY(view);
        // With nothing saved, the library shows the "No saved prompts found" note.
        bool noneNote = false;
        for (auto *label : view->findChildren<QLabel *>())
            noneNote |= label->text() == QStringLiteral("No saved prompts found");
        QVERIFY(noneNote);
        auto *back = view->findChild<QToolButton *>(QStringLiteral("backToEditor"));
        QVERIFY(back);
        QCOMPARE(back->accessibleName(), QStringLiteral("Back to editor"));
        // Going back keeps the typed text and stores no choice.
        back->click();
        QTRY_VERIFY(!card->isLibraryShown());
        QCOMPARE(card->field()->toPlainText(), QStringLiteral("typed"));
        QVERIFY(!m_container->read(selectedImproverPromptProvider));
    }

    void library_defaultEnhancementPrompt_usableAtOnce()
    {
        int called = 0;
        auto *card = cardOf(showImproverPromptDialog(window(), [&called] { ++called; }));
        button(card, QStringLiteral("Prompt Library"))->click();
        button(card, QStringLiteral("Default Enhancement Prompt"))->click();
        QTRY_VERIFY(!card->isLibraryShown());
        // The default enhancement prompt already holds the required placeholder, so Enhance runs
        // at once and stores it.
        button(card, QStringLiteral("Enhance"))->click();
        QCOMPARE(called, 1);
        QCOMPARE(m_container->read(selectedImproverPromptProvider)->prompt,
                 kLibraryDefaultImproverPrompt);
    }

    void library_markerAtStart_leavesEmptyEditorThatAnalyzeIgnores()
    {
        // The saved text starts with the marker, so nothing is left before it and the pick empties
        // the field. Analyze then ignores the empty field.
        addSaved(QStringLiteral("Marker"), kFileNameMarker + QStringLiteral("\n{content}"),
                 CustomPromptType::analysis);
        int called = 0;
        auto *card = cardOf(showPromptDialog(window(), [&called] { ++called; }));
        button(card, QStringLiteral("Prompt Library"))->click();
        button(card, QStringLiteral("Marker"))->click();
        QTRY_VERIFY(!card->isLibraryShown());
        QCOMPARE(card->field()->toPlainText(), QString());
        button(card, QStringLiteral("Analyze"))->click();
        QCOMPARE(called, 0);
        QVERIFY(ModalDialog::top(window()));
    }

    void keyboard_reachesPlaceholderRowsAndLibraryEntries()
    {
        auto *card = cardOf(showImproverPromptDialog(window(), [] {}));
        QPlainTextEdit *field = card->field();
        field->setPlainText(QStringLiteral("Q {question}"));
        field->setFocus(Qt::TabFocusReason);
        // `setPlainText` leaves the caret at the end, 12 being the length of "Q {question}".
        QCOMPARE(field->textCursor().position(), 12);
        // Tab leaves the field instead of being typed into it and reaches the first placeholder
        // row.
        QTest::keyClick(field, Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget()->objectName(), QStringLiteral("placeholder_question"));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget()->objectName(),
                 QStringLiteral("placeholder_file_contents"));
        // Space presses the focused row, and with the caret at the end its placeholder is appended
        // there.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
        QCOMPARE(field->toPlainText(), QStringLiteral("Q {question}{file_contents}"));
        QTRY_VERIFY(field->hasFocus());

        auto *library = button(card, QStringLiteral("Prompt Library"));
        library->setFocus(Qt::TabFocusReason);
        QTest::keyClick(library, Qt::Key_Space);
        QVERIFY(card->isLibraryShown());
        // Opening the library with Space moves focus to the back arrow, and one Tab reaches the
        // first entry.
        QCOMPARE(QApplication::focusWidget()->objectName(), QStringLiteral("backToEditor"));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(qobject_cast<QPushButton *>(QApplication::focusWidget())->text(),
                 QStringLiteral("Default Enhancement Prompt"));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
        QTRY_VERIFY(!card->isLibraryShown());
        QCOMPARE(field->toPlainText(), kLibraryDefaultImproverPrompt);
    }

    void analysisField_hintAndDefaultText_shownWholeWithoutScrolling()
    {
        ModalDialog *dialog = showPromptDialog(window(), [] {});
        PromptDialog *card = cardOf(dialog);
        QPlainTextEdit *field = card->field();
        // Waits until the card has been laid out at its 550-pixel width before measuring.
        QTRY_COMPARE(card->width(), 550);
        QCOMPARE(field->toPlainText(), kDefaultAnalysisPrompt);
        field->setFocus(Qt::TabFocusReason);
        field->moveCursor(QTextCursor::End);
        // A short wait lets layout and any scrolling to the caret settle.
        QTest::qWait(20);
        // Every visual line of the text, the empty one after its last line feed included, is
        // in view with the caret at the end: the field neither scrolls nor cuts the last line.
        auto *layout = field->document()->documentLayout();
        qreal textHeight = 0;
        int lines = 0;
        for (QTextBlock b = field->document()->begin(); b.isValid(); b = b.next()) {
            textHeight += layout->blockBoundingRect(b).height();
            lines += b.layout()->lineCount();
        }
        // The default prompt must take between 2 and 10 visual lines.
        QVERIFY(lines > 1 && lines <= 10);
        QCOMPARE(field->verticalScrollBar()->value(), 0);
        QCOMPARE(field->verticalScrollBar()->maximum(), 0);
        QVERIFY(field->cursorRect(QTextCursor(field->document()->firstBlock())).top() >= 0);
        // The document margin is counted both above and below the text.
        const int margin = int(field->document()->documentMargin());
        QVERIFY2(textHeight + 2 * margin <= field->viewport()->height(),
                 qPrintable(QStringLiteral("%1 lines of %2 px in %3 px")
                                .arg(lines)
                                .arg(textHeight)
                                .arg(field->viewport()->height())));

        // Empty, the field shows its whole hint.
        field->setPlainText(QString());
        QTest::qWait(20);
        const QFontMetrics metrics(field->document()->defaultFont());
        // The hint is measured wrapped to the viewport width minus the margins. It must wrap to
        // more than one line and still fit the viewport.
        const QRect hint =
            metrics.boundingRect(QRect(0, 0, field->viewport()->width() - 2 * margin, 10000),
                                 Qt::AlignTop | Qt::TextWordWrap, field->placeholderText());
        QVERIFY(hint.height() > metrics.lineSpacing());
        QVERIFY2(hint.height() + 2 * margin <= field->viewport()->height(),
                 qPrintable(QStringLiteral("hint %1 px in %2 px")
                                .arg(hint.height())
                                .arg(field->viewport()->height())));
    }

    void buttons_enterOrSpace_pressFocusedButton_data()
    {
        QTest::addColumn<int>("key");
        QTest::addRow("enter") << int(Qt::Key_Return);
        QTest::addRow("keypad enter") << int(Qt::Key_Enter);
        QTest::addRow("space") << int(Qt::Key_Space);
    }
    void buttons_enterOrSpace_pressFocusedButton()
    {
        // The key is stored as an int in the data column and cast back to Qt::Key when pressed.
        QFETCH(int, key);
        // A library entry.
        QPointer<ModalDialog> dialog = showPromptDialog(window(), [] {});
        PromptDialog *card = cardOf(dialog);
        card->field()->setPlainText(QStringLiteral("typed"));
        card->showLibrary();
        auto *entry = button(card, libraryDefaultTitle(CustomPromptType::analysis));
        QVERIFY(entry);
        entry->setFocus(Qt::TabFocusReason);
        QTest::keyClick(entry, Qt::Key(key));
        QTRY_VERIFY(!card->isLibraryShown());
        QCOMPARE(card->field()->toPlainText(), kLibraryDefaultAnalysisPrompt);

        // Analyze runs the action.
        bool ran = false;
        // Closes the first dialog with no result before the next one opens.
        dialog->done(std::nullopt);
        // The QPointer turns null if the dialog is deleted, so the checks below accept either a
        // deleted or a finished dialog.
        dialog = showPromptDialog(window(), [&ran] { ran = true; });
        auto *analyze = button(cardOf(dialog), QStringLiteral("Analyze"));
        analyze->setFocus(Qt::TabFocusReason);
        QTest::keyClick(analyze, Qt::Key(key));
        QTRY_VERIFY(ran);
        QVERIFY(!dialog || dialog->isDone());

        // Cancel closes.
        dialog = showPromptDialog(window(), [] {});
        auto *cancel = button(cardOf(dialog), QStringLiteral("Cancel"));
        cancel->setFocus(Qt::TabFocusReason);
        QTest::keyClick(cancel, Qt::Key(key));
        QTRY_VERIFY(!dialog || dialog->isDone());
    }

    void library_secondBuild_keepsFocusedEntry()
    {
        addSaved(QStringLiteral("Mine"), QStringLiteral("Mine text"), CustomPromptType::analysis);
        auto *card = cardOf(showPromptDialog(window(), [] {}));
        card->showLibrary();
        auto *mine = button(card, QStringLiteral("Mine"));
        QVERIFY(mine);
        mine->setFocus(Qt::TabFocusReason);
        // The library is built once more 100 ms after it opened.
        QTest::qWait(250);
        auto *focused = qobject_cast<QPushButton *>(QApplication::focusWidget());
        QVERIFY(focused);
        QCOMPARE(focused->text(), QStringLiteral("Mine"));
        QVERIFY(card->isAncestorOf(focused));
    }

    void accessibility_controlsFocusableAndNamed()
    {
        auto *card = cardOf(showImproverPromptDialog(window(), [] {}));
        QVERIFY(card->field()->focusPolicy() & Qt::TabFocus);
        QCOMPARE(card->field()->accessibleName(),
                 QStringLiteral("Enter your enhancement prompt here..."));
        QStringList rows;
        // Every offered placeholder must have a row that takes Tab focus, and its accessible name
        // is collected.
        for (const auto &p : offeredPlaceholders()) {
            auto *row = card->findChild<QPushButton *>(QStringLiteral("placeholder_") + p.name);
            QVERIFY(row);
            QVERIFY(row->focusPolicy() & Qt::TabFocus);
            rows << row->accessibleName();
        }
        // The first row is the question placeholder, and its name marks it as required.
        QCOMPARE(rows.first(), QStringLiteral("{question} The original user question (Required)"));
        for (const char *name : {"Prompt Library", "Cancel", "Enhance"})
            QVERIFY(button(card, QString::fromLatin1(name))->focusPolicy() & Qt::TabFocus);
    }
};

QTEST_MAIN(PromptDialogsTest)
#include "prompt_dialogs_test.moc"
