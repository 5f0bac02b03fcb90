#pragma once

#include <QString>

namespace quillmere {

/// Strips the wrappers models put around an answer: a fence around the whole answer, a
/// "File:" line with a fenced body, a trailing "Assistant:" part and a trailing "---" line.
QString cleanMarkdown(const QString &text);

/// Cleans a text that grows at its end, as a streamed answer does, looking again only at what
/// the new end can change: clean() always gives what cleanMarkdown gives for the same text.
/// Answers wrapped in a fence or a "File:" line are cleaned whole.
class MarkdownCleaner
{
public:
    /// The text must extend the one of the call before, unless reset() came between.
    QString clean(QStringView text);
    void reset() { *this = MarkdownCleaner(); }
    /// How many leading characters of the last result equal the result before.
    qsizetype unchangedPrefix() const { return m_unchanged; }
    /// Characters of the text the last call looked at (for tests and measurements).
    qsizetype lastExamined() const { return m_examined; }

private:
    /// Start of the text once leading white space is trimmed.
    qsizetype m_lead = 0;
    /// "\nAssistant:" starts nowhere in [m_lead, m_searchedTo).
    qsizetype m_searchedTo = 0;
    /// Where the first "\nAssistant:" starts, once there is one.
    qsizetype m_assistantAt = -1;
    /// The last result as a part of the text, or -1 when it was cleaned whole.
    qsizetype m_lastLead = -1;
    qsizetype m_lastLength = 0;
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

} // namespace quillmere
