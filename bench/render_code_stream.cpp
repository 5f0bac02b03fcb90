// Times the answer view on code as models send it, offscreen, laid out and painted per update:
//
//   render_code_stream stream [runs]   the last 20 chunks of 64 characters into an open ```dart
//                                      block of 5, 10, 20, 40 and 100 KB: mean cost per update
//   render_code_stream line [KB...]    one render of a single long line in each grammar, and of
//                                      lines built to be slow (default sizes 30, 100, 1024 KB)
//   render_code_stream bomb NAME [KB]  one render of Markdown built to be expensive (quote,
//                                      list, words, table, headings, emphasis, code-lines); run
//                                      it under /usr/bin/time -v for the peak memory
//   render_code_stream shape NAME [KB] [PIECE] [LIMIT_S]
//                                      Markdown of one shape (refs, nested-refs, autolinks,
//                                      broken-links, openers, backticks, list, table, quote,
//                                      code, paragraph; 250 KB by default) rendered once, or
//                                      with PIECE streamed in pieces of that many characters:
//                                      total time, worst single update, peak memory; a stream
//                                      stops after LIMIT_S seconds (60 by default)
#include "dart_sample.h"
#include "render_window.h"
#include "state/container.h"
#include "widgets/markdown/llm_response_renderer.h"
#include "widgets/scope/current_theme.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTextStream>

#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <vector>

using namespace quillmere;

namespace {
using Window = bench::RenderWindow;

using bench::dartCode;

// Takes the upper of the two middle values for an even count, e.g. {1, 2, 3, 4} gives 3; the
// vector must not be empty, and each caller fills it with at least one run.
double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// For each size, each run builds a new window, shows all but the last 1280 characters untimed,
// then times 20 updates that each add 64 characters; a second new window times one render of the
// whole text.
int streamCase(state::Container &container, int runs)
{
    QTextStream out(stdout);
    out << "last 20 chunks of 64 characters into an open ```dart block, " << runs
        << " run(s), medians in ms: mean per update, and one render of the whole block\n";
    for (int kb : {5, 10, 20, 40, 100}) {
        std::vector<double> means, full;
        for (int r = 0; r < runs; ++r) {
            const QString text =
                QStringLiteral("Here is the code:\n\n```dart\n") + dartCode(kb * 1024);
            Window w(container);
            // For a text of 5148 characters, start is 3868, and the twentieth update shows all
            // 5148.
            const qsizetype start = text.size() - 20 * 64;
            w.show(text.left(start));
            double sum = 0;
            for (int i = 1; i <= 20; ++i)
                sum += w.show(text.left(start + i * 64));
            means.push_back(sum / 20);
            // A separate window, so the whole-block render gets no help from what the streaming
            // window already laid out.
            Window fresh(container);
            full.push_back(fresh.show(text));
        }
        // Prints the size, then the median mean per update with two decimals and the median whole
        // render with one.
        out << QStringLiteral("  %1 KB  %2  %3\n")
                   .arg(kb, 3)
                   .arg(median(means), 8, 'f', 2)
                   .arg(median(full), 8, 'f', 1);
        out.flush();
    }
    return 0;
}

// Appends whole units until at least bytes characters, then cuts, so the result is exactly bytes
// long and its last unit may be partial, e.g. "- " to 5 gives "- - -".
QString repeated(const QString &unit, int bytes)
{
    QString s;
    s.reserve(bytes + unit.size());
    while (s.size() < bytes)
        s += unit;
    return s.left(bytes);
}

// Each entry is wrapped in a fenced block of its language as one line of kb * 1024 characters,
// rendered once in a new window; the last three repeat an opener that is never closed.
int lineCase(state::Container &container, std::vector<int> sizes)
{
    if (sizes.empty())
        sizes = {30, 100, 1024};
    struct Line
    {
        const char *name;
        const char *language;
        QString unit;
    };
    const std::vector<Line> lines{
        {"json (minified)", "json", QStringLiteral("{\"id\":12,\"name\":\"a\\\"b\",\"ok\":true},")},
        {"javascript (minified)", "javascript",
         QStringLiteral("function f(a){return a.map(x=>x*2).filter(Boolean)};var s='q';")},
        {"dart", "dart", QStringLiteral("final x = 'a $b ${c + 1}'; foo(1_000); ")},
        {"typescript", "typescript", QStringLiteral("const s = `a ${x + `b ${y}`} c`; f(1); ")},
        {"kotlin", "kotlin", QStringLiteral("val s = \"a $b ${c}\"; val c = '\\u0041'; ")},
        {"swift", "swift", QStringLiteral("let s = \"a \\(f(1)) b\" + #\"raw\"#; ")},
        {"yaml", "yaml", QStringLiteral("key: &a value, *a more words # and a comment ")},
        {"toml", "toml", QStringLiteral("a = \"b\", c = 1_000, d = true, ")},
        {"yaml prose", "yaml", QStringLiteral("some prose words without a colon ")},
        {"swift \"\\( repeated", "swift", QStringLiteral("\"\\(")},
        {"dart '${ repeated", "dart", QStringLiteral("'${")},
        {"typescript `${ repeated", "typescript", QStringLiteral("`${")},
    };
    QTextStream out(stdout);
    out << "one render of a single line, ms\n";
    for (const Line &line : lines) {
        // The negative field width pads the name on the right to 24 characters, so the timings
        // line up.
        out << QStringLiteral("  %1").arg(QString::fromLatin1(line.name), -24);
        for (int kb : sizes) {
            Window w(container);
            const QString text = QStringLiteral("```") + QString::fromLatin1(line.language)
                                 + QLatin1Char('\n') + repeated(line.unit, kb * 1024)
                                 + QStringLiteral("\n```\n");
            out << QStringLiteral("  %1 KB %2").arg(kb).arg(w.show(text), 9, 'f', 1);
            out.flush();
        }
        out << '\n';
    }
    return 0;
}

// Sizes are counted in characters; an unknown name returns an empty string, which bombCase reports
// as unknown.
QString bomb(const QString &name, int bytes)
{
    if (name == QLatin1String("quote"))
        return repeated(QStringLiteral(">"), bytes) + QStringLiteral(" deep");
    if (name == QLatin1String("list"))
        return repeated(QStringLiteral("- "), bytes) + QStringLiteral("deep");
    if (name == QLatin1String("words"))
        return repeated(QStringLiteral("word "), bytes);
    if (name == QLatin1String("table")) {
        QString s = QStringLiteral("| a | b | c |\n|---|---|---|\n");
        // Rows are added until the size is reached and never cut, so the table may exceed it by up
        // to one row.
        while (s.size() < bytes)
            s += QStringLiteral("| 1 | two | `3` |\n");
        return s;
    }
    if (name == QLatin1String("headings")) {
        QString s;
        for (int i = 0; s.size() < bytes; ++i)
            s += QStringLiteral("# Heading %1\n").arg(i);
        return s;
    }
    if (name == QLatin1String("code-lines")) {
        // Minified JavaScript in lines just under the highlighter's length bound.
        QString s = QStringLiteral("```javascript\n");
        const QString line = repeated(
            QStringLiteral("function f(a){return a.map(x=>x*2).filter(Boolean)};var s='q';"), 2900);
        while (s.size() < bytes)
            s += line + QLatin1Char('\n');
        return s + QStringLiteral("```\n");
    }
    // bytes / 2 characters of openers, an x, then the mirrored closers, e.g. 4 gives "*_x_*".
    if (name == QLatin1String("emphasis"))
        return repeated(QStringLiteral("*_"), bytes / 2) + QStringLiteral("x")
               + repeated(QStringLiteral("_*"), bytes / 2);
    return QString();
}

// A single window and a single timed render; the block count printed is what the renderer shows
// afterwards.
int bombCase(state::Container &container, const QString &name, int kb)
{
    const QString text = bomb(name, kb * 1024);
    if (text.isEmpty()) {
        std::fprintf(stderr,
                     "unknown bomb; one of quote list words table headings emphasis code-lines\n");
        return 2;
    }
    Window w(container);
    const double ms = w.show(text);
    QTextStream(stdout) << QStringLiteral("%1 %2 KB: %3 ms, %4 blocks\n")
                               .arg(name)
                               .arg(kb)
                               .arg(ms, 0, 'f', 1)
                               .arg(w.renderer->shownBlocks().size());
    return 0;
}
/// Markdown of a shape parsers are known to find costly, or one that grows a single block.
QString shape(const QString &name, int bytes)
{
    // An unknown name leaves the text empty, which shapeCase reports as an unknown shape.
    QString s;
    // Appends unit(i) with a rising i after any prefix already in s, until s reaches bytes
    // characters.
    const auto fill = [&](const auto &unit) {
        for (int i = 0; s.size() < bytes; ++i)
            s += unit(i);
    };
    if (name == QLatin1String("refs")) {
        // One link definition whose destination is half the size, then "[x] " references to it
        // fill the rest.
        s = QStringLiteral("[x]: <") + repeated(QStringLiteral("a"), bytes / 2)
            + QStringLiteral(">\n\n");
        fill([](int) -> QString { return QStringLiteral("[x] "); });
    } else if (name == QLatin1String("nested-refs")) {
        // With no line break, the cut below drops one closing bracket, e.g. 4 gives "[[a]]" cut to
        // "[[a]".
        s = repeated(QStringLiteral("["), bytes / 2) + QStringLiteral("a")
            + repeated(QStringLiteral("]"), bytes / 2);
    } else if (name == QLatin1String("autolinks")) {
        fill([](int) -> QString { return QStringLiteral("www._a.b_ "); });
    } else if (name == QLatin1String("broken-links")) {
        fill([](int) -> QString { return QStringLiteral("[a](b "); });
    } else if (name == QLatin1String("openers")) {
        fill([](int) -> QString { return QStringLiteral("***a "); });
    } else if (name == QLatin1String("backticks")) {
        // Each unit is an "e" followed by 1 to 500 backticks, the count cycling with i.
        fill([](int i) -> QString {
            return QStringLiteral("e") + QString(i % 500 + 1, QLatin1Char('`'));
        });
    } else if (name == QLatin1String("list")) {
        fill(
            [](int i) -> QString { return QStringLiteral("- item %1 with a few words\n").arg(i); });
    } else if (name == QLatin1String("table")) {
        s = QStringLiteral("| n | name | note |\n|---|---|---|\n");
        fill([](int i) -> QString { return QStringLiteral("| %1 | two | `three` |\n").arg(i); });
    } else if (name == QLatin1String("quote")) {
        fill([](int i) -> QString {
            return QStringLiteral("> quoted line %1 with a few words\n").arg(i);
        });
    } else if (name == QLatin1String("code")) {
        // The fence is opened and never closed, so the whole text is one growing code block.
        s = QStringLiteral("```dart\n") + dartCode(bytes);
    } else if (name == QLatin1String("paragraph")) {
        fill([](int i) -> QString {
            return QStringLiteral("Line %1 of one long paragraph.\n").arg(i);
        });
    }
    // Cuts to bytes characters but never before the end of the first line; with no line feed,
    // indexOf gives -1, the bound becomes 0, and bytes alone applies.
    return s.left(std::max<qsizetype>(bytes, s.indexOf(QLatin1Char('\n')) + 1));
}

// The peak resident size so far for the whole process; getrusage reports ru_maxrss in kilobytes on
// Linux, and the caller divides by 1024 to print megabytes.
long peakKilobytes()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// A piece of zero or less renders the whole text once; otherwise the shown prefix grows by piece
// characters per update, and the slowest update and the length at which it happened are kept.
int shapeCase(state::Container &container, const QString &name, int kb, int piece, int limitS)
{
    const QString text = shape(name, kb * 1024);
    if (text.isEmpty()) {
        std::fprintf(stderr, "unknown shape\n");
        return 2;
    }
    QTextStream out(stdout);
    Window w(container);
    QElapsedTimer total;
    total.start();
    double worst = 0;
    qsizetype shown = 0;
    qsizetype worstAt = 0;
    int updates = 0;
    if (piece <= 0) {
        worst = w.show(text);
        shown = text.size();
        updates = 1;
    } else {
        // The limit is checked before each update, so the last update can run past it; a stopped
        // stream prints fewer shown characters than the text holds.
        while (shown < text.size() && total.elapsed() < limitS * 1000LL) {
            shown = std::min<qsizetype>(text.size(), shown + piece);
            const double ms = w.show(text.left(shown));
            if (ms > worst) {
                worst = ms;
                worstAt = shown;
            }
            ++updates;
        }
    }
    // arg fills the lowest-numbered marker first, so the eleventh value, worstAt, lands on "(at
    // %11)" although it stands after %6 in the text.
    out << QStringLiteral("%1 %2 KB %3: %4 ms in %5 update(s), worst %6 ms (at %11), %7 of %8 "
                          "chars, %9 blocks, peak %10 MB\n")
               .arg(name)
               .arg(kb)
               .arg(piece <= 0 ? QStringLiteral("once") : QStringLiteral("by %1").arg(piece))
               .arg(total.nsecsElapsed() / 1e6, 0, 'f', 0)
               .arg(updates)
               .arg(worst, 0, 'f', 1)
               .arg(shown)
               .arg(text.size())
               .arg(w.renderer->shownBlocks().size())
               .arg(peakKilobytes() / 1024)
               .arg(worstAt);
    return 0;
}
} // namespace

int main(int argc, char **argv)
{
    // Set before the application object is made, so the default platform is offscreen unless the
    // caller chose one.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    state::Container container;
    // With no arguments the run is the stream case with 3 runs.
    const QString mode = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("stream");
    if (mode == QLatin1String("stream"))
        return streamCase(container, argc > 2 ? std::max(1, atoi(argv[2])) : 3);
    if (mode == QLatin1String("line")) {
        std::vector<int> sizes;
        for (int i = 2; i < argc; ++i)
            sizes.push_back(std::max(1, atoi(argv[i])));
        return lineCase(container, sizes);
    }
    if (mode == QLatin1String("bomb") && argc > 2) {
        const QString name = QString::fromLocal8Bit(argv[2]);
        // Without a size, words uses 5120 KB, table and headings 1024 KB, and every other name 200
        // KB.
        const int kb = argc > 3                         ? std::max(1, atoi(argv[3]))
                       : name == QLatin1String("words") ? 5 * 1024
                       : name == QLatin1String("table") || name == QLatin1String("headings") ? 1024
                                                                                             : 200;
        return bombCase(container, name, kb);
    }
    // Defaults are 250 KB, no pieces (one render) and 60 seconds; PIECE is not clamped, so 0 or a
    // negative number also means a single render.
    if (mode == QLatin1String("shape") && argc > 2)
        return shapeCase(container, QString::fromLocal8Bit(argv[2]),
                         argc > 3 ? std::max(1, atoi(argv[3])) : 250, argc > 4 ? atoi(argv[4]) : 0,
                         argc > 5 ? std::max(1, atoi(argv[5])) : 60);
    // Reached for an unknown mode, or for bomb or shape given without a name.
    std::fprintf(stderr,
                 "usage: render_code_stream stream [runs] | line [KB...] | bomb NAME [KB] | "
                 "shape NAME [KB] [PIECE] [LIMIT_S]\n");
    return 2;
}
