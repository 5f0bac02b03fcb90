#include "providers/content_processing_provider.h"
#include "providers/file_system_provider.h"
#include "providers/workspace_content_provider.h"
#include "support/console_capture.h"
#include "support/tree_fixture.h"

#include <QFile>
#include <QMutex>
#include <QSemaphore>
#include <QTemporaryDir>
#include <QtTest>

#include <stdexcept>

using namespace quillmere;

namespace {
QString s(const char *text)
{
    return QString::fromUtf8(text);
}

// A worker the test lets finish: each run records its paths, then waits for release().
struct ControlledWorker
{
    QMutex mutex;
    QList<QStringList> calls;
    QSemaphore gate;
    QString failure; // when set, the run throws this instead of returning
    QString result; // when set, returned instead of the joined paths
    QAtomicInt finished; // runs that touch nothing of this object any more

    FileContentsWorker function()
    {
        return [this](QStringList paths) {
            {
                QMutexLocker lock(&mutex);
                calls.append(paths);
            }
            gate.acquire();
            QString failed;
            QString out;
            {
                QMutexLocker lock(&mutex);
                failed = failure;
                out = result.isNull() ? u"contents of " + paths.join(u',') : result;
            }
            finished.fetchAndAddOrdered(1);
            if (!failed.isEmpty())
                throw std::runtime_error(failed.toStdString());
            return out;
        };
    }
    int callCount()
    {
        QMutexLocker lock(&mutex);
        return calls.size();
    }
    void release() { gate.release(); }
};

using Contents = std::optional<QString>;
} // namespace

class ContentProcessingServiceTest : public QObject
{
    Q_OBJECT
private:
    std::unique_ptr<ControlledWorker> m_worker;
    std::unique_ptr<state::Container> m_container;

    state::Container &c() { return *m_container; }
    SelectedFilesNotifier &selection() { return c().notifier(selectedFilesProvider); }
    Contents contents() { return c().read(generatedContentProvider); }
    bool flag() { return c().read(isProcessingFilesProvider); }
    void finishRun()
    {
        m_worker->release();
        QTRY_VERIFY(!flag());
    }

private Q_SLOTS:
    void init()
    {
        m_worker = std::make_unique<ControlledWorker>();
        auto *worker = m_worker.get();
        m_container = std::make_unique<state::Container>(std::vector<state::Override>{
            contentProcessingServiceProvider.overrideWith([worker](state::Ref &ref) {
                return makeContentProcessingService(ref.container(), worker->function());
            })});
        c().read(contentProcessingServiceProvider);
    }
    void cleanup()
    {
        // No run may stay blocked on the gate.
        m_worker->gate.release(100);
        QTRY_VERIFY(!c().read(contentProcessingServiceProvider)->isProcessing());
        m_container.reset();
        QTRY_COMPARE(m_worker->finished.loadAcquire(), m_worker->callCount());
        m_worker.reset();
    }

    void tick_idle_runsWorkerOnCopyAndPublishes()
    {
        selection().toggleFile(s("/p/c"));
        QVERIFY(flag());
        QVERIFY(c().read(processedFilesProvider) == c().read(selectedFilesProvider));
        QTRY_COMPARE(m_worker->callCount(), 1);
        QCOMPARE(m_worker->calls[0], test::list({"/p/c"}));
        QCOMPARE(contents(), std::nullopt);
        finishRun();
        QCOMPARE(contents(), Contents(s("contents of /p/c")));
    }

    void changes_duringRun_oneRunForCurrentSelectionWhenRunEnds()
    {
        QList<Contents> heard;
        auto sub = c().listen(generatedContentProvider,
                              [&](const auto &, const Contents &next) { heard.append(next); });
        selection().toggleFile(s("/p/a"));
        selection().toggleFile(s("/p/b"));
        selection().toggleDirectory(test::list({"/p/c", "/p/d"}));
        QVERIFY(flag());
        QTRY_COMPARE(m_worker->callCount(), 1);
        m_worker->release();
        // The first run's contents no longer match the ticks: not published, one new run.
        QTRY_COMPARE(m_worker->callCount(), 2);
        QCOMPARE(m_worker->calls.last(), test::list({"/p/a", "/p/b", "/p/c", "/p/d"}));
        QVERIFY(heard.isEmpty());
        QVERIFY(flag());
        QVERIFY(c().read(processedFilesProvider) == c().read(selectedFilesProvider));
        finishRun();
        QCOMPARE(heard, QList<Contents>{s("contents of /p/a,/p/b,/p/c,/p/d")});
        QTest::qWait(20);
        QCOMPARE(m_worker->callCount(), 2);
    }

    void refresh_duringRun_filesReadAgain()
    {
        selection().toggleFile(s("/p/a"));
        QTRY_COMPARE(m_worker->callCount(), 1);
        selection().refreshFiles();
        m_worker->release();
        QTRY_COMPARE(m_worker->callCount(), 2);
        QCOMPARE(m_worker->calls.last(), test::list({"/p/a"}));
        finishRun();
        QCOMPARE(contents(), Contents(s("contents of /p/a")));

        QList<Contents> heard;
        auto sub = c().listen(generatedContentProvider,
                              [&](const auto &, const Contents &next) { heard.append(next); });
        selection().refreshFiles();
        QCOMPARE(heard, QList<Contents>{std::nullopt});
        QVERIFY(flag());
        finishRun();
        QCOMPARE(m_worker->callCount(), 3);
        QCOMPARE(heard, (QList<Contents>{std::nullopt, s("contents of /p/a")}));
    }

    void emptySelection_duringRun_clearsAtOnceAndRunPublishesNothing()
    {
        selection().toggleFile(s("/p/a"));
        QVERIFY(flag());
        selection().toggleFile(s("/p/a"));
        QCOMPARE(contents(), std::nullopt);
        QVERIFY(c().read(processedFilesProvider)->isEmpty());
        QVERIFY(!flag());
        QTest::qWait(10); // the follow-up step runs and finds the selection still empty
        QCOMPARE(contents(), std::nullopt);

        m_worker->release();
        QTRY_VERIFY(!c().read(contentProcessingServiceProvider)->isProcessing());
        QCOMPARE(contents(), std::nullopt);
        QVERIFY(!flag());
        QCOMPARE(m_worker->callCount(), 1);
    }

    void run_inProgress_notOnTheGlobalPoolThatQuittingWaitsFor()
    {
        selection().toggleFile(s("/p/a"));
        QTRY_COMPARE(m_worker->callCount(), 1);
        QCOMPARE(QThreadPool::globalInstance()->activeThreadCount(), 0);
    }

    void emptySelection_followUpStep_clearsContentsWrittenInSameEvent_data()
    {
        QTest::addColumn<bool>("tickAgain");
        QTest::addColumn<bool>("expectCleared");
        QTest::addRow("selection still empty") << false << true;
        QTest::addRow("selection filled again") << true << false;
    }
    void emptySelection_followUpStep_clearsContentsWrittenInSameEvent()
    {
        QFETCH(bool, tickAgain);
        QFETCH(bool, expectCleared);
        selection().toggleFile(s("/p/a"));
        finishRun();

        selection().clear();
        c().set(generatedContentProvider, Contents(s("written in the same event")));
        if (tickAgain)
            selection().toggleFile(s("/p/b"));
        QCOMPARE(contents(), Contents(s("written in the same event")));
        QTest::qWait(10);
        QCOMPARE(contents(), expectCleared ? Contents() : Contents(s("written in the same event")));
    }

    void worker_returnsEmptyString_publishedAsEmptyNotNone()
    {
        m_worker->result = s("");
        selection().toggleFile(s("/p/build/x"));
        finishRun();
        QCOMPARE(contents(), Contents(s("")));
    }

    void worker_fails_consoleLineContentsKeptServiceIdle()
    {
        selection().toggleFile(s("/p/a"));
        finishRun();
        m_worker->failure = s("disk on fire");
        test::ConsoleCapture console;
        selection().toggleFile(s("/p/b"));
        finishRun();
        QCOMPARE(console.matching(s("Error")),
                 QStringList{s("Error processing files: disk on fire")});
        QCOMPARE(contents(), Contents(s("contents of /p/a")));

        m_worker->failure.clear();
        selection().toggleFile(s("/p/c"));
        QVERIFY(flag());
        finishRun();
        QCOMPARE(contents(), Contents(s("contents of /p/a,/p/b,/p/c")));
    }

    void creation_existingSelection_notProcessed()
    {
        auto *worker = m_worker.get();
        state::Container other(
            {contentProcessingServiceProvider.overrideWith([worker](state::Ref &ref) {
                return makeContentProcessingService(ref.container(), worker->function());
            })});
        other.notifier(selectedFilesProvider).toggleFile(s("/p/a"));
        other.read(contentProcessingServiceProvider);
        QTest::qWait(10);
        QCOMPARE(m_worker->callCount(), 0);
        QVERIFY(!other.read(isProcessingFilesProvider));
    }

    void provider_unwatched_keptForContainerLife()
    {
        const auto first = c().read(contentProcessingServiceProvider);
        QTest::qWait(10);
        QVERIFY(c().exists(contentProcessingServiceProvider));
        QVERIFY(c().read(contentProcessingServiceProvider) == first);
    }

    void defaultWorker_projectBelowBuildFolder_filesOfProjectRead()
    {
        QTemporaryDir dir;
        const QString project = dir.filePath(s("build/app"));
        test::makeTree(project, test::list({"src/a.c"}));
        QFile file(project + s("/src/a.c"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("int a;");
        file.close();

        state::Container other;
        other.read(contentProcessingServiceProvider);
        other.notifier(projectDirectoryProvider).setState(project);
        other.notifier(selectedFilesProvider).toggleFile(project + s("/src/a.c"));
        QTRY_VERIFY(!other.read(isProcessingFilesProvider));
        QCOMPARE(
            other.read(generatedContentProvider),
            Contents(s("// File: a.c\nint a;\n\n// ----------------------------------------\n\n")));
    }

    void container_goneDuringRun_noCrash()
    {
        selection().toggleFile(s("/p/a"));
        QTRY_COMPARE(m_worker->callCount(), 1);
        m_container.reset();
        m_worker->release();
        QTRY_COMPARE(m_worker->finished.loadAcquire(), 1);
        QTest::qWait(10);
        init(); // cleanup expects a container
    }
};

QTEST_GUILESS_MAIN(ContentProcessingServiceTest)
#include "content_processing_service_test.moc"
