#pragma once

#include <QString>

#include <memory>
#include <vector>

namespace quillmere {

/// One node of the project tree. Built only by the tree scan and never changed afterwards.
struct FileItem
{
    QString path; // the listed folder's path, "/", the entry's name
    QString name; // last non-empty segment of `path`
    bool isDirectory = false; // also for links to folders
    std::vector<FileItem> children; // tree order; empty for files
};

/// The project folder's top-level nodes, published whole; compared by identity.
using FileTree = std::shared_ptr<const std::vector<FileItem>>;

} // namespace quillmere
