#include "utils/markdown_cleaning.h"

#include "utils/text_trim.h"

#include <QRegularExpression>

#include <algorithm>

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
/// no line would remain the text stays as it is. Gives the length kept. Works from the end:
/// answers grow at the end and are cleaned again for every chunk.
qsizetype keptByTrailingRule(QStringView text, qsizetype *lookedFrom = nullptr)
{
    qsizetype end = text.size(); // the lines kept are text.left(end)
    qsizetype start = 0; // start of the last kept line
    auto lastLine = [&] {
        start = end == 0 ? 0 : text.lastIndexOf(QLatin1Char('\n'), end - 1) + 1;
        if (lookedFrom)
            *lookedFrom = start;
    };
    auto dropBlank = [&] {
        for (;;) {
            lastLine();
            if (!isBlank(text.mid(start, end - start)))
                return true;
            if (start == 0)
                return false;
            end = start - 1;
        }
    };
    if (end == 0 || !dropBlank())
        return text.size();
    qsizetype first = start;
    while (first < end && isTrimmableSpace(text.at(first)))
        ++first;
    if (text.mid(first, end - first).startsWith(QLatin1String("---"))) {
        if (start == 0)
            return text.size();
        end = start - 1;
        if (!dropBlank())
            return text.size();
    }
    return end;
}

QString dropTrailingRule(const QString &text)
{
    return text.left(keptByTrailingRule(text));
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

qsizetype MarkdownCleaner::Finder::find(QStringView text, QLatin1String needle, qsizetype start,
                                        qsizetype to, qsizetype &examined)
{
    if (start != from) {
        from = start;
        searchedTo = start;
        at = -1;
    }
    if (at >= 0) // the first one: none starts before it
        return at + needle.size() <= to ? at : -1;
    const qsizetype last = to - needle.size(); // the last place a needle can start
    if (last < searchedTo)
        return -1;
    at = text.left(to).indexOf(needle, searchedTo);
    examined += to - searchedTo;
    searchedTo = last + 1;
    return at;
}

qsizetype MarkdownCleaner::lastLineFeed(QStringView text, qsizetype from, qsizetype to)
{
    const auto bounded = [from](qsizetype at) { return at >= from ? at : from - 1; };
    if (to >= m_feedTo) {
        // The end of the text: only what came since the last time is read.
        qsizetype at = to - 1;
        while (at >= m_feedTo && text.at(at) != QLatin1Char('\n'))
            --at;
        m_examined += to - 1 - at;
        if (at < m_feedTo)
            at = m_feedAt;
        m_feedTo = to;
        m_feedAt = at;
        return bounded(at);
    }
    if (m_feedAt < to)
        return bounded(m_feedAt);
    for (const Feed &feed : m_feeds) {
        if (feed.from == from && feed.to == to)
            return feed.at;
    }
    qsizetype at = to - 1;
    while (at >= from && text.at(at) != QLatin1Char('\n'))
        --at;
    m_examined += to - 1 - at;
    m_feeds[m_nextFeed] = Feed{from, to, at};
    m_nextFeed = (m_nextFeed + 1) % int(std::size(m_feeds));
    return at;
}

qsizetype MarkdownCleaner::keptByTrailingRule(QStringView text, qsizetype from, qsizetype to)
{
    // As the rule of the whole cleaning, with places in the text: [from, end) is kept, the last
    // kept line starts at `start`.
    qsizetype end = to;
    qsizetype start = from;
    const auto dropBlank = [&] {
        for (;;) {
            start = lastLineFeed(text, from, end) + 1;
            qsizetype first = start;
            while (first < end && isTrimmableSpace(text.at(first)))
                ++first;
            m_examined += first - start + 1;
            if (first < end)
                return true;
            if (start == from)
                return false;
            end = start - 1;
        }
    };
    if (end == from || !dropBlank())
        return to;
    qsizetype first = start;
    while (first < end && isTrimmableSpace(text.at(first)))
        ++first;
    if (text.mid(first, end - first).startsWith(QLatin1String("---"))) {
        if (start == from)
            return to;
        end = start - 1;
        if (!dropBlank())
            return to;
    }
    return end;
}

QStringView MarkdownCleaner::clean(QStringView text)
{
    const qsizetype lastFrom = m_lastFrom;
    const qsizetype lastLength = m_lastLength;
    m_lastFrom = -1;
    m_unchanged = 0;
    m_examined = 0;
    const qsizetype size = text.size();

    // The white space at the ends: the start is found once, the end moves only by the new text.
    const qsizetype leadFrom = m_lead;
    while (m_lead < size && isTrimmableSpace(text.at(m_lead)))
        ++m_lead;
    m_examined += m_lead - leadFrom + (m_lead < size ? 1 : 0);
    qsizetype end = size;
    while (end > m_size && isTrimmableSpace(text.at(end - 1)))
        --end;
    m_examined += size - end;
    if (end == m_size)
        end = m_trimmedEnd;
    end = std::max(end, m_lead);
    m_size = size;
    m_trimmedEnd = end;

    // [from, to) is the answer so far; in a fence around the whole answer, what it encloses.
    qsizetype from = m_lead;
    qsizetype to = end;
    const QStringView trimmed = text.mid(m_lead, end - m_lead);
    if (trimmed.size() >= kOpeningFence.size() + kClosingFence.size()
        && trimmed.startsWith(kOpeningFence) && trimmed.endsWith(kClosingFence)) {
        const qsizetype innerTo = end - kClosingFence.size();
        m_innerLead = std::max(m_innerLead, m_lead + kOpeningFence.size());
        const qsizetype innerLeadFrom = m_innerLead;
        while (m_innerLead < innerTo && isTrimmableSpace(text.at(m_innerLead)))
            ++m_innerLead;
        m_examined += m_innerLead - innerLeadFrom + 1;
        if (innerTo != m_innerTo) {
            qsizetype innerEnd = innerTo;
            while (innerEnd > m_innerLead && isTrimmableSpace(text.at(innerEnd - 1)))
                --innerEnd;
            m_examined += innerTo - innerEnd;
            m_innerTo = innerTo;
            m_innerEnd = innerEnd;
        }
        from = m_innerLead;
        to = std::max(m_innerEnd, m_innerLead);
    }

    // The first needle from the answer's start, also inside a fence around it: only a needle
    // in the fence's own first line or the white space after it belongs to the answer alone.
    const auto find = [&](Finder *finders, QLatin1String needle) {
        const qsizetype at = finders[0].find(text, needle, m_lead, to, m_examined);
        if (at < 0 || at >= from)
            return at;
        return finders[1].find(text, needle, from, to, m_examined);
    };

    // The file-and-fence form is rewritten, not cut: it is cleaned whole.
    if (text.mid(from, to - from).startsWith(kFilePrefix)
        && find(m_fileFence, QLatin1String("\n```markdown\n")) >= 0) {
        m_examined += size;
        m_whole = cleanMarkdown(text.toString());
        return m_whole;
    }

    // From the line feeds before the first "\nAssistant:" on, nothing is kept.
    qsizetype cut = to;
    const qsizetype at = find(m_assistant, QLatin1String("\nAssistant:"));
    if (at >= 0) {
        if (at != m_assistantAt || from != m_assistantFrom) {
            m_assistantAt = at;
            m_assistantFrom = from;
            m_assistantCut = at;
            while (m_assistantCut > from && text.at(m_assistantCut - 1) == QLatin1Char('\n'))
                --m_assistantCut;
            m_examined += at - m_assistantCut;
        }
        cut = m_assistantCut;
    }

    const qsizetype kept = keptByTrailingRule(text, from, cut);
    m_lastFrom = from;
    m_lastLength = kept - from;
    if (lastFrom == from)
        m_unchanged = std::min(lastLength, m_lastLength);
    return text.mid(from, kept - from);
}

FileLine findFileLine(QStringView cleaned)
{
    FileLine line;
    if (!cleaned.startsWith(QLatin1String("File:")))
        return line;
    // The name is the first line with more than white space after "File:"; the expression is
    // given that much, not the whole answer.
    const qsizetype size = cleaned.size();
    qsizetype name = 5;
    while (name < size && isTrimmableSpace(cleaned.at(name)))
        ++name;
    const qsizetype feed = name < size ? cleaned.indexOf(QLatin1Char('\n'), name) : -1;
    const qsizetype upTo = feed < 0 ? size : feed + 1;
    // The white space after "File:" is what the trim takes for white space, U+FEFF included.
    static const QRegularExpression fileLine(QStringLiteral("File:[\\s\\x{FEFF}]*([^\\n]+)"),
                                             QRegularExpression::UseUnicodePropertiesOption);
    const auto match = fileLine.match(cleaned.left(upTo), 0, QRegularExpression::NormalMatch,
                                      QRegularExpression::AnchorAtOffsetMatchOption);
    if (!match.hasMatch())
        return line;
    line.hasFile = true;
    line.nameFrom = match.capturedStart(1);
    line.nameTo = match.capturedEnd(1);
    while (line.nameFrom < line.nameTo && isTrimmableSpace(cleaned.at(line.nameFrom)))
        ++line.nameFrom;
    while (line.nameTo > line.nameFrom && isTrimmableSpace(cleaned.at(line.nameTo - 1)))
        --line.nameTo;
    line.complete = match.capturedEnd(0) < size;
    line.bodyFrom = match.capturedEnd(0);
    while (line.bodyFrom < size && isTrimmableSpace(cleaned.at(line.bodyFrom)))
        ++line.bodyFrom;
    return line;
}

FileSplit splitFileLine(const QString &cleaned)
{
    const FileLine line = findFileLine(cleaned);
    if (!line.hasFile)
        return FileSplit{false, QString(), cleaned};
    return FileSplit{true, cleaned.mid(line.nameFrom, line.nameTo - line.nameFrom),
                     cleaned.mid(line.bodyFrom)};
}

} // namespace quillmere
