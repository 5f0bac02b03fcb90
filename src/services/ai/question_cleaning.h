#pragma once

#include <QString>
#include <QStringView>

#include <array>

namespace quillmere::ai {

/// The improved question as shown: the accumulated text without "Improved question:", trimmed,
/// with at most one pair of double and then one pair of single quotation marks taken off.
QString cleanImprovedQuestion(const QString &accumulated);

/// The same cleaning for a text that arrives piece by piece, looking only at what a piece can
/// change: the piece itself, the few characters before it that may still begin the lead text,
/// and the ends of the text. So a piece costs the same at the end of a long question as at its
/// start, and add() returns exactly what cleanImprovedQuestion() gives for all pieces so far.
class QuestionCleaner
{
public:
    /// Appends `piece`; returns the cleaned text so far.
    QString add(QStringView piece);
    /// Characters looked at so far (for tests of the work per piece).
    qsizetype examined() const { return m_examined; }

private:
    void keep(QStringView text);
    QChar at(qsizetype i) const;
    qsizetype size() const { return m_kept.size() + m_open.size(); }
    qsizetype firstContentFrom(qsizetype i);
    qsizetype lastContentUpTo(qsizetype i);

    /// The text whose lead-text occurrences are settled, with them taken out.
    QString m_kept;
    /// The last characters, too few to hold the lead text yet: what follows decides.
    QString m_open;
    /// The first and the last three positions of m_kept that are not white space.
    std::array<qsizetype, 3> m_first{};
    std::array<qsizetype, 3> m_last{}; // the latest last
    int m_firstCount = 0;
    int m_lastCount = 0;
    qsizetype m_examined = 0;
};

} // namespace quillmere::ai
