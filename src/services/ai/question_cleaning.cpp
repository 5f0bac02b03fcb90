#include "services/ai/question_cleaning.h"

#include "utils/text_trim.h"

namespace quillmere::ai {
namespace {
const QString kLeadText = QStringLiteral("Improved question:");

QString unwrapped(QString text, QChar mark)
{
    if (text.size() >= 2 && text.front() == mark && text.back() == mark)
        return text.mid(1, text.size() - 2);
    return text;
}
} // namespace

QString cleanImprovedQuestion(const QString &accumulated)
{
    QString text = accumulated;
    text.remove(kLeadText, Qt::CaseSensitive);
    text = trimBoth(text);
    text = unwrapped(std::move(text), u'"');
    text = unwrapped(std::move(text), u'\'');
    return trimBoth(text);
}

QChar QuestionCleaner::at(qsizetype i) const
{
    return i < m_kept.size() ? m_kept.at(i) : m_open.at(i - m_kept.size());
}

void QuestionCleaner::keep(QStringView text)
{
    m_examined += text.size();
    const qsizetype base = m_kept.size();
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (isTrimmableSpace(text[i]))
            continue;
        if (m_firstCount < 3)
            m_first[m_firstCount++] = base + i;
        m_last = {m_last[1], m_last[2], base + i};
        m_lastCount = std::min(m_lastCount + 1, 3);
    }
    m_kept += text;
}

// The first position at or after `i` that is not white space, or -1. Only the settled text's
// first three such positions and the open characters are looked at, which is all the cleaning
// asks for; any other start falls back to a plain scan.
qsizetype QuestionCleaner::firstContentFrom(qsizetype i)
{
    for (int k = 0; k < m_firstCount; ++k) {
        if (m_first[k] >= i)
            return m_first[k];
    }
    qsizetype from = std::max(i, m_kept.size());
    if (m_firstCount == 3)
        from = i; // not among the three: scan
    for (qsizetype p = from; p < size(); ++p) {
        ++m_examined;
        if (!isTrimmableSpace(at(p)))
            return p;
    }
    return -1;
}

// The last position at or before `i` that is not white space, or -1 (see above).
qsizetype QuestionCleaner::lastContentUpTo(qsizetype i)
{
    for (qsizetype p = i; p >= m_kept.size(); --p) {
        ++m_examined;
        if (!isTrimmableSpace(at(p)))
            return p;
    }
    const qsizetype from = std::min(i, m_kept.size() - 1);
    for (int k = 2; k >= 3 - m_lastCount; --k) {
        if (m_last[k] <= from)
            return m_last[k];
    }
    if (m_lastCount < 3)
        return -1;
    for (qsizetype p = from; p >= 0; --p) { // not among the three: scan
        ++m_examined;
        if (!isTrimmableSpace(at(p)))
            return p;
    }
    return -1;
}

QString QuestionCleaner::add(QStringView piece)
{
    // Lead texts are taken out left to right without overlap, as QString::remove() does: a
    // position is settled once enough text follows it to tell whether one starts there.
    m_open += piece;
    m_examined += m_open.size();
    qsizetype from = 0;
    for (qsizetype hit = m_open.indexOf(kLeadText); hit >= 0;
         hit = m_open.indexOf(kLeadText, from)) {
        keep(QStringView(m_open).sliced(from, hit - from));
        from = hit + kLeadText.size();
    }
    const qsizetype settled = std::max(from, m_open.size() - (kLeadText.size() - 1));
    keep(QStringView(m_open).sliced(from, settled - from));
    m_open.remove(0, settled);

    // Trim, take off one pair of each mark, trim again: on positions, not on copies.
    qsizetype begin = firstContentFrom(0);
    if (begin < 0)
        return {};
    qsizetype end = lastContentUpTo(size() - 1);
    for (const QChar mark : {QChar(u'"'), QChar(u'\'')}) {
        if (end - begin >= 1 && at(begin) == mark && at(end) == mark) {
            ++begin;
            --end;
        }
    }
    const qsizetype first = firstContentFrom(begin);
    if (first < 0 || first > end)
        return {};
    const qsizetype last = lastContentUpTo(end);
    QString out;
    out.reserve(last - first + 1);
    const qsizetype keptEnd = std::min(last + 1, m_kept.size());
    if (first < keptEnd)
        out += QStringView(m_kept).sliced(first, keptEnd - first);
    const qsizetype openFrom = std::max(first, m_kept.size()) - m_kept.size();
    const qsizetype openTo = last + 1 - m_kept.size();
    if (openTo > openFrom)
        out += QStringView(m_open).sliced(openFrom, openTo - openFrom);
    return out;
}

} // namespace quillmere::ai
