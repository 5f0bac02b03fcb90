/*
 * Tests how widgets find their state container through provider scopes. A lookup returns the
 * container set on the nearest scoped ancestor, and the scope root is the outermost scoped
 * ancestor. A lookup from a widget outside every scope must stop the process. That stopping case
 * runs in a child copy of the test binary, started with an environment variable set, so the crash
 * does not end the parent run. The child does the lookup; the parent checks the crash exit and the
 * printed message.
 */
#include "widgets/kit/message_bar.h"
#include "widgets/scope/current_theme.h"
#include "widgets/scope/provider_scope.h"

#include <QMenu>
#include <QProcess>
#include <QTest>

using namespace quillmere;

namespace {
// Set only in the environment of the child process, where it makes the data-driven test do the
// failing lookup instead of spawning.
const char *kLookUpOutside = "QUILLMERE_TEST_LOOK_UP_OUTSIDE";
} // namespace

class ProviderScopeTest : public QObject
{
    Q_OBJECT
private slots:
    void lookups_insideNestedScopes_nearestContainerOutermostRoot()
    {
        state::Container outer;
        state::Container inner;
        QWidget root;
        setProviderScope(&root, &outer);
        auto *panel = new QWidget(&root);
        setProviderScope(panel, &inner);
        auto *button = new QWidget(panel);
        // The panel's own scope is nearer to the button than the root's, so the inner container
        // wins.
        QCOMPARE(&containerOf(button), &inner);
        QCOMPARE(&containerOf(&root), &outer);
        // The root is returned, not the scoped panel, because the root is the outermost widget
        // carrying a scope.
        QCOMPARE(scopeRoot(button), &root);
        QVERIFY(isInProviderScope(button));
        // A popup is a window of its own, but its parent chain still reaches the scope.
        QMenu menu(button);
        // The menu's parent is the button, so its lookups walk the button's chain up to both
        // scopes.
        QCOMPARE(&containerOf(&menu), &inner);
        QCOMPARE(scopeRoot(&menu), &root);
        QWidget orphan;
        QVERIFY(!isInProviderScope(&orphan));
    }

    // All three rows must fail with the same message.
    void lookup_outsideEveryScope_stopsWithMessage_data()
    {
        QTest::addColumn<QString>("lookup");
        QTest::addRow("container") << QStringLiteral("container");
        QTest::addRow("theme") << QStringLiteral("theme");
        QTest::addRow("message bar") << QStringLiteral("message bar");
    }
    void lookup_outsideEveryScope_stopsWithMessage()
    {
        QFETCH(QString, lookup);
        if (qEnvironmentVariableIsSet(kLookUpOutside)) {
            // The child process: a widget outside every scope looks up state.
            QWidget orphan;
            orphan.setObjectName(QStringLiteral("orphan"));
            if (lookup == QLatin1String("container"))
                containerOf(&orphan);
            else if (lookup == QLatin1String("theme"))
                currentTheme(&orphan);
            else
                showMessageBar(&orphan, QStringLiteral("lost"));
            // Reached only if the lookup returned; the child then exits normally, and the parent's
            // CrashExit check fails.
            QFAIL("the lookup returned");
        }
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QString::fromLatin1(kLookUpOutside), QStringLiteral("1"));
        child.setProcessEnvironment(env);
        // The "function:tag" argument makes QtTest run only this row, for example
        // "lookup_outsideEveryScope_stopsWithMessage:theme".
        child.start(QCoreApplication::applicationFilePath(),
                    {QStringLiteral("lookup_outsideEveryScope_stopsWithMessage:") + lookup});
        QVERIFY(child.waitForFinished(60000));
        QCOMPARE(child.exitStatus(), QProcess::CrashExit);
        // Both streams are read because the message may be written to either.
        const QString out =
            QString::fromUtf8(child.readAllStandardError() + child.readAllStandardOutput());
        QVERIFY2(out.contains(QStringLiteral("QWidget \"orphan\" is not inside a state container")),
                 qPrintable(out));
    }
};

QTEST_MAIN(ProviderScopeTest)
#include "provider_scope_test.moc"
