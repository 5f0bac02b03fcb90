#pragma once

#include <QCoroTask>
#include <QString>

namespace quillmere::platform {

/// How the Finder step ended.
struct FinderOutcome
{
    bool started = false; // false: the step could not be run at all (see `error`)
    int exitCode = -1; // 0 when Finder resolved the path
    QString error;
};

/// Asks the system's file manager to resolve a folder path, as macOS does for a folder the user
/// picked. Only the outcome is reported; nothing is changed.
class FinderResolver
{
public:
    virtual ~FinderResolver() = default;
    virtual QCoro::Task<FinderOutcome> resolve(QString path) = 0;
};

} // namespace quillmere::platform
