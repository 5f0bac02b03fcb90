#pragma once

// The prompt editor's placeholder chips: where a token goes into the template.

#include <QString>

namespace quillmere {

struct EditorInsertion
{
    /// The token is already in the text: nothing changes.
    bool alreadyAdded = false;
    /// The range replaced by the token (from <= to); equal for a plain insertion.
    int from = 0;
    int to = 0;
    QString token;
    /// The text afterwards and the caret, right after the token.
    QString text;
    int caret = 0;
};

/// Inserts "{name}" into `text`. `base` and `extent` are the selection's ends in either order;
/// a negative base means no caret was ever placed, and the token is appended. Offsets beyond
/// the text are held to its end.
EditorInsertion insertPlaceholderInEditor(const QString &text, int base, int extent,
                                          const QString &name);

} // namespace quillmere
