#include "utils/catch_up_pacer.h"

#include <QTest>

using namespace quillmere;

class CatchUpPacerTest : public QObject
{
    Q_OBJECT
private slots:
    // A catch-up that took T makes the next one wait until T has passed since it ended.
    void waitsAsLongAsTheLastTook_data()
    {
        QTest::addColumn<qint64>("cost");
        QTest::addColumn<qint64>("since");
        QTest::addColumn<qint64>("wait");
        QTest::addRow("right after a long one") << qint64(200) << qint64(0) << qint64(200);
        QTest::addRow("part of the time passed") << qint64(200) << qint64(150) << qint64(50);
        QTest::addRow("as long passed") << qint64(200) << qint64(200) << qint64(0);
        QTest::addRow("longer passed") << qint64(30) << qint64(500) << qint64(0);
        QTest::addRow("a cheap one hardly waits") << qint64(1) << qint64(0) << qint64(1);
    }
    void waitsAsLongAsTheLastTook()
    {
        QFETCH(qint64, cost);
        QFETCH(qint64, since);
        QFETCH(qint64, wait);
        qint64 now = 1000;
        CatchUpPacer pacer([&now] { return now; });
        QCOMPARE(pacer.waitNs(), qint64(0));
        pacer.started();
        now += cost;
        QCOMPARE(pacer.waitNs(), qint64(0)); // not while one runs
        pacer.finished();
        now += since;
        QCOMPARE(pacer.waitNs(), wait);
    }

    // However fast text comes, running whenever the pacer allows keeps at most half the time.
    void keepsHalfTheTimeForTheRest()
    {
        qint64 now = 0;
        CatchUpPacer pacer([&now] { return now; });
        qint64 busy = 0;
        for (int i = 0; i < 1000; ++i) {
            now += pacer.waitNs();
            const qint64 cost = 5 + (i * 37) % 90; // catch-ups of varying cost
            pacer.started();
            now += cost;
            busy += cost;
            pacer.finished();
        }
        QVERIFY2(2 * busy <= now + 100, qPrintable(QStringLiteral("%1 of %2").arg(busy).arg(now)));
    }
};

QTEST_GUILESS_MAIN(CatchUpPacerTest)
#include "catch_up_pacer_test.moc"
