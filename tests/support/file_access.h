#pragma once

#include <QByteArray>
#include <QString>

namespace quillmere::test {

/// Makes permission bits bind the calling thread (and threads it starts later) even under root,
/// by dropping the capabilities that bypass them. Returns whether a folder with no permissions
/// can no longer be listed; tests that need unreadable folders skip otherwise.
bool enforceFilePermissions();

/// Sets a file's permission bits (e.g. 0 to make a folder unreadable, 0700 to restore it).
void setMode(const QString &path, unsigned mode);

/// Writes `contents` to `path` and dates it ten seconds back, as a file that a killed process or
/// another host left behind. False when it cannot be written.
bool leaveOldFile(const QString &path, const QByteArray &contents);

} // namespace quillmere::test
