#pragma once

#include <QString>

namespace quillmere {

/// White space as the model's text treats it: Unicode spaces and line breaks, and U+FEFF.
bool isTrimmableSpace(QChar c);
/// `text` without such white space at either end.
QString trimBoth(const QString &text);
/// `text` without such white space at its start.
QString trimStart(const QString &text);

} // namespace quillmere
