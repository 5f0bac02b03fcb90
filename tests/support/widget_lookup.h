#pragma once

#include <QPushButton>
#include <QWidget>

namespace quillmere::test {

/// The first push button below `root` whose text is `text`, or null.
inline QPushButton *button(QWidget *root, const QString &text)
{
    for (auto *b : root->findChildren<QPushButton *>()) {
        if (b->text() == text)
            return b;
    }
    return nullptr;
}

} // namespace quillmere::test
