// The host's browser launcher with the handlers this system offers: none, the desktop's URL
// handler, a browser named by $BROWSER, one that cannot be started, handlers that end with an
// error, crash, or keep running.

#include "plugins/plugins.h"

#include "platform/browser_launcher.h"
#include "platform/registry.h"

#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QWidget>

#include <QCoroTask>

using namespace Qt::StringLiterals;
using namespace quillmere;

namespace {
/// An executable script at `path` that writes its arguments, one a line, to `out`, then runs
/// `rest`.
bool writeHandler(const QString &path, const QString &out,
                  const QByteArray &interpreter = "/bin/sh", const QByteArray &rest = {})
{
    // If the folder cannot be written, the function returns false, and the caller's QVERIFY stops
    // the test.
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        return false;
    // The script uses printf to write its arguments, one per line, over the out file and then runs
    // rest. If the interpreter does not exist, the script cannot start at all.
    f.write("#!" + interpreter + "\nprintf '%s\\n' \"$@\" > '" + QFile::encodeName(out) + "'\n"
            + rest + "\n");
    f.close();
    // Owner-only permissions with execute set, so the file can be run from PATH. A failed
    // permission change returns false.
    return f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

/// The host's plugins as the program registers them.
struct NativePlugins
{
    // Registers into this object's own registry, not the process-wide one, so each test starts
    // from a fresh set of plugins.
    NativePlugins() { host::registerNativePlugins(registry, window); }
    platform::Registry registry;
    QWidget window;
};

/// Sets an environment variable for one scope.
struct EnvScope
{
    // A null value unsets the variable, while an empty but non-null value sets it to empty.
    EnvScope(const char *name, const QByteArray &value)
        : m_name(name)
        , m_had(qEnvironmentVariableIsSet(name))
        , m_old(qgetenv(name))
    {
        if (value.isNull())
            qunsetenv(name);
        else
            qputenv(name, value);
    }
    // Puts back the old value if there was one and otherwise unsets the variable, so a value set
    // for one test does not reach the next.
    ~EnvScope()
    {
        if (m_had)
            qputenv(m_name, m_old);
        else
            qunsetenv(m_name);
    }
    const char *m_name;
    // qgetenv returns empty both for an unset variable and for one set to empty, so m_had keeps
    // the two cases apart.
    bool m_had;
    QByteArray m_old;
};
} // namespace

class BrowserLauncherTest : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

    void launcher_handlersOnThisSystem_answerTruthfully_data()
    {
        QTest::addColumn<QString>("handler"); // the script's name in the PATH folder, if any
        QTest::addColumn<QByteArray>("interpreter");
        QTest::addColumn<QString>("browser"); // $BROWSER; %1 is the PATH folder
        QTest::addColumn<QString>("address");
        QTest::addColumn<bool>("can");
        QTest::addColumn<bool>("launched");
        QTest::addColumn<QStringList>("arguments");

        const QString page = u"https://site.test/privacy-policy.html"_s;
        // With nothing on PATH and no $BROWSER, nothing can open the page.
        QTest::addRow("no handler")
            << QString() << QByteArray() << QString() << page << false << false << QStringList{};
        QTest::addRow("desktop URL handler") << u"xdg-open"_s << QByteArray("/bin/sh") << QString()
                                             << page << true << true << QStringList{page};
        // $BROWSER holds a colon-separated list. The missing first entry is passed over, and the
        // %s in the second entry is replaced by the address.
        QTest::addRow("browser named by the environment")
            << u"web"_s << QByteArray("/bin/sh") << u"nosuchbrowser:%1/web --new-tab %s"_s << page
            << true << true << QStringList{u"--new-tab"_s, page};
        // A bare name without %s is found on PATH and given the address as its last argument.
        QTest::addRow("browser by name, address appended")
            << u"web"_s << QByteArray("/bin/sh") << u"web"_s << page << true << true
            << QStringList{page};
        QTest::addRow("environment names a missing browser")
            << QString() << QByteArray() << u"nosuchbrowser --new %s"_s << page << false << false
            << QStringList{};
        // xdg-open exists, so canLaunch is true, but its interpreter does not, so launch must
        // report false.
        QTest::addRow("handler that cannot start")
            << u"xdg-open"_s << QByteArray("/nonexistent/interpreter") << QString() << page << true
            << false << QStringList{};
        // An address without a scheme is refused even though a handler exists.
        QTest::addRow("address without a scheme")
            << u"xdg-open"_s << QByteArray("/bin/sh") << QString() << u"privacy.html"_s << false
            << false << QStringList{};
    }
    void launcher_handlersOnThisSystem_answerTruthfully()
    {
        QFETCH(QString, handler);
        QFETCH(QByteArray, interpreter);
        QFETCH(QString, browser);
        QFETCH(QString, address);
        QFETCH(bool, can);
        QFETCH(bool, launched);
        QFETCH(QStringList, arguments);
        // The temporary folder becomes the whole of PATH, so no handler installed on the machine
        // can answer.
        QTemporaryDir bin;
        QVERIFY(bin.isValid());
        const QString out = bin.filePath(u"opened.txt"_s);
        if (!handler.isEmpty())
            QVERIFY(writeHandler(bin.filePath(handler), out, interpreter));
        // These scopes are declared before plugins and so are destroyed after it, which means the
        // environment is restored only after the launcher is gone.
        EnvScope path("PATH", QFile::encodeName(bin.path()));
        EnvScope browserVariable(
            "BROWSER", browser.isEmpty() ? QByteArray() : browser.arg(bin.path()).toLocal8Bit());
        // Unset so the outcome does not depend on a value from the surrounding environment.
        EnvScope defaultBrowser("DEFAULT_BROWSER", QByteArray());

        NativePlugins plugins;
        auto launcher = plugins.registry.get<platform::BrowserLauncher>();
        QVERIFY(launcher);
        const QUrl url(address);
        QCOMPARE(QCoro::waitFor(launcher->canLaunch(url)), can);
        QCOMPARE(QCoro::waitFor(launcher->launch(url)), launched);
        // The handler runs on its own and may write its file after launch returns, hence QTRY.
        if (launched) {
            const auto lines = [&out] {
                QFile f(out);
                return f.open(QIODevice::ReadOnly)
                           ? QString::fromUtf8(f.readAll()).split(u'\n', Qt::SkipEmptyParts)
                           : QStringList();
            };
            QTRY_COMPARE(lines(), arguments);
        } else {
            // The 100 ms pause gives a wrongly started handler time to write its file before the
            // file's absence is checked.
            QTest::qWait(100);
            QVERIFY(!QFile::exists(out));
        }
    }

    // The desktop's URL handler exits with 3 or 4 when no browser could take the address.
    void launch_handlerOutcome_reportedTruthfully_data()
    {
        QTest::addColumn<QByteArray>("opener"); // what xdg-open does after recording
        QTest::addColumn<QByteArray>("browser"); // what $BROWSER's "web" does; null: unset
        QTest::addColumn<bool>("launched");
        QTest::addColumn<bool>("browserTried");

        QTest::addRow("no browser for the desktop handler")
            << QByteArray("exit 3") << QByteArray() << false << false;
        QTest::addRow("desktop handler's action fails")
            << QByteArray("exit 4") << QByteArray() << false << false;
        // The handler kills itself with SIGSEGV after recording its arguments. A crash counts as
        // failure, so the row expects $BROWSER to be tried next.
        QTest::addRow("crashing desktop handler, browser from the environment")
            << QByteArray("kill -SEGV $$") << QByteArray("exit 0") << true << true;
        // The handler exits 0, so the browser named in $BROWSER is never run.
        QTest::addRow("desktop handler succeeds")
            << QByteArray("exit 0") << QByteArray("exit 0") << true << false;
        QTest::addRow("failing desktop handler, browser from the environment")
            << QByteArray("exit 3") << QByteArray("exit 0") << true << true;
        // Both handlers fail, so launch is false even though both were tried.
        QTest::addRow("every handler fails")
            << QByteArray("exit 4") << QByteArray("exit 1") << false << true;
    }
    void launch_handlerOutcome_reportedTruthfully()
    {
        QFETCH(QByteArray, opener);
        QFETCH(QByteArray, browser);
        QFETCH(bool, launched);
        QFETCH(bool, browserTried);
        QTemporaryDir bin;
        QVERIFY(bin.isValid());
        QVERIFY(writeHandler(bin.filePath(u"xdg-open"_s), bin.filePath(u"xdg-open.txt"_s),
                             "/bin/sh", opener));
        if (!browser.isNull())
            QVERIFY(writeHandler(bin.filePath(u"web"_s), bin.filePath(u"web.txt"_s), "/bin/sh",
                                 browser));
        EnvScope path("PATH", QFile::encodeName(bin.path()));
        // "web" is found through PATH, which holds only the temporary folder.
        EnvScope browserVariable("BROWSER", browser.isNull() ? QByteArray() : "web");

        NativePlugins plugins;
        auto launcher = plugins.registry.get<platform::BrowserLauncher>();
        QVERIFY(launcher);
        const QUrl url(u"https://site.test/changelog.html"_s);
        QVERIFY(QCoro::waitFor(launcher->canLaunch(url)));
        QCOMPARE(QCoro::waitFor(launcher->launch(url)), launched);
        // The desktop handler is run in every row, before any $BROWSER entry.
        QVERIFY(QFile::exists(bin.filePath(u"xdg-open.txt"_s)));
        QCOMPARE(QFile::exists(bin.filePath(u"web.txt"_s)), browserTried);
    }

    // A browser that stays open is a success, and the window is not held until it closes.
    void launch_handlerStillRunning_countsAsStarted()
    {
        QTemporaryDir bin;
        QVERIFY(bin.isValid());
        const QString closed = bin.filePath(u"closed"_s);
        // The handler records its arguments, sleeps six seconds and then creates the closed file,
        // marking the moment a browser would have exited.
        QVERIFY(writeHandler(bin.filePath(u"xdg-open"_s), bin.filePath(u"opened.txt"_s), "/bin/sh",
                             "/bin/sleep 6; /bin/touch '" + QFile::encodeName(closed) + "'"));
        EnvScope path("PATH", QFile::encodeName(bin.path()));
        EnvScope browserVariable("BROWSER", QByteArray());

        {
            NativePlugins plugins;
            auto launcher = plugins.registry.get<platform::BrowserLauncher>();
            QVERIFY(launcher);
            bool ticked = false;
            QTimer::singleShot(500, [&ticked] { ticked = true; });
            QVERIFY(QCoro::waitFor(launcher->launch(QUrl(u"https://site.test/"_s))));
            // ticked proves that launch took at least 500 ms with events still running. The
            // missing closed file below proves that launch returned before the 6 s sleep ended.
            QVERIFY(ticked); // events ran during the wait
            QVERIFY(!QFile::exists(closed));
        }
        // The handler keeps running after the launcher is gone and is not killed.
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(closed), 15000);
        // Deletes objects queued with deleteLater during the launcher's teardown before the test
        // returns.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
};

QTEST_MAIN(BrowserLauncherTest)
#include "browser_launcher_check.moc"
