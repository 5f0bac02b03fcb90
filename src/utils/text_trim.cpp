/*
 * Trims white space, U+FEFF included, by moving indices inward and cutting once with mid.
 */
#include "utils/text_trim.h"

namespace quillmere {

bool isTrimmableSpace(QChar c)
{
    return c.isSpace() || c.unicode() == 0xFEFF;
}

QString trimBoth(const QString &text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && isTrimmableSpace(text.at(begin)))
        ++begin;
    // The bound end > begin makes an all-space text stop where the first loop ended, giving an
    // empty result.
    while (end > begin && isTrimmableSpace(text.at(end - 1)))
        --end;
    return text.mid(begin, end - begin);
}

QString trimStart(const QString &text)
{
    qsizetype begin = 0;
    while (begin < text.size() && isTrimmableSpace(text.at(begin)))
        ++begin;
    return text.mid(begin);
}

} // namespace quillmere
