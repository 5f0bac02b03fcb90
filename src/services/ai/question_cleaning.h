#pragma once

#include <QString>

namespace quillmere::ai {

/// The improved question as shown: the accumulated text without "Improved question:", trimmed,
/// with at most one pair of double and then one pair of single quotation marks taken off.
QString cleanImprovedQuestion(const QString &accumulated);

} // namespace quillmere::ai
