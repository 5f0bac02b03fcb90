#include "platform/local_finder_resolver.h"

#include "utils/directory_probe.h"

#include <QFileInfo>

namespace quillmere::platform {

QCoro::Task<FinderOutcome> LocalFinderResolver::resolve(QString path)
{
    const QFileInfo info(path);
    const bool ok = info.exists() && info.isDir() && !probeDirectoryListing(path).has_value();
    co_return FinderOutcome{true, ok ? 0 : 1, {}};
}

} // namespace quillmere::platform
