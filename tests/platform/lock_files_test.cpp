#include "platform/lock_files.h"

#include "support/file_access.h"

#include <QLockFile>
#include <QTemporaryDir>
#include <QTest>

using namespace quillmere;

class LockFilesTest : public QObject
{
    Q_OBJECT
private slots:
    // A lock file older than the stale time is taken over only when no live process holds it:
    // a holder that waits long (an unlock prompt) keeps its lock however old the file is.
    void lockPastStaleTime_takenOnlyWhenNoLiveHolder_data()
    {
        QTest::addColumn<bool>("held");
        QTest::addRow("held by a live holder") << true;
        QTest::addRow("left by a holder that is gone") << false;
    }
    void lockPastStaleTime_takenOnlyWhenNoLiveHolder()
    {
        QFETCH(bool, held);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("held.lock"));
        QLockFile holder(path);
        if (held)
            QVERIFY(holder.tryLock(0));
        else
            QVERIFY(test::leaveOldFile(path, QByteArray("4242\nQuillmere\nelsewhere.example\n")));
        QTest::qWait(1500); // past the other's stale time
        QLockFile other(path);
        other.setStaleLockTime(1000);
        QCOMPARE(platform::tryLockNow(other), !held);
    }
};

QTEST_GUILESS_MAIN(LockFilesTest)
#include "lock_files_test.moc"
