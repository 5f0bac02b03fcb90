/*
 * Checks that an EngineView makes itself the single instance and reports an entry-point failure on
 * the console only after the event loop runs. It also checks that setting a new root reparents
 * that root into the view and deletes the earlier one.
 */
#include "engine_view.h"
#include "main.h"

#include "support/console_capture.h"
#include "support/fake_platform.h"

#include <QTest>

using namespace quillmere;

class EngineViewTest : public QObject
{
    Q_OBJECT
private slots:
    void construction_entryPointFails_saysWhy()
    {
        test::FakePlatform platform; // no window manager: the entry point cannot run
        test::ConsoleCapture console;
        EngineView view(quillmere::main);
        QCOMPARE(EngineView::instance(), &view);
        QVERIFY(console.lines().isEmpty()); // runs only once the loop turns
        // QTRY_COMPARE keeps spinning the event loop until the deferred entry point has failed and
        // printed its one message.
        QTRY_COMPARE(console.matching(QStringLiteral("Start-up failed: ")).size(), 1);
        QVERIFY(console.lines().first().contains(QStringLiteral("window manager")));
    }

    void setRoot_replacesEarlierRoot()
    {
        test::FakePlatform platform;
        EngineView view(quillmere::main);
        QPointer<QWidget> first = new QWidget;
        view.setRoot(first);
        QCOMPARE(first->parentWidget(), &view);
        auto *second = new QWidget;
        view.setRoot(second);
        QCOMPARE(view.root(), second);
        // The QPointer becomes null once the earlier root is deleted; QTRY waits for it because
        // the deletion may land only after events run.
        QTRY_VERIFY(first.isNull());
    }
};

QTEST_MAIN(EngineViewTest)
#include "engine_view_test.moc"
