/*
 * Checks the pure prompt rules: the built-in texts, when a run prompt gains its content
 * placeholder, which key brand applies, which precondition message blocks analysing or enhancing,
 * how typed text becomes a chosen prompt record, how library picks are made and how placeholders
 * are inserted into edited text. Each test calls a free function and compares the value it
 * returns; no container or service is involved. The saved helper builds records with a fixed name,
 * id and timestamps so tests can see which fields a derived record copies.
 */
#include "providers/ai_provider.h"
#include "services/ai_service.h"
#include "utils/prompt_rules.h"

#include <QTest>

using namespace quillmere;

namespace {
using Outcome = PromptActionResult::Outcome;

// The fixed timestamps make copied createdAt and updatedAt values comparable. The default id of 7
// is nonzero, so a copied id can be told apart from the unset id of a new prompt.
CustomPromptPtr saved(const QString &text, CustomPromptType type, qint64 id = 7)
{
    return CustomPrompt::create(QStringLiteral("Saved"), text, type, id,
                                QDateTime(QDate(2024, 1, 2), QTime(3, 4)),
                                QDateTime(QDate(2024, 5, 6), QTime(7, 8)));
}
} // namespace

class PromptRulesTest : public QObject
{
    Q_OBJECT
private slots:
    // The exact lengths pin the built-in texts, so any change to their wording fails here. Each
    // kind opens with the app default, the analysis library default differs from it, and the
    // improver library default carries {question}.
    void builtInTexts_exact()
    {
        QCOMPARE(kDefaultAnalysisPrompt.size(), 374);
        QVERIFY(kDefaultAnalysisPrompt.endsWith(QLatin1Char('\n')));
        QCOMPARE(kLibraryDefaultImproverPrompt.size(), 191);
        QCOMPARE(kDefaultImproverTemplate.size(), 193);
        QVERIFY(kDefaultImproverTemplate.contains(QStringLiteral("\nAnalysis: {analysis}\n")));
        QCOMPARE(openingPromptText(CustomPromptType::analysis), kDefaultAnalysisPrompt);
        QCOMPARE(openingPromptText(CustomPromptType::improver), kDefaultImproverTemplate);
        QVERIFY(libraryDefaultPromptText(CustomPromptType::analysis) != kDefaultAnalysisPrompt);
        QVERIFY(libraryDefaultPromptText(CustomPromptType::improver)
                    .contains(QStringLiteral("{question}")));
    }

    // {file_contents} is appended after a blank line only when there is content and the prompt
    // lacks the token in exact lowercase. Empty content leaves the prompt as it is, while a single
    // space still counts as content.
    void analysisRunPrompt_appendsPlaceholderOnlyWhenNeeded_data()
    {
        QTest::addColumn<std::optional<QString>>("chosen");
        QTest::addColumn<QString>("content");
        QTest::addColumn<QString>("expected");
        const std::optional<QString> none;
        QTest::addRow("default prompt, content")
            << none << QStringLiteral("x")
            << kDefaultAnalysisPrompt + QStringLiteral("\n\n{file_contents}");
        QTest::addRow("default prompt, no content") << none << QString() << kDefaultAnalysisPrompt;
        QTest::addRow("chosen holds placeholder")
            << std::optional<QString>(QStringLiteral("A {file_contents} B")) << QStringLiteral("x")
            << QStringLiteral("A {file_contents} B");
        QTest::addRow("chosen without placeholder")
            << std::optional<QString>(QStringLiteral("Sum up")) << QStringLiteral(" ")
            << QStringLiteral("Sum up\n\n{file_contents}");
        QTest::addRow("placeholder in other capitals does not count")
            << std::optional<QString>(QStringLiteral("{File_Contents}")) << QStringLiteral("x")
            << QStringLiteral("{File_Contents}\n\n{file_contents}");
    }
    void analysisRunPrompt_appendsPlaceholderOnlyWhenNeeded()
    {
        QFETCH(std::optional<QString>, chosen);
        QFETCH(QString, content);
        QFETCH(QString, expected);
        QCOMPARE(analysisRunPrompt(chosen, content), expected);
    }

    // No brand and google both map to "gemini"; every other brand maps to its own name.
    void keyBrandFor_selectedBrandElseGemini()
    {
        QCOMPARE(keyBrandFor(std::nullopt).keyProviderName, QStringLiteral("gemini"));
        QCOMPARE(keyBrandFor(AIBrand::google).keyProviderName, QStringLiteral("gemini"));
        QCOMPARE(keyBrandFor(AIBrand::anthropic).keyProviderName, QStringLiteral("anthropic"));
        QCOMPARE(keyBrandFor(AIBrand::openai).keyProviderName, QStringLiteral("openai"));
        QCOMPARE(keyBrandFor(AIBrand::xai).keyProviderName, QStringLiteral("xai"));
    }

    // Analysing reports the first failure among key, folder and files. Enhancing reports a blank
    // question, even one made only of whitespace, before a missing key, and needs neither folder
    // nor files. An empty key string counts as missing, while a key made of spaces counts as
    // present.
    void checks_firstFailureWins_data()
    {
        QTest::addColumn<std::optional<QString>>("key");
        QTest::addColumn<bool>("folder");
        QTest::addColumn<int>("files");
        QTest::addColumn<QString>("question");
        QTest::addColumn<QString>("analyze");
        QTest::addColumn<QString>("enhance");
        const std::optional<QString> none;
        const std::optional<QString> key(QStringLiteral("k"));
        const QString open = QStringLiteral("open");
        const QString q = QStringLiteral("why?");
        QTest::addRow("all there") << key << true << 2 << q << open << open;
        QTest::addRow("nothing at all")
            << none << false << 0 << QString() << kMissingKeyMessage << kMissingQuestionMessage;
        QTest::addRow("empty key is missing") << std::optional<QString>(QString()) << true << 1 << q
                                              << kMissingKeyMessage << kMissingKeyMessage;
        QTest::addRow("key of spaces is present")
            << std::optional<QString>(QStringLiteral("  ")) << true << 1 << q << open << open;
        QTest::addRow("no key, no folder: key only")
            << none << false << 0 << q << kMissingKeyMessage << kMissingKeyMessage;
        QTest::addRow("no folder") << key << false << 0 << q << kMissingFolderMessage << open;
        QTest::addRow("no files") << key << true << 0 << q << kMissingFilesMessage << open;
        QTest::addRow("blank question before key") << none << true << 1 << QStringLiteral(" \n\t ")
                                                   << kMissingKeyMessage << kMissingQuestionMessage;
    }
    void checks_firstFailureWins()
    {
        QFETCH(std::optional<QString>, key);
        QFETCH(bool, folder);
        QFETCH(int, files);
        QFETCH(QString, question);
        QFETCH(QString, analyze);
        QFETCH(QString, enhance);
        const PromptCheckInput input{key, folder, files, question};
        // value_or maps "no message" to the rows' word "open".
        QCOMPARE(analyzeCheckMessage(input).value_or(QStringLiteral("open")), analyze);
        QCOMPARE(enhanceCheckMessage(input).value_or(QStringLiteral("open")), enhance);
    }

    // Empty text is ignored by both actions, and text made of spaces is accepted for analysing.
    // Enhancing refuses text without the exact lowercase {question}, which is why the library
    // default improver is accepted as it stands.
    void actions_data()
    {
        QTest::addColumn<bool>("enhance");
        QTest::addColumn<bool>("hasChosen");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("outcome");
        QTest::addRow("analyze empty ignored")
            << false << false << QString() << int(Outcome::ignored);
        QTest::addRow("analyze spaces accepted")
            << false << false << QStringLiteral("  ") << int(Outcome::accepted);
        QTest::addRow("analyze new")
            << false << false << QStringLiteral("A") << int(Outcome::accepted);
        QTest::addRow("analyze chosen")
            << false << true << QStringLiteral("A") << int(Outcome::accepted);
        QTest::addRow("enhance empty ignored")
            << true << true << QString() << int(Outcome::ignored);
        QTest::addRow("enhance capital Q refused")
            << true << false << QStringLiteral("{Question}") << int(Outcome::refused);
        QTest::addRow("enhance new")
            << true << false << QStringLiteral("Q: {question}") << int(Outcome::accepted);
        QTest::addRow("enhance chosen")
            << true << true << QStringLiteral("{question}") << int(Outcome::accepted);
        QTest::addRow("enhance library default usable at once")
            << true << false << kLibraryDefaultImproverPrompt << int(Outcome::accepted);
    }
    void actions()
    {
        QFETCH(bool, enhance);
        QFETCH(bool, hasChosen);
        QFETCH(QString, text);
        QFETCH(int, outcome);
        const auto kind = enhance ? CustomPromptType::improver : CustomPromptType::analysis;
        // The chosen record has the same kind, so the rows can check which of its fields the
        // result copies.
        const CustomPromptPtr chosen = hasChosen ? saved(QStringLiteral("old"), kind) : nullptr;
        const PromptActionResult result =
            enhance ? enhanceAction(chosen, text) : analyzeAction(chosen, text);
        QCOMPARE(int(result.outcome), outcome);
        if (result.outcome == Outcome::refused)
            QCOMPARE(result.message, kQuestionPlaceholderRequiredMessage);
        // Ignored and refused results carry no chosen prompt.
        if (result.outcome != Outcome::accepted) {
            QVERIFY(!result.chosen);
            return;
        }
        QVERIFY(result.chosen);
        QCOMPARE(result.chosen->prompt, text);
        QCOMPARE(result.chosen->type, kind);
        // Editing a chosen prompt yields a new record with the new text but the same id, name and
        // both timestamps. A fresh prompt is named "Custom Prompt" and has no id.
        if (chosen) {
            QVERIFY(result.chosen != chosen);
            QCOMPARE(result.chosen->id, chosen->id);
            QCOMPARE(result.chosen->name, chosen->name);
            QCOMPARE(result.chosen->createdAt, chosen->createdAt);
            QCOMPARE(result.chosen->updatedAt, chosen->updatedAt);
        } else {
            QCOMPARE(result.chosen->name, QStringLiteral("Custom Prompt"));
            QVERIFY(!result.chosen->id);
        }
    }

    // Filtering keeps the input order, so a2 stays before a1 even though its id is higher.
    void promptsOfKind_keepsOrderAndKind()
    {
        const auto a1 = saved(QStringLiteral("a1"), CustomPromptType::analysis, 1);
        const auto i1 = saved(QStringLiteral("i1"), CustomPromptType::improver, 2);
        const auto a2 = saved(QStringLiteral("a2"), CustomPromptType::analysis, 3);
        const CustomPromptList all{a2, i1, a1};
        QCOMPARE(promptsOfKind(all, CustomPromptType::analysis), (CustomPromptList{a2, a1}));
        QCOMPARE(promptsOfKind(all, CustomPromptType::improver), CustomPromptList{i1});
        QVERIFY(promptsOfKind({}, CustomPromptType::improver).isEmpty());
    }

    // An analysis prompt is cut at the first exact "File: {fileName}" and trimmed: "
    // Look:\n\nFile: …" becomes "Look:". A cut yields a new record stamped with the current time,
    // while uncut text returns the same record. Improver prompts are never cut.
    void pickSavedPrompt_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");
        QTest::addColumn<bool>("sameRecord");
        const int analysis = int(CustomPromptType::analysis);
        const int improver = int(CustomPromptType::improver);
        QTest::addRow("analysis plain")
            << analysis << QStringLiteral("Sum up") << QStringLiteral("Sum up") << true;
        QTest::addRow("analysis cut and trimmed")
            << analysis
            << QStringLiteral("  Look:\n\nFile: {fileName}\n{content}\nFile: {fileName}")
            << QStringLiteral("Look:") << false;
        QTest::addRow("analysis marker first leaves empty")
            << analysis << QStringLiteral("File: {fileName} rest") << QString() << false;
        QTest::addRow("analysis other capitals not cut")
            << analysis << QStringLiteral("a file: {fileName}")
            << QStringLiteral("a file: {fileName}") << true;
        QTest::addRow("improver never cut")
            << improver << QStringLiteral("Q {question}\nFile: {fileName}")
            << QStringLiteral("Q {question}\nFile: {fileName}") << true;
    }
    void pickSavedPrompt()
    {
        QFETCH(int, kind);
        QFETCH(QString, text);
        QFETCH(QString, expected);
        QFETCH(bool, sameRecord);
        const auto type = CustomPromptType(kind);
        const auto prompt = saved(text, type);
        // Captured before the pick, so updatedAt >= before proves the cut record was restamped.
        const QDateTime before = QDateTime::currentDateTime();
        const LibraryPick pick = quillmere::pickSavedPrompt(prompt, type);
        QCOMPARE(pick.text, expected);
        QVERIFY(pick.chosen);
        QCOMPARE(pick.chosen->prompt, expected);
        QCOMPARE(pick.chosen == prompt, sameRecord);
        if (!sameRecord) {
            QCOMPARE(pick.chosen->id, prompt->id);
            QCOMPARE(pick.chosen->name, prompt->name);
            QCOMPARE(pick.chosen->type, prompt->type);
            QCOMPARE(pick.chosen->createdAt, prompt->createdAt);
            QVERIFY(pick.chosen->updatedAt >= before);
        }
    }

    // Picking the library default returns its text and leaves no saved prompt chosen.
    void pickLibraryDefault_clearsChoice()
    {
        for (auto kind : {CustomPromptType::analysis, CustomPromptType::improver}) {
            const LibraryPick pick = pickLibraryDefault(kind);
            QCOMPARE(pick.text, libraryDefaultPromptText(kind));
            QVERIFY(!pick.chosen);
        }
    }

    // base and extent mark a selection in either order, which the token replaces, and the caret
    // lands right after it: "0123456" with 2..5 gives "01{question}56" and a caret of 2 + 10 = 12.
    // Offsets of -1 append at the end, and offsets past the end are clamped. The offsets count
    // UTF-16 units, so the emoji spans two and 2..3 selects "x". A token already present in exact
    // case returns a message, leaves the text unchanged and gives no caret.
    void insertPlaceholderText_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("base");
        QTest::addColumn<int>("extent");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("expected");
        QTest::addColumn<int>("caret"); // -1: unchanged
        QTest::addRow("no caret appends")
            << QStringLiteral("Ask ") << -1 << -1 << QStringLiteral("question") << QString()
            << QStringLiteral("Ask {question}") << 14;
        QTest::addRow("caret inserts")
            << QStringLiteral("ab") << 1 << 1 << QStringLiteral("analysis") << QString()
            << QStringLiteral("a{analysis}b") << 11;
        QTest::addRow("selection left to right")
            << QStringLiteral("0123456") << 2 << 5 << QStringLiteral("question") << QString()
            << QStringLiteral("01{question}56") << 12;
        QTest::addRow("selection right to left")
            << QStringLiteral("0123456") << 5 << 2 << QStringLiteral("question") << QString()
            << QStringLiteral("01{question}56") << 12;
        QTest::addRow("already added")
            << QStringLiteral("x {question} y") << 0 << 1 << QStringLiteral("question")
            << QStringLiteral("{question} already added.") << QStringLiteral("x {question} y")
            << -1;
        QTest::addRow("other capitals is not added")
            << QStringLiteral("{Question}") << 10 << 10 << QStringLiteral("question") << QString()
            << QStringLiteral("{Question}{question}") << 20;
        QTest::addRow("offsets past the end clamp")
            << QStringLiteral("ab") << 9 << 9 << QStringLiteral("file_contents") << QString()
            << QStringLiteral("ab{file_contents}") << 17;
        QTest::addRow("utf16 offsets")
            << QStringLiteral("😀x") << 2 << 3 << QStringLiteral("analysis") << QString()
            << QStringLiteral("😀{analysis}") << 12;
    }
    void insertPlaceholderText()
    {
        QFETCH(QString, text);
        QFETCH(int, base);
        QFETCH(int, extent);
        QFETCH(QString, name);
        QFETCH(QString, message);
        QFETCH(QString, expected);
        QFETCH(int, caret);
        const PlaceholderInsertion result =
            quillmere::insertPlaceholderText(text, base, extent, name);
        // An absent message compares as the empty string, and an absent caret compares as -1.
        QCOMPARE(result.message.value_or(QString()), message);
        QCOMPARE(result.text, expected);
        QCOMPARE(result.caret.value_or(-1), qsizetype(caret));
    }

    // The placeholders are offered in this fixed order.
    void offeredPlaceholders_inOrder()
    {
        QStringList tokens;
        for (const auto &p : offeredPlaceholders())
            tokens << p.token();
        QCOMPARE(tokens, (QStringList{QStringLiteral("{question}"), QStringLiteral("{analysis}"),
                                      QStringLiteral("{file_contents}")}));
    }
};

QTEST_GUILESS_MAIN(PromptRulesTest)
#include "prompt_rules_test.moc"
