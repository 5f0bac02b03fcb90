// The files a driver writes for itself (a project to open, files to tick): each either written
// whole or reported on standard error.
#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>

#include <cstdio>

namespace quillmere::bench {

/// Writes `bytes` as the file at `path`; false, with the reason on standard error, when the file
/// could not be written whole.
inline bool writeDriverFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.flush()) {
        std::fprintf(stderr, "Could not write %s: %s\n", qPrintable(path),
                     qPrintable(file.errorString()));
        return false;
    }
    return true;
}

} // namespace quillmere::bench
