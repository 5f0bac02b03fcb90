#include "utils/placeholder_insertion.h"

#include <algorithm>

namespace quillmere {

EditorInsertion insertPlaceholderInEditor(const QString &text, int base, int extent,
                                          const QString &name)
{
    EditorInsertion result;
    result.token = u'{' + name + u'}';
    result.text = text;
    const int length = static_cast<int>(text.size());
    if (text.contains(result.token, Qt::CaseSensitive)) {
        result.alreadyAdded = true;
        result.from = result.to = result.caret = std::clamp(base, 0, length);
        return result;
    }
    if (base < 0) {
        result.from = result.to = length;
    } else {
        const int a = std::clamp(base, 0, length);
        const int b = std::clamp(extent < 0 ? base : extent, 0, length);
        result.from = std::min(a, b);
        result.to = std::max(a, b);
    }
    result.text = text.left(result.from) + result.token + text.mid(result.to);
    result.caret = result.from + static_cast<int>(result.token.size());
    return result;
}

} // namespace quillmere
