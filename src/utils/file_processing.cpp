#include "utils/file_processing.h"

namespace quillmere {

QString processFilesInBackground(QStringList paths)
{
    Q_UNUSED(paths);
    return {};
}

bool isTextFile(const QString &path)
{
    Q_UNUSED(path);
    return false;
}

} // namespace quillmere
