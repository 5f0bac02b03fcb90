/*
 * Pure calculations behind the workspace's statistics row and buttons. count walks the UTF-16 text
 * once for both its UTF-8 size and its line feeds. TextStats keeps those counts with their text
 * and can grow them by a tail alone. StatsTotals sums the boxes and reuses each box's cache while
 * its text is unchanged, and statisticsReport formats the sums.
 */
#include "utils/workspace_rules.h"

#include <QStringList>

#include <cmath>

namespace quillmere {

std::int64_t roundHalfAway(double value)
{
    // std::llround sends halves away from zero: 4.5 gives 5 and -4.5 gives -5.
    return static_cast<std::int64_t>(std::llround(value));
}

namespace {
// One pass over the text for its UTF-8 length and its line feeds: the file contents can be tens
// of megabytes.
struct Counts
{
    std::int64_t bytes = 0;
    std::int64_t lineFeeds = 0;
};

Counts count(QStringView text)
{
    Counts out;
    const char16_t *p = reinterpret_cast<const char16_t *>(text.constData());
    const qsizetype n = text.size();
    std::int64_t ascii = 0;
    // Each unit is sized as UTF-8 would write it: below 0x80 one byte, below 0x800 two, a valid
    // surrogate pair four for both units, any other unit three.
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t c = p[i];
        if (c < 0x80) {
            ++ascii;
            out.lineFeeds += c == u'\n' ? 1 : 0;
        } else if (c < 0x800) {
            out.bytes += 2;
        } else if (QChar::isHighSurrogate(c) && i + 1 < n && QChar::isLowSurrogate(p[i + 1])) {
            out.bytes += 4;
            ++i;
        } else if (QChar::isSurrogate(c)) {
            out.bytes += 1; // a lone surrogate is written as "?"
        } else {
            out.bytes += 3;
        }
    }
    // ASCII units are tallied apart and added once here; a, é and 中 give 1 + 2 + 3 = 6 bytes.
    out.bytes += ascii;
    return out;
}
} // namespace

std::int64_t utf8Length(const QString &text)
{
    return count(text).bytes;
}

TextStats TextStats::measure(const QString &text)
{
    const Counts counts = count(text);
    TextStats s;
    s.characters = text.size();
    // An empty text thus has one line, and "a\nb\n" has three.
    s.lines = counts.lineFeeds + 1;
    s.tokens = (s.characters + 2) / 4; // characters / 4, halves up (counts are never negative)
    s.bytes = counts.bytes;
    s.text = text;
    return s;
}

void TextStats::extend(const QString &longer)
{
    // Only the part of longer past the old length is counted. The old last unit is passed so that
    // a pair split at the join is sized right. An empty old text passes a null QChar, which is no
    // surrogate. Only the old text's length is used, so longer is taken to begin with it.
    extendBy(QStringView(longer).mid(text.size()), text.isEmpty() ? QChar() : text.back());
    text = longer;
}

void TextStats::extendBy(QStringView tail, QChar before)
{
    const Counts counts = count(tail);
    // A surrogate pair split between the two parts counted as two lone surrogates of 1 byte.
    if (before.isHighSurrogate() && !tail.isEmpty() && tail.front().isLowSurrogate())
        bytes += 2;
    characters += tail.size();
    lines += counts.lineFeeds;
    // Tokens come from the new character total, not per chunk: chunks of 1 and 1 give (2 + 2) / 4
    // = 1, where per-chunk rounding gives 0 + 0.
    tokens = (characters + 2) / 4;
    bytes += counts.bytes;
}

void StatsTotals::add(TextStats &cache, const QString &text)
{
    if (text.isEmpty())
        return;
    // Implicitly shared strings compare in constant time when they are the same copy.
    if (!(text.constData() == cache.text.constData() && text.size() == cache.text.size())
        && text != cache.text)
        cache = TextStats::measure(text);
    add(cache);
}

void StatsTotals::add(const TextStats &measured)
{
    if (measured.characters == 0)
        return;
    lines += measured.lines;
    characters += measured.characters;
    tokens += measured.tokens;
    bytes += measured.bytes;
}

QString tokenRangeText(std::int64_t tokens)
{
    // For 10 tokens, 0.9 * 10 and 10 * 1.1 round to 9 and 11, giving "9 - 11".
    const double t = static_cast<double>(tokens);
    return QString::number(roundHalfAway(0.9 * t)) + QStringLiteral(" - ")
           + QString::number(roundHalfAway(t * 1.1));
}

namespace {
// value / unit with one decimal, a tie rounded up (values are never negative).
QString oneDecimal(std::int64_t value, std::int64_t unit)
{
    // Split so that ten times the value cannot overflow.
    const std::int64_t tenths = value / unit * 10 + (value % unit * 10 + unit / 2) / unit;
    // For 1536 bytes in KB: 1 * 10 + (512 * 10 + 512) / 1024 = 15 tenths, shown as "1.5".
    return QString::number(tenths / 10) + QLatin1Char('.') + QString::number(tenths % 10);
}
} // namespace

QString FileStats::formatSize(std::int64_t bytes)
{
    if (bytes < 1024)
        return QString::number(bytes) + QStringLiteral(" B");
    // Sizes from 1 MiB up stay in MB however large they grow.
    if (bytes < 1048576)
        return oneDecimal(bytes, 1024) + QStringLiteral(" KB");
    return oneDecimal(bytes, 1048576) + QStringLiteral(" MB");
}

QString statisticsReport(const QString &contents, const QString &question, const QString &analysis)
{
    StatsTotals totals;
    TextStats c, q, a;
    totals.add(c, contents);
    totals.add(q, question);
    totals.add(a, analysis);
    return QStringLiteral("Lines: %1\nChars: %2\nTokens: %3\nSize: %4\n")
        .arg(QString::number(totals.lines), QString::number(totals.characters),
             tokenRangeText(totals.tokens), FileStats::formatSize(totals.bytes));
}

QString joinForCopy(const QString &question, const QString &analysis, const QString &contents)
{
    QStringList parts;
    // The parts keep this order, which differs from statisticsReport's argument order.
    for (const QString *t : {&question, &analysis, &contents}) {
        if (!t->isEmpty())
            parts.append(*t);
    }
    return parts.join(QStringLiteral("\n\n"));
}

bool clearVisible(const std::optional<QString> &generatedContent,
                  const std::optional<QString> &aiAnalysis, const QString &contentsText,
                  const QString &analysisText)
{
    return generatedContent.has_value() || aiAnalysis.has_value() || !contentsText.isEmpty()
           || !analysisText.isEmpty();
}

WorkspaceLayout chooseLayout(bool questionExpanded, bool analysisExpanded, bool fileContentExpanded)
{
    if (questionExpanded)
        return WorkspaceLayout::question;
    if (analysisExpanded)
        return WorkspaceLayout::analysis;
    if (fileContentExpanded)
        return WorkspaceLayout::fileContents;
    return WorkspaceLayout::standard;
}

QString chipLabel(const QString &path)
{
    // "a/b/c.txt" gives "c.txt"; a path ending in "/" gives an empty label.
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    return slash < 0 ? path : path.mid(slash + 1);
}

} // namespace quillmere
