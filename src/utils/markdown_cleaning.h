#pragma once

#include <QString>

namespace quillmere {

/// Strips the wrappers models put around an answer: a fence around the whole answer, a
/// "File:" line with a fenced body, a trailing "Assistant:" part and a trailing "---" line.
QString cleanMarkdown(const QString &text);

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
