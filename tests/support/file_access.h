#pragma once

#include <QString>

namespace quillmere::test {

/// Makes permission bits bind the calling thread (and threads it starts later) even under root,
/// by dropping the capabilities that bypass them. Returns whether a folder with no permissions
/// can no longer be listed; tests that need unreadable folders skip otherwise.
bool enforceFilePermissions();

/// Sets a file's permission bits (e.g. 0 to make a folder unreadable, 0700 to restore it).
void setMode(const QString &path, unsigned mode);

} // namespace quillmere::test
