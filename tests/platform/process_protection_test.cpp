/*
 * Checks that protectProcessMemory reports success and leaves this process unable to write a core
 * file: on Linux it must no longer be dumpable, on other Unix systems the soft core-size limit
 * must be zero.
 */
#include "platform/process_protection.h"

#include <QtTest>

#if defined(Q_OS_LINUX)
#include <sys/prctl.h>
#elif defined(Q_OS_UNIX)
#include <sys/resource.h>
#endif

class ProcessProtectionTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void protectProcessMemory_noCoreFileOfThisProcess()
    {
        QVERIFY(quillmere::platform::protectProcessMemory());
#if defined(Q_OS_LINUX)
        QCOMPARE(prctl(PR_GET_DUMPABLE, 0, 0, 0, 0), 0);
#elif defined(Q_OS_UNIX)
        rlimit limit{};
        QCOMPARE(getrlimit(RLIMIT_CORE, &limit), 0);
        QCOMPARE(limit.rlim_cur, rlim_t(0));
#endif
    }
};

QTEST_GUILESS_MAIN(ProcessProtectionTest)
#include "process_protection_test.moc"
