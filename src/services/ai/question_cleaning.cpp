#include "services/ai/question_cleaning.h"

namespace quillmere::ai {
namespace {
bool isTrimmable(QChar c)
{
    return c.isSpace() || c == QChar(0xFEFF);
}

QString trimmed(const QString &text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && isTrimmable(text.at(begin)))
        ++begin;
    while (end > begin && isTrimmable(text.at(end - 1)))
        --end;
    return text.mid(begin, end - begin);
}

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
    text.remove(QStringLiteral("Improved question:"), Qt::CaseSensitive);
    text = trimmed(text);
    text = unwrapped(std::move(text), u'"');
    text = unwrapped(std::move(text), u'\'');
    return trimmed(text);
}

} // namespace quillmere::ai
