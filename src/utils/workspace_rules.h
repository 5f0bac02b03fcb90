#pragma once

// The workspace's pure rules: measuring a box, the statistics row, the Copy text, when Clear
// shows, which layout wins.

#include <QList>
#include <QString>

#include <cstdint>
#include <optional>

namespace quillmere {

/// Rounds to the nearest integer, halves away from zero.
std::int64_t roundHalfAway(double value);

/// The measurement of one box, kept with the text it was taken from.
struct TextStats
{
    std::int64_t characters = 0; // UTF-16 code units
    std::int64_t lines = 0; // line feeds + 1
    std::int64_t tokens = 0; // characters / 4, halves away from zero
    std::int64_t bytes = 0; // UTF-8 length
    QString text;

    /// Measures `text` (also when it is empty).
    static TextStats measure(const QString &text);
    /// Measures `longer`, of which the measured text is the beginning, by its new end alone:
    /// a streamed text costs the same per chunk however long it has grown.
    void extend(const QString &longer);
    /// Adds `tail`, which follows a text ending in `before`, to the counts; `text` is left as
    /// it is. A stream grows its measure by each chunk alone.
    void extendBy(QStringView tail, QChar before);
};

/// The length of `text` in UTF-8, as QString::toUtf8 would write it, without encoding it.
std::int64_t utf8Length(const QString &text);

/// Sums of the boxes on screen.
struct StatsTotals
{
    std::int64_t lines = 0;
    std::int64_t characters = 0;
    std::int64_t tokens = 0;
    std::int64_t bytes = 0;

    /// Adds one box: an empty box adds nothing; a text other than the cached one is measured
    /// and replaces the cache. An empty box keeps its cache for when the same text comes back.
    void add(TextStats &cache, const QString &text);
    /// Adds a box measured as it grew (an empty box adds nothing).
    void add(const TextStats &measured);
};

/// "a - b": 0.9 and 1.1 times the tokens, each rounded with halves away from zero.
QString tokenRangeText(std::int64_t tokens);

struct FileStats
{
    /// "512 B", "1.5 KB", "2.0 MB": one decimal, a tie rounded away from zero.
    static QString formatSize(std::int64_t bytes);
};

/// The four lines of the statistics row for three boxes, in the order file contents, question,
/// analysis: "Lines: N", "Chars: N", "Tokens: A - B", "Size: S", each ended by a line feed.
QString statisticsReport(const QString &contents, const QString &question, const QString &analysis);

/// What Copy and Open LLM put on the clipboard: question, analysis and file contents without
/// the empty ones, joined by a blank line. Empty when all three are empty.
QString joinForCopy(const QString &question, const QString &analysis, const QString &contents);

/// Clear shows while any of these holds something (a present empty value counts).
bool clearVisible(const std::optional<QString> &generatedContent,
                  const std::optional<QString> &aiAnalysis, const QString &contentsText,
                  const QString &analysisText);

/// The four arrangements of the workspace's boxes.
enum class WorkspaceLayout { standard, question, analysis, fileContents };

/// Question before analysis before file contents; none expanded: the standard layout.
WorkspaceLayout chooseLayout(bool questionExpanded, bool analysisExpanded,
                             bool fileContentExpanded);

/// The base name a file chip shows: the text after the last "/", or the whole path.
QString chipLabel(const QString &path);

} // namespace quillmere
