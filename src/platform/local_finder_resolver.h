#pragma once

#include "platform/finder_resolver.h"

#include <functional>

namespace quillmere::platform {

/// Platforms without Finder: resolves the path in-process and starts no process. Succeeds
/// (exit code 0) when the path is a folder that can be listed, else reports exit code 1.
class LocalFinderResolver final : public FinderResolver
{
public:
    /// `canList` tells whether a folder's listing can be read; the host passes the access probe
    /// the project folder uses, so both agree on what a readable folder is.
    explicit LocalFinderResolver(std::function<bool(const QString &)> canList);

    QCoro::Task<FinderOutcome> resolve(QString path) override;

private:
    std::function<bool(const QString &)> m_canList;
};

} // namespace quillmere::platform
