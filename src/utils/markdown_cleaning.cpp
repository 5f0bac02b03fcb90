#include "utils/markdown_cleaning.h"

#include "utils/text_trim.h"

#include <QRegularExpression>

namespace quillmere {

namespace {
const QString kOpeningFence = QStringLiteral("```markdown\n");
const QString kClosingFence = QStringLiteral("```");
const QString kFilePrefix = QStringLiteral("File: ");

bool isBlank(QStringView line)
{
    for (QChar c : line) {
        if (!isTrimmableSpace(c))
            return false;
    }
    return true;
}

/// The file-and-fence form: "File: name", later a fenced body; keeps only name and body.
QString unwrapFileAndFence(const QString &text)
{
    if (!text.startsWith(kFilePrefix) || !text.contains(QLatin1Char('\n') + kOpeningFence))
        return text;
    const qsizetype lineEnd = text.indexOf(QLatin1Char('\n'));
    const QString name = trimBoth(text.mid(kFilePrefix.size(), lineEnd - kFilePrefix.size()));
    const qsizetype innerStart = text.indexOf(kOpeningFence) + kOpeningFence.size();
    const qsizetype innerEnd = text.lastIndexOf(kClosingFence);
    if (innerEnd <= innerStart)
        return text;
    return kFilePrefix + name + QLatin1Char('\n')
           + trimBoth(text.mid(innerStart, innerEnd - innerStart));
}

/// Cuts from the run of line feeds before the first "\nAssistant:" to the end; the same as
/// removing the leftmost match of "\n+Assistant:.*$" with "." matching line breaks.
QString cutAssistantPart(const QString &text)
{
    qsizetype at = text.indexOf(QLatin1String("\nAssistant:"));
    if (at < 0)
        return text;
    while (at > 0 && text.at(at - 1) == QLatin1Char('\n'))
        --at;
    return text.left(at);
}

/// Drops trailing blank lines, then one trailing "---" line and the blank lines before it; when
/// no line would remain the text stays as it is. Works from the end: answers grow at the end and
/// are cleaned again for every chunk.
QString dropTrailingRule(const QString &text)
{
    qsizetype end = text.size(); // the lines kept are text.left(end)
    qsizetype start = 0; // start of the last kept line
    auto lastLine = [&] {
        start = end == 0 ? 0 : text.lastIndexOf(QLatin1Char('\n'), end - 1) + 1;
    };
    auto dropBlank = [&] {
        for (;;) {
            lastLine();
            if (!isBlank(QStringView(text).mid(start, end - start)))
                return true;
            if (start == 0)
                return false;
            end = start - 1;
        }
    };
    if (end == 0 || !dropBlank())
        return text;
    if (trimBoth(text.mid(start, end - start)).startsWith(QLatin1String("---"))) {
        if (start == 0)
            return text;
        end = start - 1;
        if (!dropBlank())
            return text;
    }
    return text.left(end);
}
} // namespace

QString cleanMarkdown(const QString &text)
{
    if (text.isEmpty())
        return text;
    QString cleaned = trimBoth(text);
    if (cleaned.size() >= kOpeningFence.size() + kClosingFence.size()
        && cleaned.startsWith(kOpeningFence) && cleaned.endsWith(kClosingFence)) {
        cleaned = trimBoth(cleaned.mid(kOpeningFence.size(), cleaned.size() - kOpeningFence.size()
                                                                 - kClosingFence.size()));
    }
    cleaned = unwrapFileAndFence(cleaned);
    cleaned = cutAssistantPart(cleaned);
    return dropTrailingRule(cleaned);
}

FileSplit splitFileLine(const QString &cleaned)
{
    // The expression would read the whole text (to check it first); most answers have no chip.
    if (!cleaned.startsWith(QLatin1String("File:")))
        return FileSplit{false, QString(), cleaned};
    // The white space after "File:" is what the trim takes for white space, U+FEFF included.
    static const QRegularExpression fileLine(QStringLiteral("File:[\\s\\x{FEFF}]*([^\\n]+)"),
                                             QRegularExpression::UseUnicodePropertiesOption);
    const auto match = fileLine.match(cleaned, 0, QRegularExpression::NormalMatch,
                                      QRegularExpression::AnchorAtOffsetMatchOption);
    if (!match.hasMatch())
        return FileSplit{false, QString(), cleaned};
    return FileSplit{true, trimBoth(match.captured(1)),
                     trimStart(cleaned.mid(match.capturedEnd(0)))};
}

} // namespace quillmere
