/*
 * Tests the helpers that run QCoro coroutines and turn their exceptions into console lines or
 * plain values. errorLead builds the "[owner] Error what: " prefix. startDetached runs a task that
 * no caller holds and logs a failure under a lead. logErrors turns a failure into an empty
 * optional, or into false for a void task. failureOf gives the error text, and endingInFailureItem
 * turns a stream's failure into one last item. The local coroutines suspend on a 1 ms timer, so
 * results and failures arrive only after a turn of the event loop; the tests then poll, or use
 * QCoro::waitFor, until the task ends.
 */
#include "utils/task_errors.h"

#include "support/console_capture.h"
#include "support/stream_collect.h"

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
    // The timer is local to the coroutine frame, and co_await on a QTimer resumes when it fires,
    // so the task is suspended until the loop runs.
    QTimer timer;
    timer.start(1ms);
    co_await timer;
    *ended = true;
    // ended is set before any throw, so a caller can tell that the step reached its end even when
    // it then fails.
    if (!error.isEmpty())
        throw std::runtime_error(error.toStdString());
    // 7 is the value the logErrors test expects from a successful step.
    co_return 7;
}

QCoro::Task<> voidStep(QString error, bool *ended)
{
    // The int result is dropped, and a failure in step is rethrown out of this co_await, so the
    // void task fails with the same message.
    auto value = step(std::move(error), ended);
    co_await value;
}

QCoro::Task<> turn()
{
    QTimer timer;
    timer.start(1ms);
    co_await timer;
}

/// Yields `items` a turn of the event loop apart, then fails with `error` unless it is empty.
QCoro::AsyncGenerator<QString> items(QStringList items, QString error)
{
    // Each item is preceded by one loop turn. With an empty list, the throw comes right after the
    // coroutine first runs; the "fails at once" row relies on this.
    for (QString item : items) {
        auto pause = turn();
        co_await pause;
        co_yield item;
    }
    if (!error.isEmpty())
        throw std::runtime_error(error.toStdString());
}
} // namespace

class TaskErrorsTest : public QObject
{
    Q_OBJECT
private slots:
    void errorLead_ownerAndWhat_formsConsoleLead()
    {
        // The owner is placed in brackets, followed by "Error ", the action and ": ".
        QCOMPARE(errorLead(QStringLiteral("FileTreeView"), QStringLiteral("clearing")),
                 QStringLiteral("[FileTreeView] Error clearing: "));
    }

    void startDetached_outcome_runsToEndAndLogsOnlyErrors_data()
    {
        QTest::addColumn<QString>("error");
        QTest::addColumn<QStringList>("expected");
        // A success logs nothing, and a failure logs the lead followed by the exception's message.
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
        // startDetached returns while the task still waits on its timer, so ended is still false
        // and the task cannot have run to its end synchronously.
        QVERIFY(!ended);
        QTRY_VERIFY(ended);
        // QTRY spins the event loop until the timer fires and the logged line, if any, appears.
        QTRY_COMPARE(console.lines(), expected);
    }

    // The task throws before its first suspension, so its line must already be logged when
    // startDetached returns; a plain QCOMPARE is used, with no polling.
    void startDetached_failsBeforeSuspending_logsAtOnce()
    {
        test::ConsoleCapture console;
        startDetached(
            []() -> QCoro::Task<> {
                throw std::runtime_error("no store");
                // The co_return only makes the lambda a coroutine; it is never reached.
                co_return;
            }(),
            QStringLiteral("Error starting: "));
        QCOMPARE(console.lines(), QStringList{QStringLiteral("Error starting: no store")});
    }

    // A value task yields an optional of its result, and a void task yields a bool. Only the two
    // failures are logged, each under its own lead; "Error a: " never appears.
    void logErrors_valueTask_givesValueOrNothing()
    {
        test::ConsoleCapture console;
        bool ended = false;
        auto good = logErrors(step(QString(), &ended), QStringLiteral("Error a: "));
        // QCoro::waitFor runs the event loop until the wrapped task ends and returns its result.
        QCOMPARE(QCoro::waitFor(good), std::optional<int>(7));
        auto bad = logErrors(step(QStringLiteral("broken"), &ended), QStringLiteral("Error b: "));
        QCOMPARE(QCoro::waitFor(bad), std::optional<int>());
        auto badVoid =
            logErrors(voidStep(QStringLiteral("gone"), &ended), QStringLiteral("Error c: "));
        QCOMPARE(QCoro::waitFor(badVoid), false);
        QCOMPARE(console.lines(),
                 (QStringList{QStringLiteral("Error b: broken"), QStringLiteral("Error c: gone")}));
    }

    void failureOf_outcome_givesErrorTextOrNothing()
    {
        bool ended = false;
        // No console is captured here; the test only checks the returned text and that the task
        // ran to its end.
        auto fine = failureOf(voidStep(QString(), &ended));
        QCOMPARE(QCoro::waitFor(fine), std::optional<QString>());
        QVERIFY(ended);
        auto broken = failureOf(voidStep(QStringLiteral("disk full"), &ended));
        QCOMPARE(QCoro::waitFor(broken), std::optional<QString>(QStringLiteral("disk full")));
    }

    void endingInFailureItem_stream_keepsItemsAndAddsFailureItem_data()
    {
        // failureGivesItem decides whether the failure callback returns a last item or
        // std::nullopt.
        QTest::addColumn<QStringList>("given");
        QTest::addColumn<QString>("error");
        QTest::addColumn<bool>("failureGivesItem");
        QTest::addColumn<QStringList>("expected");
        const QStringList ab{QStringLiteral("a"), QStringLiteral("b")};
        QTest::addRow("ends normally") << ab << QString() << true << ab;
        QTest::addRow("fails after items") << ab << QStringLiteral("cut") << true
                                           << (ab + QStringList{QStringLiteral("failed: cut")});
        QTest::addRow("fails at once") << QStringList() << QStringLiteral("no key") << true
                                       << QStringList{QStringLiteral("failed: no key")};
        // When the callback returns std::nullopt, the stream ends with only the items it already
        // gave, but the callback is still called.
        QTest::addRow("failure without an item") << ab << QStringLiteral("cut") << false << ab;
    }
    void endingInFailureItem_stream_keepsItemsAndAddsFailureItem()
    {
        QFETCH(QStringList, given);
        QFETCH(QString, error);
        QFETCH(bool, failureGivesItem);
        QFETCH(QStringList, expected);
        QStringList failures;
        // failures records every call to the callback. The last check shows it is called exactly
        // once with the message when the stream fails, and never when the stream ends normally.
        auto stream = endingInFailureItem(items(given, error),
                                          [&](const QString &failure) -> std::optional<QString> {
                                              failures.append(failure);
                                              if (!failureGivesItem)
                                                  return std::nullopt;
                                              return QStringLiteral("failed: ") + failure;
                                          });
        // test::collect gathers every item of the stream into a list.
        QCOMPARE(test::collect(std::move(stream)), expected);
        QCOMPARE(failures, error.isEmpty() ? QStringList() : QStringList{error});
    }
};

QTEST_MAIN(TaskErrorsTest)
#include "task_errors_test.moc"
