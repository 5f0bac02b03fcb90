#pragma once

#include "platform/finder_resolver.h"

namespace quillmere::platform {

/// Platforms without Finder: resolves the path in-process and starts no process. Succeeds
/// (exit code 0) when the path is a folder that can be listed, else reports exit code 1.
class LocalFinderResolver final : public FinderResolver
{
public:
    QCoro::Task<FinderOutcome> resolve(QString path) override;
};

} // namespace quillmere::platform
