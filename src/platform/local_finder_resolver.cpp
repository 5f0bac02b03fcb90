/*
 * Settles the Finder step in-process. Exit code 0 means the path exists, is a folder and the given
 * probe accepts it; anything else gives 1.
 */
#include "platform/local_finder_resolver.h"

#include <QFileInfo>

namespace quillmere::platform {

LocalFinderResolver::LocalFinderResolver(std::function<bool(const QString &)> canList)
    : m_canList(std::move(canList))
{}

QCoro::Task<FinderOutcome> LocalFinderResolver::resolve(QString path)
{
    const QFileInfo info(path);
    const bool ok = info.exists() && info.isDir() && m_canList && m_canList(path);
    co_return FinderOutcome{true, ok ? 0 : 1, {}};
}

} // namespace quillmere::platform
