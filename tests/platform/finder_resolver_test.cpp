/*
 * Tests two resolvers that report whether a path can be shown as a folder. OsascriptFinderResolver
 * starts an external runner with fixed script arguments and the path last, and reports whether it
 * started, its exit code and any error. LocalFinderResolver decides in process using the listing
 * probe it is given: 0 for a listable folder, 1 for a file, a missing path or a locked folder.
 * resolve returns a coroutine that QCoro::waitFor runs to completion. The external case uses a
 * shell script written into a temporary folder that saves its arguments to an "args" file and
 * exits with a chosen status.
 */
#include "platform/local_finder_resolver.h"
#include "platform/osascript_finder_resolver.h"
#include "support/file_access.h"
#include "support/tree_fixture.h"
#include "utils/directory_probe.h"

#include <QCoroTask>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

using namespace quillmere;
using platform::FinderOutcome;

namespace {
// A stand-in for the AppleScript runner: records its arguments (NUL-separated) and exits with
// the given status.
QString writeFakeRunner(const QString &dir, int exitCode)
{
    const QString runner = dir + u"/fake-osascript";
    QFile f(runner);
    f.open(QIODevice::WriteOnly);
    // Each argument is written followed by a NUL, because paths may hold newlines. The folder name
    // is quoted in the script so that the args file lands beside it.
    f.write("#!/bin/sh\nfor a in \"$@\"; do printf '%s\\0' \"$a\"; done > \""
            + QFile::encodeName(dir) + "/args\"\nexit " + QByteArray::number(exitCode) + "\n");
    f.close();
    // Without the owner-execute bit, the runner could not be started.
    f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    return runner;
}

QStringList recordedArguments(const QString &dir)
{
    QFile f(dir + u"/args");
    f.open(QIODevice::ReadOnly);
    QStringList args;
    for (const QByteArray &a : f.readAll().split('\0'))
        args << QString::fromUtf8(a);
    // With no arguments, the file is empty, split gives one empty piece, and the result is an
    // empty list.
    args.removeLast(); // after the last NUL
    return args;
}

// The probe the host hands the in-process resolver.
bool canList(const QString &path)
{
    // The probe returns a value only when listing fails, so an empty optional means the folder can
    // be listed.
    return !probeDirectoryListing(path).has_value();
}
} // namespace

class FinderResolverTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Runs once before all tests. local_unreadableFolder_fails calls it again and skips when it
    // returns false.
    void initTestCase() { test::enforceFilePermissions(); }

    void osascript_path_passedAsArgumentAfterFixedScript_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addRow("plain") << QStringLiteral("/Users/ann/app");
        // Quotes, backslashes and script words must reach the runner as one unchanged argument
        // instead of becoming part of the script.
        QTest::addRow("quotes, backslashes and script words")
            << QString::fromUtf8("/tmp/x\" & do shell script \"rm -rf ~\" & \"\\y");
        QTest::addRow("new line and non-ASCII") << QString::fromUtf8("/tmp/a\nend run\n\u00e9");
    }
    void osascript_path_passedAsArgumentAfterFixedScript()
    {
        QFETCH(QString, path);
        QTemporaryDir dir;
        platform::OsascriptFinderResolver resolver(writeFakeRunner(dir.path(), 0));
        const FinderOutcome outcome = QCoro::waitFor(resolver.resolve(path));
        QVERIFY(outcome.started);
        QCOMPARE(outcome.exitCode, 0);

        const QStringList args = recordedArguments(dir.path());
        QCOMPARE(args.last(), path);
        // The script part is the same whatever the path.
        QCOMPARE(args.mid(0, args.size() - 1),
                 platform::OsascriptFinderResolver::arguments(QStringLiteral("/other")).mid(0, 6));
        QCOMPARE(args.size(), 7);
        QVERIFY(args.mid(0, 6).join(u'\n').contains(u"Finder"));
    }

    void osascript_exitStatus_reported()
    {
        QTemporaryDir dir;
        platform::OsascriptFinderResolver resolver(writeFakeRunner(dir.path(), 1));
        const FinderOutcome outcome = QCoro::waitFor(resolver.resolve(QStringLiteral("/x")));
        QVERIFY(outcome.started);
        QCOMPARE(outcome.exitCode, 1);
    }

    void osascript_missingRunner_notStartedWithError()
    {
        QTemporaryDir dir;
        platform::OsascriptFinderResolver resolver(dir.path() + u"/no-such-runner");
        const FinderOutcome outcome = QCoro::waitFor(resolver.resolve(QStringLiteral("/x")));
        // A runner that does not exist reports not started and gives a non-empty error message
        // instead of an exit code.
        QVERIFY(!outcome.started);
        QVERIFY(!outcome.error.isEmpty());
    }

    void local_path_resolvedInProcess_data()
    {
        QTest::addColumn<QString>("entry");
        QTest::addColumn<int>("exitCode");
        // Folders, even empty ones, give 0. A regular file or a path that does not exist gives 1.
        QTest::addRow("folder") << QStringLiteral("folder/") << 0;
        QTest::addRow("empty folder") << QStringLiteral("empty/") << 0;
        QTest::addRow("file") << QStringLiteral("file.txt") << 1;
        QTest::addRow("missing") << QString() << 1;
    }
    void local_path_resolvedInProcess()
    {
        QFETCH(QString, entry);
        QFETCH(int, exitCode);
        QTemporaryDir dir;
        if (!entry.isEmpty())
            test::makeTree(dir.path(), {entry});
        // folder/x.txt is made in every row, so the "folder" row lists a folder with content,
        // while "empty/" stays empty.
        test::makeTree(dir.path(), test::list({"folder/x.txt"}));
        const QString name = entry.isEmpty() ? QStringLiteral("missing") : entry;
        platform::LocalFinderResolver resolver(canList);
        const FinderOutcome outcome = QCoro::waitFor(resolver.resolve(dir.path() + u'/' + name));
        QVERIFY(outcome.started);
        QCOMPARE(outcome.exitCode, exitCode);
    }

    void local_unreadableFolder_fails()
    {
        if (!test::enforceFilePermissions())
            QSKIP("folder permissions are not enforced here");
        QTemporaryDir dir;
        const QString locked = dir.path() + u"/locked";
        test::makeTree(dir.path(), test::list({"locked/"}));
        // Mode 0 makes the folder impossible to list for its owner.
        test::setMode(locked, 0);
        platform::LocalFinderResolver resolver(canList);
        const FinderOutcome outcome = QCoro::waitFor(resolver.resolve(locked));
        // The mode is restored before the compare, so QTemporaryDir can still remove the folder if
        // the check fails.
        test::setMode(locked, 0700);
        QCOMPARE(outcome.exitCode, 1);
    }
};

QTEST_GUILESS_MAIN(FinderResolverTest)
#include "finder_resolver_test.moc"
