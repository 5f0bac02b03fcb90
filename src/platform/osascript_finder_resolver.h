#pragma once

#include "platform/finder_resolver.h"

#include <QStringList>

namespace quillmere::platform {

/// macOS: runs the AppleScript runner with a fixed script that has Finder turn the path into an
/// alias. The path is an argument of the runner, never part of the script's text.
class OsascriptFinderResolver final : public FinderResolver
{
public:
    explicit OsascriptFinderResolver(QString program = QStringLiteral("osascript"));

    QCoro::Task<FinderOutcome> resolve(QString path) override;

    /// The runner's arguments for `path`: the fixed script lines, then the path.
    static QStringList arguments(const QString &path);

private:
    QString m_program;
};

} // namespace quillmere::platform
