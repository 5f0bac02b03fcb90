/*
 * Tests how placeholder tokens are found and drawn in a text field. placeholderRuns splits text
 * into plain and marked runs that join back to the input. Its data rows fix what counts as a
 * token: lowercase names in braces such as {question}, {analysis}, {file_contents} or {content};
 * capitalised, plural or spaced forms stay plain. The field tests attach a
 * StyledTextEditingController to a QPlainTextEdit. They check that highlighting goes into the
 * layout's extra formats and leaves text and cursor alone, follows typed keys, and ignores
 * input-method text until it is committed. init gives each test a fresh window inside a provider
 * scope, so currentTheme can resolve from the field.
 */
#include "widgets/kit/styled_text_field_controller.h"
#include "widgets/scope/current_theme.h"
#include "widgets/scope/provider_scope.h"

#include <QInputMethodEvent>
#include <QPlainTextEdit>
#include <QTest>
#include <QTextBlock>
#include <QTextLayout>

using namespace quillmere;

namespace {
using Runs = QList<PlaceholderRun>;

// Expected-run helpers: the boolean is false for plain text and true for a placeholder token.
PlaceholderRun plain(const char *text)
{
    return {QString::fromUtf8(text), false};
}
PlaceholderRun marked(const char *text)
{
    return {QString::fromUtf8(text), true};
}

/// The ranges of the first block drawn in `format`'s foreground, as "start+length".
QStringList highlightedRanges(QPlainTextEdit &field, const QTextCharFormat &format)
{
    QStringList ranges;
    // Only the first block is read, so multi-line callers check later blocks separately.
    const QTextBlock block = field.document()->firstBlock();
    // Layout formats are drawn over the text without changing the document, which is where the
    // controller's highlighting is expected.
    for (const auto &range : block.layout()->formats()) {
        // Ranges are matched by foreground brush alone, so other format differences are ignored.
        if (range.format.foreground() == format.foreground())
            ranges << QStringLiteral("%1+%2").arg(range.start).arg(range.length);
    }
    return ranges;
}
} // namespace

// Registers the list type so it can serve as a QTest data column.
Q_DECLARE_METATYPE(Runs)

class StyledTextFieldControllerTest : public QObject
{
    Q_OBJECT
private slots:
    // Runs before each test function, giving each one a new container and scoped window.
    void init()
    {
        m_container = std::make_unique<state::Container>();
        m_window = std::make_unique<QWidget>();
        setProviderScope(m_window.get(), m_container.get());
    }
    void cleanup()
    {
        // The window, and any fields parented to it, is destroyed while the container set as its
        // scope still exists.
        m_window.reset();
        m_container.reset();
    }

    void placeholderRuns_splitsTokens_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<Runs>("expected");
        // Empty input yields no runs at all, not one empty plain run.
        QTest::addRow("empty") << QString() << Runs{};
        QTest::addRow("no token") << QStringLiteral("just prose") << Runs{plain("just prose")};
        QTest::addRow("token at end") << QStringLiteral("Original question: {question}")
                                      << Runs{plain("Original question: "), marked("{question}")};
        QTest::addRow("token alone") << QStringLiteral("{analysis}") << Runs{marked("{analysis}")};
        QTest::addRow("back to back") << QStringLiteral("{question}{analysis}")
                                      << Runs{marked("{question}"), marked("{analysis}")};
        QTest::addRow("file contents whole")
            << QStringLiteral("a {file_contents} b")
            << Runs{plain("a "), marked("{file_contents}"), plain(" b")};
        QTest::addRow("content highlighted although never offered")
            << QStringLiteral("{content}.") << Runs{marked("{content}"), plain(".")};
        QTest::addRow("capitalised stays plain")
            << QStringLiteral("{Question} {QUESTION}") << Runs{plain("{Question} {QUESTION}")};
        QTest::addRow("plural stays plain")
            << QStringLiteral("{questions} {contents}") << Runs{plain("{questions} {contents}")};
        QTest::addRow("spaces inside braces stay plain")
            << QStringLiteral("{ question }") << Runs{plain("{ question }")};
        // Only the inner braces form a token; each outer brace becomes its own plain run.
        QTest::addRow("nested braces")
            << QStringLiteral("{{question}}") << Runs{plain("{"), marked("{question}"), plain("}")};
        QTest::addRow("across lines") << QStringLiteral("Q: {question}\nA: {analysis}\n")
                                      << Runs{plain("Q: "), marked("{question}"), plain("\nA: "),
                                              marked("{analysis}"), plain("\n")};
        // The emoji is two UTF-16 code units, and the runs must still split and rejoin without
        // breaking it.
        QTest::addRow("non-ASCII around") << QStringLiteral("é😀{question}ü")
                                          << Runs{plain("é😀"), marked("{question}"), plain("ü")};
    }
    void placeholderRuns_splitsTokens()
    {
        QFETCH(QString, text);
        QFETCH(Runs, expected);
        const Runs runs = placeholderRuns(text);
        QCOMPARE(runs, expected);
        // Rejoining proves no character was dropped or duplicated between runs.
        QString joined;
        for (const auto &run : runs)
            joined += run.text;
        QCOMPARE(joined, text);
    }

    void field_drawsTokens_textAndSelectionUntouched()
    {
        QPlainTextEdit field(m_window.get());
        const QString text = QStringLiteral("Ask {question} about {file_contents}\n{Question}");
        auto *controller = new StyledTextEditingController(&field, text);
        QTextCursor cursor = field.textCursor();
        // The anchor is placed after the position to make a backward selection, so both ends are
        // checked after rehighlighting.
        cursor.setPosition(9);
        cursor.setPosition(2, QTextCursor::KeepAnchor);
        field.setTextCursor(cursor);
        controller->rehighlight();

        QCOMPARE(field.toPlainText(), text);
        QCOMPARE(field.textCursor().anchor(), 9);
        QCOMPARE(field.textCursor().position(), 2);
        // "Ask " puts {question} at 4 with length 10; "Ask {question} about " puts {file_contents}
        // at 21 with length 15.
        QCOMPARE(highlightedRanges(field, controller->highlightFormat()),
                 (QStringList{QStringLiteral("4+10"), QStringLiteral("21+15")}));
        // The second line holds only the capitalised {Question}, which is not a token, so its
        // block gets no formats.
        QVERIFY(field.document()->lastBlock().layout()->formats().isEmpty());

        const QTextCharFormat format = controller->highlightFormat();
        const AppTheme &theme = *currentTheme(m_window.get());
        // The token is drawn in the theme's secondary colour over the same colour faded to the
        // theme's selected opacity.
        QCOMPARE(format.foreground().color(), theme.colorScheme.secondary);
        QCOMPARE(format.background().color(),
                 withOpacity(theme.colorScheme.secondary, theme.opacity.selected));
        QCOMPARE(format.fontWeight(), 600);
        QCOMPARE(format.fontLetterSpacing(), 0.5);
        QCOMPARE(format.fontLetterSpacingType(), QFont::AbsoluteSpacing);
        // No family or point size is set, so tokens keep the field's own font and only weight and
        // spacing change.
        QVERIFY(!format.hasProperty(QTextFormat::FontFamilies));
        QVERIFY(!format.hasProperty(QTextFormat::FontPointSize));
    }

    void field_typing_highlightsAsTyped()
    {
        QPlainTextEdit field(m_window.get());
        auto *controller = new StyledTextEditingController(&field);
        field.setFocus();
        QTest::keyClicks(&field, QStringLiteral("x {analysis"));
        // Without its closing brace, "{analysis" is not yet a token.
        QVERIFY(highlightedRanges(field, controller->highlightFormat()).isEmpty());
        QTest::keyClicks(&field, QStringLiteral("}"));
        // Typing the brace completes {analysis} at offset 2, after "x ", with length 10.
        QCOMPARE(highlightedRanges(field, controller->highlightFormat()),
                 QStringList{QStringLiteral("2+10")});
        QCOMPARE(field.toPlainText(), QStringLiteral("x {analysis}"));
    }

    void field_composingText_notMarked()
    {
        QPlainTextEdit field(m_window.get());
        auto *controller = new StyledTextEditingController(&field, QStringLiteral("a "));
        field.moveCursor(QTextCursor::End);
        // A preedit event with no attributes shows composing text without inserting it into the
        // document.
        QInputMethodEvent compose(QStringLiteral("{question}"), {});
        QCoreApplication::sendEvent(&field, &compose);
        QCOMPARE(field.toPlainText(), QStringLiteral("a "));
        QVERIFY(highlightedRanges(field, controller->highlightFormat()).isEmpty());

        // Committing inserts the text, and only then is it highlighted.
        QInputMethodEvent commit;
        commit.setCommitString(QStringLiteral("{question}"));
        QCoreApplication::sendEvent(&field, &commit);
        QCOMPARE(highlightedRanges(field, controller->highlightFormat()),
                 QStringList{QStringLiteral("2+10")});
    }

private:
    // Fresh for each test via init and released in cleanup; the window is the provider scope the
    // fields are placed in.
    std::unique_ptr<state::Container> m_container;
    std::unique_ptr<QWidget> m_window;
};

QTEST_MAIN(StyledTextFieldControllerTest)
#include "styled_text_field_controller_test.moc"
