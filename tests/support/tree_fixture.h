#pragma once

#include "models/file_item.h"

#include <QString>
#include <QStringList>

#include <initializer_list>
#include <vector>

namespace quillmere::test {

/// Creates files and folders below `root`: an entry ending in "/" is a folder, "a -> b" a
/// symbolic link at a pointing to b (as written), anything else an empty file. Parents are made
/// as needed.
void makeTree(const QString &root, const QStringList &entries);

/// UTF-8 literals as a string list (the build forbids implicit conversions).
QStringList list(std::initializer_list<const char *> items);

/// One line per node, depth first: two spaces per level, "d " or "f ", the name.
QStringList outline(const std::vector<FileItem> &nodes);

} // namespace quillmere::test
