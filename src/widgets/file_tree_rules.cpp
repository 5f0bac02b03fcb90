/*
 * Tick and tap rules for one row of the file tree: a folder row answers for every file path below
 * it, which SelectedFilesNotifier::getChildFilePaths lists, and a file row answers for its own
 * path only.
 */
#include "widgets/file_tree_rules.h"

#include <algorithm>

namespace quillmere {

QStringList _getAllChildFilePaths(const FileItem &item)
{
    if (!item.isDirectory)
        return {item.path};
    return SelectedFilesNotifier::getChildFilePaths(item);
}

bool _areAllChildFilesSelected(const FileItem &item, const PathSet &selection)
{
    if (!item.isDirectory)
        return false;
    const QStringList paths = _getAllChildFilePaths(item);
    // An empty folder gives false: the emptiness test comes first because all_of over an empty
    // list is true.
    return !paths.isEmpty() && std::all_of(paths.begin(), paths.end(), [&](const QString &p) {
        return selection.contains(p);
    });
}

void _toggleDirectorySelection(const FileItem &item, SelectedFilesNotifier &selection)
{
    if (!item.isDirectory)
        return;
    const QStringList paths = _getAllChildFilePaths(item);
    if (!paths.isEmpty())
        selection.toggleDirectory(paths);
}

bool _handleTap(const FileItem &item, bool isExpanded, SelectedFilesNotifier &selection)
{
    if (item.isDirectory)
        return !isExpanded;
    selection.toggleFile(item.path);
    return isExpanded;
}

} // namespace quillmere
