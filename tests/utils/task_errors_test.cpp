#include "utils/task_errors.h"

#include "support/console_capture.h"

#include <QCoroTask>
#include <QCoroTimer>
#include <QTest>
#include <QTimer>

#include <chrono>
#include <stdexcept>

using namespace quillmere;
using namespace std::chrono_literals;

namespace {
/// Waits for one turn of the event loop, then fails with `error` unless it is empty.
QCoro::Task<int> step(QString error, bool *ended)
{
    QTimer timer;
    timer.start(1ms);
    co_await timer;
    *ended = true;
    if (!error.isEmpty())
        throw std::runtime_error(error.toStdString());
    co_return 7;
}

QCoro::Task<> voidStep(QString error, bool *ended)
{
    auto value = step(std::move(error), ended);
    co_await value;
}
} // namespace

class TaskErrorsTest : public QObject
{
    Q_OBJECT
private slots:
    void errorLead_ownerAndWhat_formsConsoleLead()
    {
        QCOMPARE(errorLead(QStringLiteral("FileTreeView"), QStringLiteral("clearing")),
                 QStringLiteral("[FileTreeView] Error clearing: "));
    }

    void startDetached_outcome_runsToEndAndLogsOnlyErrors_data()
    {
        QTest::addColumn<QString>("error");
        QTest::addColumn<QStringList>("expected");
        QTest::addRow("succeeds") << QString() << QStringList();
        QTest::addRow("fails after suspending")
            << QStringLiteral("disk full")
            << QStringList{QStringLiteral("[Owner] Error saving: disk full")};
    }
    void startDetached_outcome_runsToEndAndLogsOnlyErrors()
    {
        QFETCH(QString, error);
        QFETCH(QStringList, expected);
        test::ConsoleCapture console;
        bool ended = false;
        // Nobody keeps the task: the helper must keep it alive until it ends.
        startDetached(voidStep(error, &ended),
                      errorLead(QStringLiteral("Owner"), QStringLiteral("saving")));
        QVERIFY(!ended);
        QTRY_VERIFY(ended);
        QTRY_COMPARE(console.lines(), expected);
    }

    void startDetached_failsBeforeSuspending_logsAtOnce()
    {
        test::ConsoleCapture console;
        startDetached(
            []() -> QCoro::Task<> {
                throw std::runtime_error("no store");
                co_return;
            }(),
            QStringLiteral("Error starting: "));
        QCOMPARE(console.lines(), QStringList{QStringLiteral("Error starting: no store")});
    }

    void logErrors_valueTask_givesValueOrNothing()
    {
        test::ConsoleCapture console;
        bool ended = false;
        auto good = logErrors(step(QString(), &ended), QStringLiteral("Error a: "));
        QCOMPARE(QCoro::waitFor(good), std::optional<int>(7));
        auto bad = logErrors(step(QStringLiteral("broken"), &ended), QStringLiteral("Error b: "));
        QCOMPARE(QCoro::waitFor(bad), std::optional<int>());
        auto badVoid =
            logErrors(voidStep(QStringLiteral("gone"), &ended), QStringLiteral("Error c: "));
        QCOMPARE(QCoro::waitFor(badVoid), false);
        QCOMPARE(console.lines(),
                 (QStringList{QStringLiteral("Error b: broken"), QStringLiteral("Error c: gone")}));
    }
};

QTEST_MAIN(TaskErrorsTest)
#include "task_errors_test.moc"
