#pragma once

#include <QString>
#include <QStringList>

namespace quillmere {

/// Joins the files at `paths` (absolute, in selection order) into the file contents.
/// Synchronous and self-contained: meant to run on a worker of its own. Never fails.
QString processFilesInBackground(QStringList paths);

/// Whether the file's bytes may go into the file contents. Never fails (a failure gives false).
bool isTextFile(const QString &path);

} // namespace quillmere
