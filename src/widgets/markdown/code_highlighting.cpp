/*
 * Turns code text into HighlightSpan runs (absolute UTF-16 start, length and class key) with the
 * source-highlight library, and maps class keys to text formats. grammarFor looks for a grammar
 * among our own resources first, then in the system's lang.map; stateFor loads and caches it.
 * CodeHighlighter registers a SpanFormatter for each element that has a class key, and these write
 * through a shared LineSink into Private::spans. update re-highlights from the line holding the
 * first changed character, restarting from the grammar state saved at the end of the line before.
 * It returns the earliest position whose text or highlighting changed. Time budgets leave long or
 * late lines plain.
 */
#include "widgets/markdown/code_highlighting.h"

#include "utils/console.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QHash>
#include <QTemporaryDir>

#include <srchilite/formatter.h>
#include <srchilite/formattermanager.h>
#include <srchilite/formatterparams.h>
#include <srchilite/langdefmanager.h>
#include <srchilite/langmap.h>
#include <srchilite/parserexception.h>
#include <srchilite/regexrulefactory.h>
#include <srchilite/sourcehighlighter.h>

#include <algorithm>
#include <map>
#include <memory>
#include <vector>

namespace quillmere {

namespace {
// System grammars and lang.map are looked for here; without lang.map only our own grammars are
// found.
const char *const kSystemDataDir = "/usr/share/source-highlight";

/// Grammars the system's highlighter lacks, shipped in our resources.
const QHash<QString, QString> &ownLanguages()
{
    // Keys are lower case; grammarFor trims and lowercases the language before looking it up, and
    // several aliases share one file.
    static const QHash<QString, QString> map{
        {QStringLiteral("dart"), QStringLiteral("dart.lang")},
        {QStringLiteral("typescript"), QStringLiteral("typescript.lang")},
        {QStringLiteral("ts"), QStringLiteral("typescript.lang")},
        {QStringLiteral("tsx"), QStringLiteral("typescript.lang")},
        {QStringLiteral("kotlin"), QStringLiteral("kotlin.lang")},
        {QStringLiteral("kt"), QStringLiteral("kotlin.lang")},
        {QStringLiteral("kts"), QStringLiteral("kotlin.lang")},
        {QStringLiteral("swift"), QStringLiteral("swift.lang")},
        {QStringLiteral("yaml"), QStringLiteral("yaml.lang")},
        {QStringLiteral("yml"), QStringLiteral("yaml.lang")},
        {QStringLiteral("toml"), QStringLiteral("toml.lang")},
    };
    return map;
}

/// Our grammar files, copied once out of the resources: the highlighter reads files only.
QString ownDataDir()
{
    // The directory is made once per process and filled on first use. If it cannot be made, the
    // empty path makes grammarFor report no grammar for our languages.
    static const std::unique_ptr<QTemporaryDir> dir = [] {
        auto d = std::make_unique<QTemporaryDir>();
        if (!d->isValid())
            return d;
        const QDir source(QStringLiteral(":/highlighting"));
        for (const QString &name : source.entryList(QDir::Files)) {
            const QString target = d->filePath(name);
            QFile::copy(source.filePath(name), target);
        }
        return d;
    }();
    return dir->isValid() ? dir->path() : QString();
}

struct Grammar
{
    std::string dir;
    std::string file;
    /// One of ours: its "symbol" marks anchors, aliases and document markers, where the system's
    /// grammars mark every operator with it.
    bool own = false;
};

// A blank language has no grammar. Our own languages are looked up first, so they win over a
// system grammar of the same name.
std::optional<Grammar> grammarFor(const QString &language)
{
    const QString name = language.trimmed().toLower();
    if (name.isEmpty())
        return std::nullopt;
    if (const auto it = ownLanguages().constFind(name); it != ownLanguages().cend()) {
        const QString dir = ownDataDir();
        if (dir.isEmpty())
            return std::nullopt;
        return Grammar{dir.toStdString(), it->toStdString(), true};
    }
    // Loaded once per process. If lang.map is missing or fails to open, the null is kept, and no
    // system language is found for the rest of the run.
    static std::unique_ptr<srchilite::LangMap> systemMap = [] {
        std::unique_ptr<srchilite::LangMap> map;
        if (QFile::exists(QString::fromLatin1(kSystemDataDir) + QStringLiteral("/lang.map"))) {
            try {
                map = std::make_unique<srchilite::LangMap>(kSystemDataDir, "lang.map");
                map->open();
            } catch (...) {
                map.reset();
            }
        }
        return map;
    }();
    if (!systemMap)
        return std::nullopt;
    const std::string file = systemMap->getFileName(name.toStdString());
    // A language the map does not know yields an empty file name and so no grammar.
    if (file.empty())
        return std::nullopt;
    return Grammar{kSystemDataDir, file};
}

srchilite::LangDefManager &langDefManager()
{
    // The factory is constructed before the manager that holds its address, so as function-local
    // statics it is destroyed after it.
    static srchilite::RegexRuleFactory factory;
    static srchilite::LangDefManager manager(&factory);
    return manager;
}

/// Loaded grammars by file; a grammar that failed to load is remembered as null.
srchilite::HighlightStatePtr stateFor(const Grammar &grammar)
{
    // Keyed by directory plus file. A failed load is cached as null, so a broken grammar is tried
    // and logged only once.
    static std::map<std::string, srchilite::HighlightStatePtr> cache;
    const std::string key = grammar.dir + '/' + grammar.file;
    if (const auto it = cache.find(key); it != cache.end())
        return it->second;
    srchilite::HighlightStatePtr state;
    try {
        state = langDefManager().getHighlightState(grammar.dir, grammar.file);
    } catch (const srchilite::ParserException &e) {
        consoleLine(QStringLiteral("Highlighting grammar %1 failed to load: %2 %3 (line %4)")
                        .arg(QString::fromStdString(grammar.file),
                             QString::fromStdString(e.message),
                             QString::fromStdString(e.additional))
                        .arg(e.line));
    } catch (const std::exception &e) {
        consoleLine(QStringLiteral("Highlighting grammar %1 failed to load: %2")
                        .arg(QString::fromStdString(grammar.file), QString::fromUtf8(e.what())));
    } catch (...) {
        consoleLine(QStringLiteral("Highlighting grammar %1 failed to load")
                        .arg(QString::fromStdString(grammar.file)));
    }
    cache.emplace(key, state);
    return state;
}

/// A line whose rules take longer than a frame halves the longest line the block highlights;
/// once an update has spent its budget, only short lines are still highlighted.
constexpr qint64 kLineBudgetMs = 16;
constexpr qint64 kUpdateBudgetMs = 100;
// Lines up to this length are still highlighted after the update budget runs out, and maxLine
// never shrinks below it.
constexpr qsizetype kShortLine = 200;

/// Collects the spans of one line into the code's span list.
struct LineSink
{
    // Set by the CodeHighlighter constructor to its own span list before any line is highlighted.
    QList<HighlightSpan> *spans = nullptr;
    int lineStart = 0;
    /// UTF-16 position within the line for each UTF-8 byte offset.
    std::vector<int> byteToChar;
};

// One formatter is registered per element, each holding its class key. It turns the byte range the
// library reports into UTF-16 positions with byteToChar and adds the line's start to make them
// absolute. For example, in "é = x" starting at 100, the "x" at byte 5 maps to character 4, giving
// a span from 104 of length 1.
class SpanFormatter final : public srchilite::Formatter
{
public:
    SpanFormatter(QString classKey, LineSink &sink)
        : m_classKey(std::move(classKey))
        , m_sink(sink)
    {}
    void format(const std::string &s, const srchilite::FormatterParams *params) override
    {
        if (!params || params->start < 0 || s.empty())
            return;
        const auto &map = m_sink.byteToChar;
        const size_t from = static_cast<size_t>(params->start);
        const size_t to = from + s.size();
        // to may equal the last index, which is the line's end. A range reaching past it is
        // dropped.
        if (to >= map.size())
            return;
        const int start = map[from];
        const int length = map[to] - start;
        if (length <= 0)
            return;
        auto &spans = *m_sink.spans;
        const int absolute = m_sink.lineStart + start;
        // A run that continues the previous span with the same class extends it, so 0..3 plus 3..5
        // become one span 0..5.
        if (!spans.isEmpty() && spans.last().classKey == m_classKey
            && spans.last().start + spans.last().length == absolute) {
            spans.last().length += length;
            return;
        }
        spans.append(HighlightSpan{absolute, length, m_classKey});
    }

private:
    QString m_classKey;
    LineSink &m_sink;
};

// The default formatter for every element without a class key (normal text included), so those
// elements add no span.
class NullFormatter final : public srchilite::Formatter
{
public:
    void format(const std::string &, const srchilite::FormatterParams *) override {}
};

// The elements that get a SpanFormatter when they have a class key. "symbol", "variable" and
// "function" have none in highlightClassForElement; "symbol" gets one only for our own grammars.
const char *const kElements[] = {
    "keyword",     "type",          "usertype", "classname", "string",   "regexp",
    "specialchar", "interpolation", "comment",  "todo",      "number",   "preproc",
    "attr",        "property",      "selector", "literal",   "built_in", "predef_func",
    "predef_var",  "symbol",        "atom",     "label",     "variable", "function",
};
} // namespace

QString highlightClassForElement(const QString &element)
{
    static const QHash<QString, QString> map{
        {QStringLiteral("keyword"), QStringLiteral("keyword")},
        {QStringLiteral("type"), QStringLiteral("type")},
        {QStringLiteral("usertype"), QStringLiteral("type")},
        {QStringLiteral("classname"), QStringLiteral("type")},
        {QStringLiteral("string"), QStringLiteral("string")},
        {QStringLiteral("regexp"), QStringLiteral("string")},
        {QStringLiteral("specialchar"), QStringLiteral("subst")},
        {QStringLiteral("interpolation"), QStringLiteral("subst")},
        {QStringLiteral("comment"), QStringLiteral("comment")},
        {QStringLiteral("todo"), QStringLiteral("comment")},
        {QStringLiteral("number"), QStringLiteral("number")},
        {QStringLiteral("preproc"), QStringLiteral("attr")},
        {QStringLiteral("attr"), QStringLiteral("attr")},
        {QStringLiteral("property"), QStringLiteral("attr")},
        {QStringLiteral("selector"), QStringLiteral("attr")},
        {QStringLiteral("literal"), QStringLiteral("literal")},
        {QStringLiteral("built_in"), QStringLiteral("built_in")},
        {QStringLiteral("predef_func"), QStringLiteral("built_in")},
        {QStringLiteral("predef_var"), QStringLiteral("built_in")},
        {QStringLiteral("atom"), QStringLiteral("symbol")},
        {QStringLiteral("label"), QStringLiteral("symbol")},
    };
    // An unknown element gives an empty key, which the constructor skips.
    return map.value(element);
}

bool hasHighlightLanguage(const QString &language)
{
    const auto grammar = grammarFor(language);
    // Loads the grammar through the cache, so a grammar file that exists but fails to load counts
    // as no language.
    return grammar && stateFor(*grammar);
}

namespace {
/// Where the grammar stands at a line's end: its state and the states it returns to.
struct GrammarState
{
    srchilite::HighlightStatePtr state;
    srchilite::HighlightStateStackPtr stack;
};
} // namespace

struct CodeHighlighter::Private
{
    // start is the line's offset in the code, firstSpan the index of its first span, and end the
    // grammar state the next line starts from.
    struct Line
    {
        int start = 0;
        qsizetype firstSpan = 0;
        GrammarState end;
    };

    QString language;
    QString code;
    QList<HighlightSpan> spans;
    std::vector<Line> lines;
    LineSink sink;
    std::unique_ptr<srchilite::FormatterManager> formatters;
    srchilite::FormatterParams params;
    std::unique_ptr<srchilite::SourceHighlighter> highlighter;
    GrammarState initial;
    // toldPlain and toldGaveUp limit each kind of console note to one per highlighter.
    bool toldPlain = false;
    /// Lines longer than this are drawn plain; it shrinks when a line takes longer than a frame.
    qsizetype maxLine = kMaxHighlightedLine;
    /// Time spent in the current update.
    QElapsedTimer spent;
    bool toldGaveUp = false;

    GrammarState save() const
    {
        // The stack is copied, so the highlighter's in-place changes cannot alter a saved state. A
        // missing stack is saved as an empty one.
        const auto stack = highlighter->getStateStack();
        return GrammarState{
            highlighter->getCurrentState(),
            srchilite::HighlightStateStackPtr(stack ? new srchilite::HighlightStateStack(*stack)
                                                    : new srchilite::HighlightStateStack)};
    }
    void restore(const GrammarState &s)
    {
        // A copy: the highlighter changes its stack in place, the saved one must stay.
        highlighter->setCurrentState(s.state);
        highlighter->setStateStack(
            srchilite::HighlightStateStackPtr(new srchilite::HighlightStateStack(*s.stack)));
    }

    /// Highlights one line starting in the state `before`, leaving the highlighter at its end.
    void highlightLine(QStringView line, int lineStart, const GrammarState &before)
    {
        // Rules can cost more than linear time on a line: a long line, or a line past this
        // update's time budget that is not short, is drawn plain.
        const bool overBudget = spent.elapsed() > kUpdateBudgetMs && line.size() > kShortLine;
        // A plain line adds no spans and does not run the highlighter, so the next line starts in
        // the state this one started in.
        if (line.size() > maxLine || overBudget) {
            if (!toldPlain) {
                consoleLine(QStringLiteral("Code highlighting draws a line of %1 characters plain "
                                           "in a %2 block (%3)")
                                .arg(line.size())
                                .arg(language, overBudget ? QStringLiteral("out of time")
                                                          : QStringLiteral("too long")));
                toldPlain = true;
            }
            return;
        }
        QElapsedTimer lineTime;
        lineTime.start();
        const QByteArray utf8 = line.toUtf8();
        sink.lineStart = lineStart;
        // One entry per UTF-8 byte plus one for the line's end, so a range ending at the end still
        // converts.
        sink.byteToChar.assign(static_cast<size_t>(utf8.size()) + 1, 0);
        int byte = 0;
        for (qsizetype i = 0; i < line.size(); ++i) {
            const char16_t c = line.at(i).unicode();
            // UTF-8 length per UTF-16 unit: 1 byte below 0x80, 2 below 0x800, else 3. A valid
            // surrogate pair is one 4-byte character.
            int bytes = c < 0x80 ? 1 : c < 0x800 ? 2 : 3;
            const qsizetype first = i;
            if (QChar::isHighSurrogate(c) && i + 1 < line.size()
                && QChar::isLowSurrogate(line.at(i + 1).unicode())) {
                bytes = 4;
                ++i;
            }
            // Every byte of a character maps to its first UTF-16 unit, so a range starting inside
            // a character starts at that character.
            for (int k = 0; k < bytes; ++k)
                sink.byteToChar[static_cast<size_t>(byte + k)] = static_cast<int>(first);
            byte += bytes;
        }
        sink.byteToChar[static_cast<size_t>(utf8.size())] = static_cast<int>(line.size());
        // The offsets reported to the formatters then count from this line's first byte, matching
        // byteToChar.
        params.start = 0;
        const qsizetype spansBefore = spans.size();
        try {
            highlighter->highlightParagraph(std::string(utf8.constData(), utf8.size()));
        } catch (const std::exception &e) {
            // A rule gave up (the regular-expression engine's complexity limit): this line is
            // drawn plain and the next one starts where this one started.
            spans.resize(spansBefore);
            restore(before);
            if (!toldGaveUp) {
                consoleLine(QStringLiteral("Code highlighting gave up on a line of %1 characters "
                                           "in a %2 block and draws it plain: %3")
                                .arg(line.size())
                                .arg(language, QString::fromUtf8(e.what())));
                toldGaveUp = true;
            }
        }
        // A line over 16 ms sets maxLine to half its length, but not below 200. A 1000-character
        // line taking 20 ms makes later lines over 500 characters plain.
        if (lineTime.elapsed() > kLineBudgetMs)
            maxLine = std::max<qsizetype>(kShortLine, line.size() / 2);
    }
};

CodeHighlighter::CodeHighlighter(const QString &language)
    : d(std::make_unique<Private>())
{
    d->language = language;
    const auto grammar = grammarFor(language);
    const srchilite::HighlightStatePtr state = grammar ? stateFor(*grammar) : nullptr;
    // Without a loadable grammar, highlighter stays null: hasGrammar is false and update only
    // records the code.
    if (!state)
        return;
    d->sink.spans = &d->spans;
    d->formatters =
        std::make_unique<srchilite::FormatterManager>(srchilite::FormatterPtr(new NullFormatter));
    for (const char *element : kElements) {
        QString key = highlightClassForElement(QString::fromLatin1(element));
        // Our own grammars' "symbol" gets its own class; the system grammars' "symbol" has no
        // class key and stays unformatted.
        if (grammar->own && qstrcmp(element, "symbol") == 0)
            key = QStringLiteral("symbol");
        if (!key.isEmpty())
            d->formatters->addFormatter(element,
                                        srchilite::FormatterPtr(new SpanFormatter(key, d->sink)));
    }
    d->highlighter = std::make_unique<srchilite::SourceHighlighter>(state);
    d->highlighter->setFormatterManager(d->formatters.get());
    d->highlighter->setFormatterParams(&d->params);
    d->highlighter->setOptimize(false);
    // The state before any text is kept, so update can restart from the first line.
    d->initial = d->save();
}

CodeHighlighter::~CodeHighlighter() = default;

bool CodeHighlighter::hasGrammar() const
{
    return d->highlighter != nullptr;
}

const QList<HighlightSpan> &CodeHighlighter::spans() const
{
    return d->spans;
}

int CodeHighlighter::update(const QString &code)
{
    // same is the length of the common prefix: old "ab\ncd" and new "ab\ncx" give 4.
    const qsizetype common = std::min(d->code.size(), code.size());
    const qsizetype same =
        std::mismatch(d->code.cbegin(), d->code.cbegin() + common, code.cbegin()).first
        - d->code.cbegin();
    const bool unchanged = same == code.size() && code.size() == d->code.size();
    d->code = code;
    // With no grammar, or identical text already highlighted, nothing is redone and same is
    // returned (the length of the code when unchanged).
    if (!d->highlighter || (unchanged && !d->lines.empty()))
        return static_cast<int>(same);

    // The lines before the one holding the first changed character keep their runs and states.
    const auto redo =
        std::upper_bound(d->lines.begin(), d->lines.end(), same,
                         [](qsizetype at, const Private::Line &line) { return at < line.start; });
    const size_t first = redo == d->lines.begin() ? 0 : size_t(redo - d->lines.begin()) - 1;
    const qsizetype firstSpan = first < d->lines.size() ? d->lines[first].firstSpan : 0;
    const int from = first < d->lines.size() ? d->lines[first].start : 0;
    // The old spans from that line on are kept, to find where the new highlighting first differs.
    const QList<HighlightSpan> before = d->spans.mid(firstSpan);
    d->spans.resize(firstSpan);
    d->lines.resize(first);
    const GrammarState start = first == 0 ? d->initial : d->lines[first - 1].end;
    d->restore(start);
    // The update budget is counted from here, once per update call.
    d->spent.start();

    qsizetype lineStart = from;
    GrammarState state = start;
    // Text after the last newline is always a line, so empty code or a trailing newline still adds
    // a final, possibly empty, line.
    for (;;) {
        qsizetype lineEnd = code.indexOf(QLatin1Char('\n'), lineStart);
        if (lineEnd < 0)
            lineEnd = code.size();
        d->lines.push_back(Private::Line{static_cast<int>(lineStart), d->spans.size(), {}});
        d->highlightLine(QStringView(code).mid(lineStart, lineEnd - lineStart),
                         static_cast<int>(lineStart), state);
        state = d->save();
        d->lines.back().end = state;
        if (lineEnd >= code.size())
            break;
        lineStart = lineEnd + 1;
    }

    // The first run that differs from the last call's marks the first change of format.
    qsizetype changed = same;
    // Compares old and new spans pair by pair from firstSpan. At the first difference, or where
    // one list runs out, the earlier start of the two is taken, and the result is the lower of
    // that and same. A recoloured span at 2 with same = 4 returns 2.
    for (qsizetype i = 0;; ++i) {
        const bool hasOld = i < before.size();
        const bool hasNew = firstSpan + i < d->spans.size();
        if (!hasOld && !hasNew)
            break;
        if (hasOld && hasNew && before[i] == d->spans[firstSpan + i])
            continue;
        const int at = hasOld && hasNew ? std::min(before[i].start, d->spans[firstSpan + i].start)
                       : hasOld         ? before[i].start
                                        : d->spans[firstSpan + i].start;
        changed = std::min<qsizetype>(changed, at);
        break;
    }
    return static_cast<int>(changed);
}

// A one-shot highlight: nullopt when the language has no loadable grammar, otherwise the spans of
// the whole code.
std::optional<QList<HighlightSpan>> highlightCode(const QString &code, const QString &language)
{
    CodeHighlighter highlighter(language);
    if (!highlighter.hasGrammar())
        return std::nullopt;
    highlighter.update(code);
    return highlighter.spans();
}

QTextCharFormat HighlightPalette::format(const QString &classKey) const
{
    QTextCharFormat f;
    const auto rgb = [](QRgb v) { return QColor::fromRgba(v); };
    // Keyword, type and built_in share the theme's primary colour. Comments are also italic. Any
    // other key leaves the format empty, so the text keeps its default look.
    if (classKey == QLatin1String("keyword") || classKey == QLatin1String("type")
        || classKey == QLatin1String("built_in")) {
        f.setForeground(primary);
    } else if (classKey == QLatin1String("literal")) {
        f.setForeground(rgb(dark ? 0xFF38BDF8 : 0xFF0EA5E9));
    } else if (classKey == QLatin1String("string")) {
        f.setForeground(rgb(dark ? 0xFF4ADE80 : 0xFF16A34A));
    } else if (classKey == QLatin1String("subst")) {
        f.setForeground(dark ? QColor(255, 255, 255, 204) : rgb(0xFF475569));
    } else if (classKey == QLatin1String("comment")) {
        f.setForeground(dark ? QColor(255, 255, 255, 128) : rgb(0xFF64748B));
        f.setFontItalic(true);
    } else if (classKey == QLatin1String("number")) {
        f.setForeground(rgb(dark ? 0xFFF87171 : 0xFFEF4444));
    } else if (classKey == QLatin1String("attr")) {
        f.setForeground(rgb(dark ? 0xFFFACC15 : 0xFFEAB308));
    } else if (classKey == QLatin1String("symbol")) {
        f.setForeground(rgb(dark ? 0xFFA78BFA : 0xFF8B5CF6));
    }
    return f;
}

HighlightPalette highlightPalette(bool dark, const QColor &primary)
{
    HighlightPalette p;
    p.dark = dark;
    p.primary = primary;
    // The root text and background colours are fixed per dark or light theme; primary and dark are
    // kept for format().
    p.rootText = dark ? QColor(Qt::white) : QColor::fromRgba(0xFF1E293B);
    p.rootBackground = QColor::fromRgba(dark ? 0xFF191A2A : 0xFFF8FAFC);
    return p;
}

} // namespace quillmere
