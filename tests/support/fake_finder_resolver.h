#pragma once

#include "platform/finder_resolver.h"

#include <QStringList>

namespace quillmere::test {

/// Records each path it is asked to resolve and answers with `outcome`.
class FakeFinderResolver final : public platform::FinderResolver
{
public:
    QCoro::Task<platform::FinderOutcome> resolve(QString path) override
    {
        paths.append(path);
        co_return outcome;
    }

    platform::FinderOutcome outcome{true, 0, {}};
    QStringList paths;
};

} // namespace quillmere::test
