#include "widgets/code_block_view.h"
#include "widgets/code_highlighting.h"
#include "widgets/current_theme.h"
#include "widgets/file_chip.h"
#include "widgets/llm_response_renderer.h"
#include "widgets/message_bar.h"
#include "widgets/provider_scope.h"

#include "support/fake_platform.h"

#include <QAccessible>
#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextEdit>

using namespace quillmere;

namespace {
constexpr int kWidth = 640;

ThemePtr themeOf(Brightness brightness, QRgb accent = 0xFF60A5FA)
{
    return std::make_shared<const AppTheme>(buildTheme(QColor::fromRgba(accent), brightness));
}

/// A window inside a state container, holding one renderer.
struct Scope
{
    explicit Scope(Brightness brightness = Brightness::dark)
    {
        container.set(currentThemeProvider, themeOf(brightness));
        setProviderScope(&window, &container);
        renderer = new LlmResponseRenderer(&window);
        window.resize(kWidth, 400);
        window.show();
    }
    /// Lays the renderer out at the test width, as the section around it would.
    void layOut()
    {
        QCoreApplication::processEvents();
        const int height = renderer->heightForWidth(kWidth);
        window.resize(kWidth, qMax(height, 1));
        renderer->setGeometry(0, 0, kWidth, height);
        QCoreApplication::processEvents();
    }
    QImage image()
    {
        layOut();
        // A focused label draws its caret; that is not part of what was rendered.
        if (QWidget *focused = window.focusWidget())
            focused->clearFocus();
        return renderer->grab().toImage();
    }
    test::FakePlatform platform;
    state::Container container;
    QWidget window;
    LlmResponseRenderer *renderer = nullptr;
};

QString chipDescription(const LlmResponseRenderer &r)
{
    if (!r.fileChip())
        return QStringLiteral("<none>");
    return r.fileChip()->fileName() + QLatin1Char('|') + fileChipIconName(r.fileChip()->icon());
}

/// The class key covering `token` (its first occurrence) in `code`, or "root".
QString classAt(const QList<HighlightSpan> &spans, const QString &code, const QString &token)
{
    const int at = static_cast<int>(code.indexOf(token));
    if (at < 0)
        return QStringLiteral("<token missing>");
    for (const auto &span : spans) {
        if (span.start <= at && at + token.size() <= span.start + span.length)
            return span.classKey;
    }
    return QStringLiteral("root");
}

const QString kAnswer = QStringLiteral("# Overview\n\nSome `inline` text with **bold**.\n\n"
                                       "```dart\nvoid main() {\n  print('hi');\n}\n```\n\n"
                                       "## Steps\n\n1. One\n2. Two\n\n"
                                       "```\nplain block\n```\n\n"
                                       "| a | b |\n|---|---|\n| 1 | 2 |\n\n"
                                       "```python\ndef f():\n    return 1\n```\n");
} // namespace

class LlmResponseRendererTest : public QObject
{
    Q_OBJECT
private slots:
    void emptyOrBlank_showsNothing_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addRow("empty") << QString();
        QTest::addRow("white space only") << QStringLiteral("  \n\t\n ");
    }
    void emptyOrBlank_showsNothing()
    {
        QFETCH(QString, text);
        Scope s;
        s.renderer->setText(QStringLiteral("# Something first"));
        s.renderer->setText(text);
        QVERIFY(!s.renderer->fileChip());
        QVERIFY(s.renderer->blockWidgets().isEmpty());
        QCOMPARE(s.renderer->sizeHint(), QSize(0, 0));
        QCOMPARE(s.renderer->heightForWidth(kWidth), 0);
    }

    void fileChip_iconByExtension_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("icon");
        QTest::addColumn<QRgb>("color");
        QTest::addRow("dart") << QStringLiteral("lib/main.dart") << QStringLiteral("code")
                              << QRgb(0xFF2196F3);
        QTest::addRow("yaml") << QStringLiteral("pubspec.yaml") << QStringLiteral("text snippet")
                              << QRgb(0xFF9C27B0);
        QTest::addRow("yml") << QStringLiteral("ci.yml") << QStringLiteral("text snippet")
                             << QRgb(0xFF9C27B0);
        QTest::addRow("json") << QStringLiteral("a.json") << QStringLiteral("data object")
                              << QRgb(0xFFFFC107);
        QTest::addRow("md") << QStringLiteral("README.md") << QStringLiteral("text fields")
                            << QRgb(0xFF4CAF50);
        QTest::addRow("JSON in capitals")
            << QStringLiteral("A.JSON") << QStringLiteral("plain file") << QRgb(0xFF9E9E9E);
        QTest::addRow("no extension")
            << QStringLiteral("Makefile") << QStringLiteral("plain file") << QRgb(0xFF9E9E9E);
        QTest::addRow("last dot decides")
            << QStringLiteral("data.json.bak") << QStringLiteral("plain file") << QRgb(0xFF9E9E9E);
        QTest::addRow("dot only before the extension")
            << QStringLiteral(".dart") << QStringLiteral("code") << QRgb(0xFF2196F3);
        QTest::addRow("trailing dot")
            << QStringLiteral("notes.") << QStringLiteral("plain file") << QRgb(0xFF9E9E9E);
    }
    void fileChip_iconByExtension()
    {
        QFETCH(QString, name);
        QFETCH(QString, icon);
        QFETCH(QRgb, color);
        QCOMPARE(fileChipIconName(fileChipIconFor(name)), icon);
        QCOMPARE(fileChipIconColor(fileChipIconFor(name)).rgba(), color);

        Scope s;
        s.renderer->setText(QStringLiteral("File: ") + name + QStringLiteral("\n\nBody text"));
        QCOMPARE(chipDescription(*s.renderer), name + QLatin1Char('|') + icon);
        QCOMPARE(s.renderer->shownMarkdown(), QStringLiteral("Body text"));
        auto *label = s.renderer->fileChip()->findChild<QLabel *>(QStringLiteral("fileChipName"));
        QCOMPARE(label->text(), name);
        QCOMPARE(label->font().pixelSize(), 12);
        QCOMPARE(label->font().weight(), QFont::Medium);
    }

    void fileAndFence_showsChipAndOnlyTheFencedPart()
    {
        Scope s;
        s.renderer->setText(QStringLiteral(
            "File: lib/app.dart\nHere is the file:\n```markdown\n# Inside\n```\n\nAfter"));
        QCOMPARE(chipDescription(*s.renderer), QStringLiteral("lib/app.dart|code"));
        QCOMPARE(s.renderer->shownMarkdown(), QStringLiteral("# Inside"));
        QCOMPARE(s.renderer->blockWidgets().size(), 1);

        s.renderer->setText(QStringLiteral("File: only.json"));
        QCOMPARE(chipDescription(*s.renderer), QStringLiteral("only.json|data object"));
        QVERIFY(s.renderer->blockWidgets().isEmpty());
    }

    void codeBlocks_structure()
    {
        Scope s;
        s.renderer->setText(kAnswer);
        const auto blocks = s.renderer->codeBlocks();
        QCOMPARE(blocks.size(), 3);
        QCOMPARE(blocks[0]->language(), QStringLiteral("dart"));
        QCOMPARE(blocks[0]->code(), QStringLiteral("void main() {\n  print('hi');\n}"));
        QVERIFY(blocks[0]->languageLabel()->isVisible());
        QCOMPARE(blocks[0]->languageLabel()->text(), QStringLiteral("dart"));
        QCOMPARE(blocks[2]->languageLabel()->text(), QStringLiteral("python"));
        // A block without a language shows only "Copy" in its header.
        QVERIFY(!blocks[1]->languageLabel()->isVisible());
        for (auto *block : blocks) {
            QVERIFY(block->copyButton()->isVisible());
            QCOMPARE(block->copyButton()->text(), QStringLiteral("Copy"));
            QCOMPARE(block->codeView()->font().pixelSize(), 16);
        }
        // Without a language the block is highlighted as Dart.
        QVERIFY(blocks[1]->spans().has_value());
        QVERIFY(blocks[0]->spans().has_value() && !blocks[0]->spans()->isEmpty());
    }

    void nestedCodeBlock_getsItsHeaderAtTheContainersIndent()
    {
        Scope s;
        s.renderer->setText(
            QStringLiteral("1. Install:\n\n   ```bash\n   apt install foo\n   ```\n\n"
                           "   then check.\n2. Run it\n\n"
                           "> Quote\n>\n> ```\n> x\n> ```"));
        s.layOut();
        const auto blocks = s.renderer->shownBlocks();
        QCOMPARE(blocks.size(), 5);
        QCOMPARE(blocks[1].kind, MarkdownBlock::Kind::code);
        QCOMPARE(blocks[1].code, QStringLiteral("apt install foo"));
        QCOMPARE(blocks[1].indent, 1);
        QCOMPARE(blocks[4].kind, MarkdownBlock::Kind::code);
        QCOMPARE(blocks[4].indent, 1);
        const auto codes = s.renderer->codeBlocks();
        QCOMPARE(codes.size(), 2);
        QCOMPARE(codes[0]->languageLabel()->text(), QStringLiteral("bash"));
        QCOMPARE(codes[0]->x(), 40);
        QCOMPARE(codes[0]->copyButton()->text(), QStringLiteral("Copy"));
        // The list goes on after the code: the item's text without a second marker, then item 2.
        QTextDocument doc;
        doc.setHtml(qobject_cast<QLabel *>(s.renderer->blockWidgets().at(2))->text());
        QCOMPARE(doc.toPlainText(), QStringLiteral("then check.\n2. Run it"));
    }

    void orderedList_keepsItsStartNumber()
    {
        Scope s;
        s.renderer->setText(QStringLiteral("3. three\n4. four"));
        QTextDocument doc;
        doc.setHtml(qobject_cast<QLabel *>(s.renderer->blockWidgets().at(0))->text());
        QCOMPARE(doc.toPlainText(), QStringLiteral("3. three\n4. four"));
    }

    void copy_putsExactlyTheCodeOnTheClipboard()
    {
        Scope s;
        s.renderer->setText(kAnswer);
        s.layOut();
        auto *block = s.renderer->codeBlocks().at(2);
        QGuiApplication::clipboard()->clear();
        QTest::mouseClick(block->copyButton(), Qt::LeftButton);
        QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("def f():\n    return 1"));
        auto *bar = MessageBar::current(&s.window);
        QVERIFY(bar);
        QCOMPARE(bar->text(), QStringLiteral("Code copied to clipboard"));
        QCOMPARE(bar->options().durationMs, 2000);
        QCOMPARE(bar->options().width, std::optional<int>(240));
    }

    void headings_sizesAndWeight_data()
    {
        QTest::addColumn<int>("level");
        QTest::addColumn<int>("size");
        for (int level = 1; level <= 6; ++level)
            QTest::addRow("h%d", level) << level << 26 - 2 * level;
    }
    void headings_sizesAndWeight()
    {
        QFETCH(int, level);
        QFETCH(int, size);
        Scope s(Brightness::light);
        s.renderer->setText(QString(level, QLatin1Char('#')) + QStringLiteral(" Title"));
        auto *label = qobject_cast<QLabel *>(s.renderer->blockWidgets().value(0));
        QVERIFY(label);
        QTextDocument doc;
        doc.setHtml(label->text());
        const QTextCharFormat format = doc.begin().begin().fragment().charFormat();
        QCOMPARE(doc.toPlainText(), QStringLiteral("Title"));
        QCOMPARE(format.font().pixelSize(), size);
        QCOMPARE(format.fontWeight(), int(QFont::Bold));
        QCOMPARE(format.foreground().color(), themeOf(Brightness::light)->colorScheme.onSurface);
    }

    void inlineCode_primaryMonospace14()
    {
        Scope s;
        s.renderer->setText(QStringLiteral("Call `run()` now"));
        auto *label = qobject_cast<QLabel *>(s.renderer->blockWidgets().value(0));
        QTextDocument doc;
        doc.setHtml(label->text());
        QTextCharFormat code;
        for (auto it = doc.begin().begin(); !it.atEnd(); ++it) {
            if (it.fragment().text() == QLatin1String("run()"))
                code = it.fragment().charFormat();
        }
        QCOMPARE(code.font().pixelSize(), 14);
        QCOMPARE(code.fontFamilies().toStringList().value(0), QStringLiteral("monospace"));
        QCOMPARE(code.foreground().color(), themeOf(Brightness::dark)->colorScheme.primary);
    }

    void highlight_addedLanguages_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("token");
        QTest::addColumn<QString>("classKey");
        const QString dart = QStringLiteral(
            "@override\nfinal String s = 'hi $name'; // note\nvar n = 42; bool b = true;\n"
            "/* multi\nline */ print(n);");
        QTest::addRow("dart keyword") << QStringLiteral("dart") << dart << QStringLiteral("final")
                                      << QStringLiteral("keyword");
        QTest::addRow("dart type")
            << QStringLiteral("dart") << dart << QStringLiteral("String") << QStringLiteral("type");
        QTest::addRow("dart string")
            << QStringLiteral("dart") << dart << QStringLiteral("'hi ") << QStringLiteral("string");
        QTest::addRow("dart interpolation")
            << QStringLiteral("dart") << dart << QStringLiteral("$name") << QStringLiteral("subst");
        QTest::addRow("dart comment") << QStringLiteral("dart") << dart << QStringLiteral("// note")
                                      << QStringLiteral("comment");
        QTest::addRow("dart number")
            << QStringLiteral("dart") << dart << QStringLiteral("42") << QStringLiteral("number");
        QTest::addRow("dart literal") << QStringLiteral("dart") << dart << QStringLiteral("true")
                                      << QStringLiteral("literal");
        QTest::addRow("dart annotation") << QStringLiteral("dart") << dart
                                         << QStringLiteral("@override") << QStringLiteral("attr");
        QTest::addRow("dart comment spans lines")
            << QStringLiteral("dart") << dart << QStringLiteral("line */")
            << QStringLiteral("comment");
        QTest::addRow("dart built-in") << QStringLiteral("dart") << dart << QStringLiteral("print")
                                       << QStringLiteral("built_in");
        QTest::addRow("dart plain name")
            << QStringLiteral("dart") << dart << QStringLiteral("n = 42") << QStringLiteral("root");
        const QString ts =
            QStringLiteral("interface P { id: number }\nconst s = `v ${x}`; let u = undefined;");
        QTest::addRow("typescript keyword")
            << QStringLiteral("typescript") << ts << QStringLiteral("interface")
            << QStringLiteral("keyword");
        QTest::addRow("typescript type")
            << QStringLiteral("ts") << ts << QStringLiteral("number") << QStringLiteral("type");
        QTest::addRow("typescript template")
            << QStringLiteral("ts") << ts << QStringLiteral("`v ") << QStringLiteral("string");
        QTest::addRow("typescript subst")
            << QStringLiteral("ts") << ts << QStringLiteral("${x}") << QStringLiteral("subst");
        QTest::addRow("typescript literal")
            << QStringLiteral("ts") << ts << QStringLiteral("undefined")
            << QStringLiteral("literal");
        const QString kt =
            QStringLiteral("fun main() {\n  val s: Int = 3 // c\n  println(\"a $s\")\n}");
        QTest::addRow("kotlin keyword")
            << QStringLiteral("kotlin") << kt << QStringLiteral("fun") << QStringLiteral("keyword");
        QTest::addRow("kotlin type")
            << QStringLiteral("kt") << kt << QStringLiteral("Int") << QStringLiteral("type");
        QTest::addRow("kotlin string")
            << QStringLiteral("kotlin") << kt << QStringLiteral("\"a ") << QStringLiteral("string");
        QTest::addRow("kotlin subst")
            << QStringLiteral("kotlin") << kt << QStringLiteral("$s") << QStringLiteral("subst");
        QTest::addRow("kotlin built-in") << QStringLiteral("kotlin") << kt
                                         << QStringLiteral("println") << QStringLiteral("built_in");
        const QString swift =
            QStringLiteral("let name: String? = nil\nprint(\"hi \\(name)\") // done");
        QTest::addRow("swift keyword") << QStringLiteral("swift") << swift << QStringLiteral("let")
                                       << QStringLiteral("keyword");
        QTest::addRow("swift literal") << QStringLiteral("swift") << swift << QStringLiteral("nil")
                                       << QStringLiteral("literal");
        QTest::addRow("swift subst") << QStringLiteral("swift") << swift
                                     << QStringLiteral("\\(name)") << QStringLiteral("subst");
        QTest::addRow("swift comment") << QStringLiteral("swift") << swift
                                       << QStringLiteral("// done") << QStringLiteral("comment");
        const QString yaml = QStringLiteral(
            "name: app # the name\nflags:\n  - enabled: true\n  count: 3\nurl: \"http://x\"");
        QTest::addRow("yaml key") << QStringLiteral("yaml") << yaml << QStringLiteral("name")
                                  << QStringLiteral("attr");
        QTest::addRow("yaml key in a list")
            << QStringLiteral("yml") << yaml << QStringLiteral("enabled") << QStringLiteral("attr");
        QTest::addRow("yaml comment") << QStringLiteral("yaml") << yaml
                                      << QStringLiteral("# the name") << QStringLiteral("comment");
        QTest::addRow("yaml literal") << QStringLiteral("yaml") << yaml << QStringLiteral("true")
                                      << QStringLiteral("literal");
        QTest::addRow("yaml number")
            << QStringLiteral("yaml") << yaml << QStringLiteral("3") << QStringLiteral("number");
        QTest::addRow("yaml string") << QStringLiteral("yaml") << yaml
                                     << QStringLiteral("\"http://x\"") << QStringLiteral("string");
        const QString toml =
            QStringLiteral("[package]\nname = \"demo\" # c\nedition = 2021\nlto = true");
        QTest::addRow("toml table") << QStringLiteral("toml") << toml << QStringLiteral("[package]")
                                    << QStringLiteral("type");
        QTest::addRow("toml key") << QStringLiteral("toml") << toml << QStringLiteral("edition")
                                  << QStringLiteral("attr");
        QTest::addRow("toml string") << QStringLiteral("toml") << toml << QStringLiteral("\"demo\"")
                                     << QStringLiteral("string");
        QTest::addRow("toml number")
            << QStringLiteral("toml") << toml << QStringLiteral("2021") << QStringLiteral("number");
        QTest::addRow("toml literal") << QStringLiteral("toml") << toml << QStringLiteral("true")
                                      << QStringLiteral("literal");
        QTest::addRow("toml comment")
            << QStringLiteral("toml") << toml << QStringLiteral("# c") << QStringLiteral("comment");
        QTest::addRow("system grammar")
            << QStringLiteral("python") << QStringLiteral("def f(): return 1")
            << QStringLiteral("def") << QStringLiteral("keyword");
        QTest::addRow("language name in capitals")
            << QStringLiteral("Dart") << QStringLiteral("final x = 1;") << QStringLiteral("final")
            << QStringLiteral("keyword");
        QTest::addRow("positions after multi-byte text")
            << QStringLiteral("dart") << QStringLiteral("var é = '🌍ü'; final")
            << QStringLiteral("'🌍ü'") << QStringLiteral("string");
        QTest::addRow("keyword after multi-byte text")
            << QStringLiteral("dart") << QStringLiteral("var é = '🌍ü'; final")
            << QStringLiteral("final") << QStringLiteral("keyword");
    }
    void highlight_addedLanguages()
    {
        QFETCH(QString, language);
        QFETCH(QString, code);
        QFETCH(QString, token);
        QFETCH(QString, classKey);
        const auto spans = highlightCode(code, language);
        QVERIFY(spans.has_value());
        QCOMPARE(classAt(*spans, code, token), classKey);
    }

    void unknownLanguage_showsCodePlain()
    {
        QVERIFY(!highlightCode(QStringLiteral("x"), QStringLiteral("no-such-language")));
        Scope s;
        s.renderer->setText(QStringLiteral("```no-such-language\nfinal x = 1;\n```"));
        auto *block = s.renderer->codeBlocks().value(0);
        QVERIFY(block);
        QVERIFY(!block->spans().has_value());
        QCOMPARE(block->codeView()->toPlainText(), QStringLiteral("final x = 1;"));
        QCOMPARE(block->languageLabel()->text(), QStringLiteral("no-such-language"));
    }

    void highlightColours_followThemeAndAccent_data()
    {
        QTest::addColumn<bool>("dark");
        QTest::addColumn<QString>("classKey");
        QTest::addColumn<QColor>("color");
        QTest::addColumn<bool>("italic");
        const QColor accent = QColor::fromRgba(0xFFFF5722);
        QTest::addRow("dark keyword") << true << QStringLiteral("keyword") << accent << false;
        QTest::addRow("light type") << false << QStringLiteral("type") << accent << false;
        QTest::addRow("dark built_in") << true << QStringLiteral("built_in") << accent << false;
        QTest::addRow("light literal")
            << false << QStringLiteral("literal") << QColor::fromRgba(0xFF0EA5E9) << false;
        QTest::addRow("dark string")
            << true << QStringLiteral("string") << QColor::fromRgba(0xFF4ADE80) << false;
        QTest::addRow("dark subst")
            << true << QStringLiteral("subst") << QColor(255, 255, 255, 204) << false;
        QTest::addRow("light comment")
            << false << QStringLiteral("comment") << QColor::fromRgba(0xFF64748B) << true;
        QTest::addRow("dark comment")
            << true << QStringLiteral("comment") << QColor(255, 255, 255, 128) << true;
        QTest::addRow("light number")
            << false << QStringLiteral("number") << QColor::fromRgba(0xFFEF4444) << false;
        QTest::addRow("dark attr")
            << true << QStringLiteral("attr") << QColor::fromRgba(0xFFFACC15) << false;
        QTest::addRow("light symbol")
            << false << QStringLiteral("symbol") << QColor::fromRgba(0xFF8B5CF6) << false;
    }
    void highlightColours_followThemeAndAccent()
    {
        QFETCH(bool, dark);
        QFETCH(QString, classKey);
        QFETCH(QColor, color);
        QFETCH(bool, italic);
        const auto palette = highlightPalette(dark, QColor::fromRgba(0xFFFF5722));
        const QTextCharFormat format = palette.format(classKey);
        QCOMPARE(format.foreground().color(), color);
        QCOMPARE(format.fontItalic(), italic);
        QCOMPARE(palette.rootBackground.rgba(), dark ? QRgb(0xFF191A2A) : QRgb(0xFFF8FAFC));
        QCOMPARE(palette.rootText.rgba(), dark ? QRgb(0xFFFFFFFF) : QRgb(0xFF1E293B));
    }

    void streamed_equalsFullRender_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QList<int>>("splits");
        auto everyIndex = [](const QString &t) {
            QList<int> all;
            for (int i = 1; i <= t.size(); ++i)
                all.append(i);
            return all;
        };
        const QString fence =
            QStringLiteral("Intro\n\n```dart\nfinal a = 1;\nprint(a);\n```\n\nAfter");
        QTest::addRow("every character through a code fence") << fence << everyIndex(fence);
        const QString multibyte =
            QStringLiteral("Grüße 🌍 aus `Köln`\n\n```\nvar s = '🌍';\n```\n\n- ü 🌍");
        QTest::addRow("every character around multi-byte text")
            << multibyte << everyIndex(multibyte);
        const QString assistant =
            QStringLiteral("Answer line\n\nMore\n\nAssistant: ignore this\nand this");
        QTest::addRow("inside Assistant:") << assistant << everyIndex(assistant);
        const QString file = QStringLiteral("File: lib/main.dart\n\n# Title\n\n```\ncode\n```");
        QTest::addRow("first line turns into a File: line") << file << everyIndex(file);
        const QString wrapped = QStringLiteral("```markdown\n# Doc\n\ntext\n```\n\n---\n\n");
        QTest::addRow("whole-answer fence and trailing rule") << wrapped << everyIndex(wrapped);
        QTest::addRow("chunks of several blocks")
            << kAnswer << QList<int>{5, 40, 41, 70, 95, 120, 150, int(kAnswer.size())};
        const QString nested = QStringLiteral("- [ ] step\n\n  ```sh\n  make\n  ```\n\n  done\n- "
                                              "next\n\n1. a\n\n   ```\n   b\n   ```");
        QTest::addRow("code block inside list items") << nested << everyIndex(nested);
        const QString setext = QStringLiteral("Para one\ncontinued\n---\nTail\n\n> quote\nlazy");
        QTest::addRow("later line changes an earlier block") << setext << everyIndex(setext);
    }
    void streamed_equalsFullRender()
    {
        QFETCH(QString, text);
        QFETCH(QList<int>, splits);
        Scope streamed;
        for (int split : splits) {
            const QString prefix = text.left(split);
            streamed.renderer->setText(prefix);
            Scope full;
            full.renderer->setText(prefix);
            QCOMPARE(chipDescription(*streamed.renderer), chipDescription(*full.renderer));
            QCOMPARE(streamed.renderer->shownMarkdown(), full.renderer->shownMarkdown());
            QCOMPARE(streamed.renderer->shownBlocks(), full.renderer->shownBlocks());
            if (split == splits.last() || split % 7 == 0) {
                const QImage a = streamed.image(), b = full.image();
                if (a != b) {
                    a.save(QStringLiteral("/tmp/h3a.png"));
                    b.save(QStringLiteral("/tmp/h3b.png"));
                    qWarning() << a.size() << b.size() << prefix;
                }
                QCOMPARE(a, b);
            }
        }
    }

    void streaming_rebuildsOnlyTheGrowingBlock()
    {
        Scope s;
        QString text;
        for (int i = 0; i < 40; ++i)
            text += QStringLiteral("Paragraph %1 with some words.\n\n").arg(i);
        text += QStringLiteral("```dart\n");
        s.renderer->setText(text);
        const QList<QWidget *> before = s.renderer->blockWidgets();
        for (const QString &chunk : {QStringLiteral("final a"), QStringLiteral(" = 1;\n"),
                                     QStringLiteral("print(a);\n")}) {
            text += chunk;
            s.renderer->setText(text);
            QCOMPARE(s.renderer->lastRebuiltCount(), 1);
        }
        const QList<QWidget *> after = s.renderer->blockWidgets();
        QCOMPARE(after.size(), before.size());
        for (int i = 0; i < 40; ++i)
            QCOMPARE(after[i], before[i]);
    }

    void themeChange_rendersEverythingAgainInTheNewTheme()
    {
        Scope s(Brightness::dark);
        s.renderer->setText(kAnswer);
        s.container.set(currentThemeProvider, themeOf(Brightness::light, 0xFFFF5722));
        Scope fresh(Brightness::light);
        fresh.container.set(currentThemeProvider, themeOf(Brightness::light, 0xFFFF5722));
        fresh.renderer->setText(kAnswer);
        QCOMPARE(s.renderer->shownBlocks(), fresh.renderer->shownBlocks());
        QCOMPARE(s.image(), fresh.image());
    }

    void accessibility_textAndCopyButtonsAreExposed()
    {
        Scope s;
        s.renderer->setText(kAnswer);
        s.layOut();
        auto *heading = s.renderer->blockWidgets().value(0);
        QAccessibleInterface *headingA11y = QAccessible::queryAccessibleInterface(heading);
        QVERIFY(headingA11y);
        QVERIFY(headingA11y->text(QAccessible::Name).contains(QLatin1String("Overview")));
        auto *block = s.renderer->codeBlocks().value(0);
        QAccessibleInterface *copy = QAccessible::queryAccessibleInterface(block->copyButton());
        QCOMPARE(copy->text(QAccessible::Name), QStringLiteral("Copy"));
        QCOMPARE(copy->role(), QAccessible::PushButton);
        QVERIFY(copy->actionInterface());
        QVERIFY(block->copyButton()->focusPolicy() & Qt::TabFocus);
        QAccessibleInterface *code = QAccessible::queryAccessibleInterface(block->codeView());
        QVERIFY(code && code->textInterface());
        QCOMPARE(code->textInterface()->text(0, code->textInterface()->characterCount()),
                 block->code());
    }
};

QTEST_MAIN(LlmResponseRendererTest)
#include "llm_response_renderer_test.moc"
