#include "platform/osascript_finder_resolver.h"

#include <QCoroProcess>
#include <QProcess>

#include <memory>

namespace quillmere::platform {

OsascriptFinderResolver::OsascriptFinderResolver(QString program)
    : m_program(std::move(program))
{}

QStringList OsascriptFinderResolver::arguments(const QString &path)
{
    // The script reads the path from argv, so no character of the path can change the script.
    static const QStringList script = {
        QStringLiteral("on run argv"),
        QStringLiteral("tell application \"Finder\" to set resolvedAlias to "
                       "(POSIX file (item 1 of argv)) as alias"),
        QStringLiteral("end run"),
    };
    QStringList args;
    for (const auto &line : script)
        args << QStringLiteral("-e") << line;
    args << path;
    return args;
}

QCoro::Task<FinderOutcome> OsascriptFinderResolver::resolve(QString path)
{
    auto process = std::make_unique<QProcess>();
    process->setStandardOutputFile(QProcess::nullDevice());
    process->setStandardErrorFile(QProcess::nullDevice());
    const bool started = co_await qCoro(*process).start(m_program, arguments(path),
                                                        QIODevice::ReadOnly,
                                                        std::chrono::milliseconds(-1));
    if (!started)
        co_return FinderOutcome{false, -1, process->errorString()};
    if (process->state() != QProcess::NotRunning)
        co_await qCoro(*process).waitForFinished(-1);
    const int code = process->exitStatus() == QProcess::NormalExit ? process->exitCode() : -1;
    co_return FinderOutcome{true, code, {}};
}

} // namespace quillmere::platform
