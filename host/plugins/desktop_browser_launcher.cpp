#include "plugins/desktop_browser_launcher.h"

#include <QDesktopServices>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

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
        // Detached: the browser outlives us. A handler that cannot be started is passed over.
        if (QProcess::startDetached(command.first(), arguments))
            co_return true;
    }
    co_return false;
#endif
}

} // namespace quillmere::host
