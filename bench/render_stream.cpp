// Streams a 20 KB answer through the response renderer in 1,000 chunks, laid out and painted
// after each chunk in an offscreen window, and prints the mean cost per chunk at the start and
// at the end, the total, and one full render of the final text; then the same for a renderer
// that builds everything again on every chunk.
//
//   render_stream [runs]
#include "render_window.h"
#include "state/container.h"
#include "widgets/markdown/llm_response_renderer.h"
#include "widgets/scope/current_theme.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTextStream>

#include <algorithm>
#include <cstdio>
#include <vector>

using namespace quillmere;

namespace {
// The first/last figures each average 100 chunks, so this count must stay at least 100.
constexpr int kChunks = 1000;

// `i` indexes the six code samples, so only 0 to 5 are valid; answer() calls it with exactly
// those.
QString section(int i)
{
    // Each row holds the fence's language tag and the code placed inside that fence.
    static const char *const codes[][2] = {
        {"dart",
         "class Counter {\n  int value = 0;\n  // Adds one.\n  void increment() => value++;\n"
         "  String get label => 'Count: $value';\n}\n\nvoid main() {\n  final c = Counter();\n"
         "  for (var i = 0; i < 3; i++) {\n    c.increment();\n  }\n  print(c.label);\n}"},
        {"typescript",
         "interface User {\n  id: number;\n  name: string;\n}\n\nexport async function "
         "load(id: number): Promise<User> {\n  const res = await fetch(`/users/${id}`);\n"
         "  if (!res.ok) throw new Error('failed');\n  return (await res.json()) as User;\n}"},
        {"python",
         "def parse(lines):\n    \"\"\"Counts words per line.\"\"\"\n    result = {}\n"
         "    for n, line in enumerate(lines):\n        result[n] = len(line.split())\n"
         "    return result\n\nif __name__ == '__main__':\n    print(parse(['a b', 'c']))"},
        {"kotlin",
         "data class Point(val x: Int, val y: Int)\n\nfun main() {\n    val points = listOf("
         "Point(1, 2), Point(3, 4))\n    val sum = points.sumOf { it.x + it.y }\n"
         "    println(\"Sum: $sum\")\n}"},
        {"yaml", "name: quillmere\nversion: 1.2.3\ndependencies:\n  http: ^1.1.0\n  path: any\n"
                 "flutter:\n  uses-material-design: true # icons\n  assets:\n    - images/"},
        {"swift",
         "struct Item: Codable {\n    let id: Int\n    var title: String\n}\n\nfunc describe(_ "
         "item: Item) -> String {\n    return \"#\\(item.id): \\(item.title)\"\n}\n"
         "let items = [Item(id: 1, title: \"One\")]\nitems.forEach { print(describe($0)) }"},
    };
    // Part numbers start at 1, so i = 0 gives "Part 1".
    QString s = QStringLiteral("## Part %1: what the code does\n\n").arg(i + 1);
    s += QStringLiteral(
        "The module keeps its state in one place and exposes a **small** surface. Each call "
        "validates its input first, then does the work, and reports failures as values rather "
        "than exceptions. This keeps the `caller` simple and the tests short.\n\n");
    s += QStringLiteral("- The first point about the design, with `inline code`\n"
                        "- A second point that links to [the docs](https://example.com/docs)\n"
                        "- A third point with *emphasis* and ~~a strike~~\n\n");
    s += QStringLiteral("```") + QString::fromLatin1(codes[i][0]) + QLatin1Char('\n')
         + QString::fromUtf8(codes[i][1]) + QStringLiteral("\n```\n\n");
    s += QStringLiteral("1. Read the input.\n2. Check it.\n3. Write the result.\n\n");
    return s;
}

// The sections are followed by a closing paragraph repeated until the text reaches 20 * 1024 =
// 20480 UTF-8 bytes. The last copy can take it slightly past that.
QString answer()
{
    QString s = QStringLiteral("# Analysis of the selected files\n\n");
    s += QStringLiteral("| file | lines | role |\n|---|---:|---|\n| main.dart | 120 | entry |\n"
                        "| api.ts | 80 | client |\n| tool.py | 40 | script |\n\n");
    for (int i = 0; i < 6; ++i)
        s += section(i);
    // The limit is checked in UTF-8 bytes, not QString characters, so the figure printed by main
    // matches it.
    while (s.toUtf8().size() < 20 * 1024) {
        s += QStringLiteral("A closing paragraph repeats the findings: the structure is sound, the "
                            "naming is consistent, and the error handling could be tighter in two "
                            "places noted above.\n\n");
    }
    return s;
}

using Window = bench::RenderWindow;

struct Figures
{
    double first100 = 0, last100 = 0, total = 0, full = 0; // milliseconds
};

// Each chunk step times one setText of a longer prefix plus settle(), which covers layout,
// scrolling to the end and painting. The final full render is timed separately.
Figures run(state::Container &container, const QString &text, bool incremental)
{
    Figures f;
    std::vector<double> perChunk;
    {
        // The braces destroy this window before the full render, so that render starts from a
        // fresh renderer with nothing left from the stream.
        Window w(container);
        w.renderer->setIncremental(incremental);
        QElapsedTimer timer;
        for (int i = 1; i <= kChunks; ++i) {
            // Integer division gives growing prefixes. For a 20500-character text, i = 1 gives 20
            // characters and i = 1000 gives the whole text, so the last chunk is always complete.
            const qsizetype end = text.size() * i / kChunks;
            timer.start();
            w.renderer->setText(text.left(end));
            w.settle();
            // nsecsElapsed divided by 1e6 gives milliseconds with sub-millisecond detail.
            perChunk.push_back(timer.nsecsElapsed() / 1e6);
        }
    }
    // This is only ever called on ranges of 100 entries.
    auto mean = [](auto from, auto to) {
        double sum = 0;
        for (auto it = from; it != to; ++it)
            sum += *it;
        return sum / double(to - from);
    };
    // Comparing the first 100 chunks with the last 100 shows whether the cost per chunk grows as
    // the text gets longer.
    f.first100 = mean(perChunk.begin(), perChunk.begin() + 100);
    f.last100 = mean(perChunk.end() - 100, perChunk.end());
    for (double v : perChunk)
        f.total += v;
    {
        // setIncremental is not called on this window, so the one-shot render uses the renderer's
        // own default mode in both passes.
        Window w(container);
        QElapsedTimer timer;
        timer.start();
        w.renderer->setText(text);
        w.settle();
        f.full = timer.nsecsElapsed() / 1e6;
    }
    return f;
}

// The vector is taken by value, so sorting leaves the caller's copy untouched. For an even count
// this returns the upper middle value; with 4 runs it is the third smallest.
double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}
} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // A missing, zero or non-numeric count becomes 3 or at least 1.
    const int runs = argc > 1 ? std::max(1, atoi(argv[1])) : 3;
    // One container, and so one theme scope, serves every window in every run.
    state::Container container;
    const QString text = answer();
    QTextStream out(stdout);
    out << "answer: " << text.toUtf8().size() << " bytes, " << kChunks << " chunks, " << runs
        << " run(s), medians in ms\n";
    // The incremental pass runs first, then the same runs rebuild everything on every chunk.
    for (bool incremental : {true, false}) {
        std::vector<double> first, last, total, full;
        for (int r = 0; r < runs; ++r) {
            const Figures f = run(container, text, incremental);
            first.push_back(f.first100);
            last.push_back(f.last100);
            total.push_back(f.total);
            full.push_back(f.full);
        }
        out << (incremental ? "incremental" : "full re-render per chunk") << ":\n";
        out << QStringLiteral("  first 100 chunks, mean  %1\n").arg(median(first), 0, 'f', 3);
        out << QStringLiteral("  last 100 chunks, mean   %1\n").arg(median(last), 0, 'f', 3);
        out << QStringLiteral("  total                   %1\n").arg(median(total), 0, 'f', 1);
        out << QStringLiteral("  one full render         %1\n").arg(median(full), 0, 'f', 3);
        // last/first near 1 means the cost per chunk does not grow with the text. total/full is
        // how many single full renders the whole stream costs.
        out << QStringLiteral("  last/first %1, total/full %2\n")
                   .arg(median(last) / median(first), 0, 'f', 2)
                   .arg(median(total) / median(full), 0, 'f', 1);
        // Flushing prints each mode's figures before the next mode's runs begin.
        out.flush();
    }
    return 0;
}
