#pragma once

#include <QString>

namespace quillmere {

/// Strips the wrappers models put around an answer: a fence around the whole answer, a
/// "File:" line with a fenced body, a trailing "Assistant:" part and a trailing "---" line.
QString cleanMarkdown(const QString &text);

/// Cleans a text that grows at its end, as a streamed answer does, looking again only at what
/// the new end can change: clean() always gives what cleanMarkdown gives for the same text.
/// Only an answer in the file-and-fence form ("File:" line, then a fenced body) is cleaned whole.
class MarkdownCleaner
{
public:
    /// The text must extend the one of the call before, unless reset() came between. The result
    /// is a part of `text` (or of the cleaner's own copy) and lives as long as both do.
    QStringView clean(QStringView text);
    void reset() { *this = MarkdownCleaner(); }
    /// How many leading characters of the last result equal the result before.
    qsizetype unchangedPrefix() const { return m_unchanged; }
    /// Characters of the text the last call looked at (for tests and measurements).
    qsizetype lastExamined() const { return m_examined; }

private:
    /// The first place in [from, to) of `text` where a needle starts and wholly fits; asked again
    /// with the same `from` and a `to` not smaller, it reads only what is new.
    struct Finder
    {
        qsizetype from = -1;
        qsizetype searchedTo = 0;
        qsizetype at = -1;
        qsizetype find(QStringView text, QLatin1String needle, qsizetype start, qsizetype to,
                       qsizetype &examined);
    };

    /// Keeps [from, to) of the text less the trailing blank lines and "---" line.
    qsizetype keptByTrailingRule(QStringView text, qsizetype from, qsizetype to);
    /// The last line feed in [from, to) of the text, or from - 1.
    qsizetype lastLineFeed(QStringView text, qsizetype from, qsizetype to);

    /// The size of the text of the last call.
    qsizetype m_size = 0;
    /// Start of the text once leading white space is trimmed, and its end once trailing is.
    qsizetype m_lead = 0;
    qsizetype m_trimmedEnd = 0;
    /// Inside a fence around the whole answer: the start and end of its trimmed text, for the
    /// end `m_innerTo` of the fenced text.
    qsizetype m_innerLead = -1;
    qsizetype m_innerTo = -1;
    qsizetype m_innerEnd = -1;
    /// Searches from the answer's start and, rarely needed, from the start inside its fence.
    Finder m_assistant[2];
    Finder m_fileFence[2];
    /// Where the answer is cut before the "\nAssistant:" found at `m_assistantAt`.
    qsizetype m_assistantAt = -1;
    qsizetype m_assistantFrom = -1;
    qsizetype m_assistantCut = 0;
    /// The last line feed before `m_feedTo` is at `m_feedAt` (-1: none).
    qsizetype m_feedTo = 0;
    qsizetype m_feedAt = -1;
    /// Recent answers of lastLineFeed for ends inside the text already read: they never change.
    struct Feed
    {
        qsizetype from = -1;
        qsizetype to = -1;
        qsizetype at = -1;
    };
    Feed m_feeds[4];
    int m_nextFeed = 0;
    /// The last result: a part of the text, or the cleaner's own copy when cleaned whole.
    qsizetype m_lastFrom = -1;
    qsizetype m_lastLength = 0;
    QString m_whole;
    qsizetype m_unchanged = 0;
    qsizetype m_examined = 0;
};

/// A cleaned answer split at a leading "File:" line.
struct FileSplit
{
    bool hasFile = false;
    QString fileName;
    /// The text shown below the chip, or the whole text when there is no file line.
    QString body;
    bool operator==(const FileSplit &) const = default;
};

/// Splits off a leading "File:" line ("File:", optional white space, then the rest of a line).
FileSplit splitFileLine(const QString &cleaned);

/// Where a leading "File:" line puts its name and the body after it, as places in the text.
struct FileLine
{
    bool hasFile = false;
    qsizetype nameFrom = 0;
    qsizetype nameTo = 0;
    /// Where the body starts (0 without a file line).
    qsizetype bodyFrom = 0;
    /// Whether more text follows the name's line: only then does a longer text keep the name.
    bool complete = false;
};
FileLine findFileLine(QStringView cleaned);

} // namespace quillmere
