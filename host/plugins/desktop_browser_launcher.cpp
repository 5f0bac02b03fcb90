#include "plugins/desktop_browser_launcher.h"

#include <QDesktopServices>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

#include <QCoroSignal>

#include <chrono>
#include <memory>

namespace quillmere::host {

namespace {
bool isAddress(const QUrl &url)
{
    return url.isValid() && !url.scheme().isEmpty();
}

// An empty search list would make the lookup fall back to the process's own PATH.
QString findProgram(const QString &program, const QStringList &dirs)
{
    if (program.contains(u'/')) {
        const QFileInfo info(program);
        return info.isAbsolute() && info.isFile() && info.isExecutable() ? program : QString();
    }
    return dirs.isEmpty() ? QString() : QStandardPaths::findExecutable(program, dirs);
}

#ifndef Q_OS_MACOS
// How long a handler has to report that it could not open the address; xdg-open gives up within
// this when no browser is there, while a browser it hands over to keeps running.
constexpr std::chrono::milliseconds handlerVerdictWait{3000};

QList<QStringList> handlersHere()
{
    return urlHandlerCommands(qEnvironmentVariable("PATH"), qEnvironmentVariable("BROWSER"));
}

// "%s" is the address and "%%" a percent sign, as $BROWSER has it.
QString withAddress(const QString &argument, const QString &address)
{
    QString out;
    for (qsizetype i = 0; i < argument.size(); ++i) {
        if (argument[i] == u'%' && i + 1 < argument.size()) {
            if (argument[i + 1] == u's') {
                out += address;
                ++i;
                continue;
            }
            if (argument[i + 1] == u'%') {
                out += u'%';
                ++i;
                continue;
            }
        }
        out += argument[i];
    }
    return out;
}

/// Signals once when its process has ended or could not be started.
class ProcessEnd : public QObject
{
    Q_OBJECT
public:
    explicit ProcessEnd(QProcess *process)
    {
        connect(process, &QProcess::finished, this, &ProcessEnd::ended);
        connect(process, &QProcess::errorOccurred, this, [this](QProcess::ProcessError error) {
            if (error == QProcess::FailedToStart)
                emit ended();
        });
    }
signals:
    void ended();
};

// A running handler is never destroyed (that would kill it): it deletes itself once it ends.
struct ReleaseProcess
{
    void operator()(QProcess *process) const
    {
        if (process->state() == QProcess::NotRunning) {
            delete process;
            return;
        }
        QObject::connect(process, &QProcess::finished, process, &QObject::deleteLater);
        QObject::connect(process, &QProcess::errorOccurred, process,
                         [process](QProcess::ProcessError error) {
                             if (error == QProcess::FailedToStart)
                                 process->deleteLater();
                         });
    }
};

// Whether the handler took the address: it ended with success, or is still running after the
// wait. A handler that cannot start, crashes or ends with an error did not.
QCoro::Task<bool> runHandler(QString program, QStringList arguments)
{
    const std::unique_ptr<QProcess, ReleaseProcess> process(new QProcess);
    process->setProgram(program);
    process->setArguments(arguments);
    process->setStandardInputFile(QProcess::nullDevice());
    process->setStandardOutputFile(QProcess::nullDevice());
    process->setStandardErrorFile(QProcess::nullDevice());
    ProcessEnd end(process.get());
    process->start();
    if (process->state() != QProcess::NotRunning) {
        const auto ended = co_await qCoro(&end, &ProcessEnd::ended, handlerVerdictWait);
        if (!ended)
            co_return true;
    }
    co_return process->error() != QProcess::FailedToStart
        && process->exitStatus() == QProcess::NormalExit && process->exitCode() == 0;
}
#endif
} // namespace

QList<QStringList> urlHandlerCommands(const QString &path, const QString &browserVariable)
{
    const QStringList dirs = path.split(u':', Qt::SkipEmptyParts);
    QList<QStringList> commands;
    if (const QString opener = findProgram(QStringLiteral("xdg-open"), dirs); !opener.isEmpty())
        commands.append({opener, QStringLiteral("%s")});
    for (const QString &entry : browserVariable.split(u':', Qt::SkipEmptyParts)) {
        QStringList words = QProcess::splitCommand(entry);
        if (words.isEmpty())
            continue;
        const QString program = findProgram(words.takeFirst(), dirs);
        if (program.isEmpty())
            continue;
        if (!words.join(u' ').contains(QLatin1String("%s")))
            words.append(QStringLiteral("%s"));
        commands.append(QStringList{program} + words);
    }
    return commands;
}

QCoro::Task<bool> DesktopBrowserLauncher::canLaunch(QUrl url)
{
#ifdef Q_OS_MACOS
    co_return isAddress(url);
#else
    co_return isAddress(url) && !handlersHere().isEmpty();
#endif
}

QCoro::Task<bool> DesktopBrowserLauncher::launch(QUrl url)
{
    if (!isAddress(url))
        co_return false;
#ifdef Q_OS_MACOS
    co_return QDesktopServices::openUrl(url);
#else
    const QString address = url.toString(QUrl::FullyEncoded);
    for (const QStringList &command : handlersHere()) {
        QStringList arguments;
        for (const QString &argument : command.mid(1))
            arguments.append(withAddress(argument, address));
        // A handler that cannot open the address is passed over for the next one.
        if (co_await runHandler(command.first(), arguments))
            co_return true;
    }
    co_return false;
#endif
}

} // namespace quillmere::host

#ifndef Q_OS_MACOS
#include "desktop_browser_launcher.moc"
#endif
