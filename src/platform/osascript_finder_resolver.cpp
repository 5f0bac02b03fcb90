#include "platform/osascript_finder_resolver.h"

#include <QCoroFuture>
#include <QProcess>
#include <QPromise>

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
    // Wait for the exit without a time limit; a runner that cannot start ends the wait too.
    auto ended = std::make_shared<QPromise<void>>();
    ended->start();
    const auto end = [ended] {
        if (!ended->future().isFinished())
            ended->finish();
    };
    QObject::connect(process.get(), &QProcess::finished, end);
    QObject::connect(process.get(), &QProcess::errorOccurred, [end](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart)
            end();
    });
    process->start(m_program, arguments(path), QIODevice::ReadOnly);
    co_await ended->future();
    if (process->error() == QProcess::FailedToStart)
        co_return FinderOutcome{false, -1, process->errorString()};
    const int code = process->exitStatus() == QProcess::NormalExit ? process->exitCode() : -1;
    co_return FinderOutcome{true, code, {}};
}

} // namespace quillmere::platform
