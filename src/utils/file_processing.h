#pragma once

#include <QString>
#include <QStringList>

namespace quillmere {

/// Joins the files at `paths` (absolute, in selection order) into the file contents.
/// Synchronous and self-contained: meant to run on a worker of its own. Never fails.
/// The path filters look at each path below `projectDir` (the whole path when it lies outside).
QString processFilesInBackground(QStringList paths, QString projectDir = {});

/// `text` on one line, as the file contents' headers show names: line feeds, tabs and other
/// control characters (C0, C1, line and paragraph separators) written as escapes ("\n", "\x1B").
QString escapedControlCharacters(const QString &text);

/// Whether the file's bytes may go into the file contents. Never fails (a failure gives false).
/// Only regular files of real file systems can be text.
bool isTextFile(const QString &path, const QString &projectDir = {});

} // namespace quillmere
