// The updater against feeds served on loopback: slow, silent, oversized, not a feed, hostile.

#include "plugins/appcast_updater.h"

#include "platform/browser_launcher.h"
#include "platform/registry.h"

#include "support/fake_http_server.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QStandardPaths>
#include <QTest>
#include <QTimer>

#include <chrono>

Q_DECLARE_METATYPE(quillmere::test::ScriptedResponse)

using namespace Qt::StringLiterals;
using namespace quillmere;
using namespace std::chrono_literals;

namespace {

// One window as the watcher recorded it. Tests compare the title exactly, search the text for a
// row's cause, and require the plain-text flag.
struct ShownBox
{
    QString title;
    QString text; // the main text and the informative text, one line apart
    bool literal = true; // every label shows plain text
};

/// Answers the updater's windows as they open: records each one, then presses `press` when the
/// window has such a button, else closes it.
class BoxWatcher : public QObject
{
public:
    // The default press is empty and never matches a button, so every window is closed with
    // Cancel.
    explicit BoxWatcher(QString press = QString())
        : m_press(std::move(press))
    {
        // The 10 ms timer fires only while an event loop runs, such as the one QCoro::waitFor
        // spins during a check. That is how windows opened during a check are seen.
        connect(&m_timer, &QTimer::timeout, this, &BoxWatcher::poll);
        m_timer.start(10);
    }
    QList<ShownBox> shown;

private:
    void poll()
    {
        // Only a visible QMessageBox that is the active modal widget counts. Any other window, or
        // none, leaves the poll without effect.
        QPointer<QMessageBox> box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (!box || !box->isVisible())
            return;
        // literal starts true and is and-ed with each label's format below, so a single label that
        // is not Qt::PlainText turns it false.
        ShownBox seen{box->windowTitle(), box->text(), true};
        // Informative text, when present, joins the main text after a newline, so a row's cause
        // can sit in either part.
        if (!box->informativeText().isEmpty())
            seen.text += u'\n' + box->informativeText();
        for (auto *label : box->findChildren<QLabel *>())
            seen.literal = seen.literal && label->textFormat() == Qt::PlainText;
        shown.append(seen);
        // The first button whose text equals m_press is clicked, and the poll stops there.
        for (auto *button : box->buttons()) {
            if (!m_press.isEmpty() && button->text() == m_press) {
                button->click();
                return;
            }
        }
        // With no matching button the box is ended with Cancel. This hides it, so later polls do
        // not record it again.
        box->done(QMessageBox::Cancel);
    }

    QString m_press;
    QTimer m_timer;
};

// Accepts every URL and keeps separate lists of the URLs it was asked about and those it opened,
// so a test sees exactly what the updater hands to a browser.
class RecordingLauncher final : public platform::BrowserLauncher
{
public:
    QCoro::Task<bool> canLaunch(QUrl url) override
    {
        asked.append(url);
        co_return true;
    }
    QCoro::Task<bool> launch(QUrl url) override
    {
        opened.append(url);
        co_return true;
    }
    QList<QUrl> asked;
    QList<QUrl> opened;
};

// Wraps item elements in an RSS 2.0 channel that declares the ac prefix used by the version and
// release-notes elements.
QByteArray feed(const QByteArray &items)
{
    return "<?xml version=\"1.0\"?>\n<rss version=\"2.0\" xmlns:ac=\"urn:test:appcast\">"
           "<channel><title>Updates</title>"
           + items + "</channel></rss>\n";
}

QByteArray item(const QByteArray &version, const QByteArray &extra = {})
{
    return "<item><title>Version " + version + "</title><ac:shortVersionString>" + version
           + "</ac:shortVersionString>" + extra + "</item>";
}

// 0.9.0 is below the 1.0.0 set in initTestCase, so this feed offers nothing newer.
const QByteArray olderFeed = feed(item("0.9.0"));

// Only the content type differs from FakeHttpServer::body's response, which sets feeds apart from
// the HTML page row sent as text/html.
test::ScriptedResponse xml(QByteArray body)
{
    test::ScriptedResponse r = test::FakeHttpServer::body(std::move(body));
    r.contentType = "application/rss+xml";
    return r;
}

const QString upToDate = u"You're up to date!"_s;
const QString updateError = u"Update Error"_s;

} // namespace

class AppcastUpdaterTest : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        QStandardPaths::setTestModeEnabled(true);
        // 1.0.0 is the running version that every feed is compared with. The "older version" row
        // expects it in the window, and the newer-version test expects "you have 1.0.0".
        QCoreApplication::setApplicationVersion(u"1.0.0"_s);
    }
    // Clears the process-wide registry after each test, so the launcher one test adds is gone
    // before the next test runs.
    void cleanup() { platform::registry().clear(); }

    // Every answer ends in one window of the updater's, within the check's deadline.
    void checkForUpdates_feedAnswer_oneWindow_data()
    {
        QTest::addColumn<test::ScriptedResponse>("response");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("cause");

        QTest::addRow("older version") << xml(olderFeed) << upToDate << u"1.0.0"_s;
        {
            // The feed one byte every 200 ms: it would take far longer than the deadline.
            test::ScriptedResponse r = xml({});
            r.chunked = true;
            // Sixty bytes at 200 ms each need 12 s, twelve times the 1000 ms deadline the test
            // sets.
            for (char c : olderFeed.left(60))
                r.body.append({QByteArray(1, c), 200});
            QTest::addRow("drips") << r << updateError << u"did not arrive in time"_s;
        }
        {
            // With no head and the connection left open, the server takes the request and stays
            // silent, so only the deadline can end the check.
            test::ScriptedResponse r;
            r.sendHead = false;
            r.close = false;
            QTest::addRow("never answers") << r << updateError << u"did not arrive in time"_s;
        }
        {
            // Part of a feed, with the connection kept open: the body never ends, so again the
            // deadline decides.
            test::ScriptedResponse r = xml("<rss><channel>");
            r.close = false;
            QTest::addRow("a start, then silence")
                << r << updateError << u"did not arrive in time"_s;
        }
        {
            // Five MiB of comment plus the feed passes the 4 MiB cap by more than 1 MiB.
            const QByteArray padding = "<!--" + QByteArray(5 * 1024 * 1024, 'x') + "-->";
            test::ScriptedResponse r = xml(feed(item("0.9.0") + padding));
            r.headers.append({"Content-Length", QByteArray::number(r.body[0].bytes.size())});
            QTest::addRow("too large, with its length")
                << r << updateError << u"larger than 4 MiB"_s;
        }
        {
            // Chunked with no stated length: five 1 MiB comments add up to 5 MiB, so the cap is
            // passed only by the bytes that actually arrive.
            test::ScriptedResponse r = xml({});
            r.chunked = true;
            r.body.append({"<rss><channel>", 0});
            for (int i = 0; i < 5; ++i)
                r.body.append({"<!--" + QByteArray(1024 * 1024, 'x') + "-->", 0});
            r.body.append({"</channel></rss>", 0});
            QTest::addRow("too large, without a length")
                << r << updateError << u"larger than 4 MiB"_s;
        }
        {
            test::ScriptedResponse r =
                test::FakeHttpServer::body("<!DOCTYPE html>\n<html><head><title>Sign in</title>"
                                           "</head><body><p>Welcome to the network.</p></body>"
                                           "</html>");
            r.contentType = "text/html";
            QTest::addRow("web page") << r << updateError << u"not an update feed"_s;
        }
        // The version holds escaped markup that reads as tags once the XML is parsed. It must be
        // rejected as a version, and none of it may be shown as rich text.
        QTest::addRow("markup as version")
            << xml(feed("<item><ac:shortVersionString>9.0&lt;img src=\"/usr/share/pixmaps/"
                        "debian-logo.png\"&gt;&lt;font size=7&gt;&lt;a href=\"file:///etc/"
                        "passwd\"&gt;here&lt;/a&gt;</ac:shortVersionString></item>"))
            << updateError << u"not a dotted number"_s;
        QTest::addRow("server error")
            << test::FakeHttpServer::body("oops", 500) << updateError << u"Please try again"_s;
    }
    void checkForUpdates_feedAnswer_oneWindow()
    {
        QFETCH(test::ScriptedResponse, response);
        QFETCH(QString, title);
        QFETCH(QString, cause);
        test::FakeHttpServer server;
        server.setResponse(response);
        // A 1000 ms deadline and a 4 MiB cap, the limits that the rows' timing and size causes are
        // built around.
        host::AppcastUpdater updater({1000ms, 4 * 1024 * 1024});
        QCoro::waitFor(updater.setFeedURL(server.baseUrl() + u"/appcast.xml"_s));
        // The watcher is created before the check starts, so its timer is already running when the
        // check's window opens.
        BoxWatcher watcher;
        QCoro::waitFor(updater.checkForUpdates(false));
        // Exactly one window: a failure may not show two windows, and no answer may end in none.
        QCOMPARE(watcher.shown.size(), 1);
        QCOMPARE(watcher.shown[0].title, title);
        QVERIFY2(watcher.shown[0].text.contains(cause), qPrintable(watcher.shown[0].text));
        QVERIFY(watcher.shown[0].literal);
        // Qt's network layer may send the GET once more when the server closes as it answers,
        // so only the feed is asked for, whatever the count.
        QVERIFY(!server.requests().isEmpty());
        for (const auto &request : server.requests())
            QCOMPARE(request.target, QByteArray("/appcast.xml"));
    }

    // A check on request while the scheduled one runs joins it and shows its outcome.
    void checkForUpdates_requestedDuringScheduledCheck_joinsAndShowsOutcome_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("title");
        QTest::addRow("up to date") << olderFeed << upToDate;
        QTest::addRow("not a feed")
            << QByteArray("<html><body>portal</body></html>") << updateError;
    }
    void checkForUpdates_requestedDuringScheduledCheck_joinsAndShowsOutcome()
    {
        QFETCH(QByteArray, body);
        QFETCH(QString, title);
        test::FakeHttpServer server;
        test::ScriptedResponse r = xml({});
        // The whole body goes out as one chunk with a 400 ms delay, so the first check is still
        // waiting when the second one starts.
        r.body.append({body, 400});
        // A stated length and an open connection: the answer ends with its last byte, so the
        // network layer has no close to answer with a second GET, and one request means joined.
        r.headers.append({"Content-Length", QByteArray::number(body.size())});
        r.close = false;
        server.setResponse(r);
        host::AppcastUpdater updater({5000ms, 4 * 1024 * 1024});
        QCoro::waitFor(updater.setFeedURL(server.baseUrl() + u"/appcast.xml"_s));
        BoxWatcher watcher;
        // The scheduled check is started and kept in a variable, not awaited.
        auto scheduled = updater.checkForUpdates(true);
        // Waits until the server holds the first GET, so the requested check starts while the
        // scheduled check is in flight.
        QTRY_COMPARE(server.requests().size(), 1);
        QCoro::waitFor(updater.checkForUpdates(false));
        QCOMPARE(watcher.shown.size(), 1);
        QCOMPARE(watcher.shown[0].title, title);
        // Still one request: the requested check sent no GET of its own.
        QCOMPARE(server.requests().size(), 1);
        QVERIFY(scheduled.isReady());
    }

    // A newer version offers only an https page; the feed's other links never reach the browser.
    void newVersion_feedLinks_onlyHttpsOpened_data()
    {
        QTest::addColumn<QByteArray>("links");
        QTest::addColumn<QString>("button");
        QTest::addColumn<QList<QUrl>>("opened");
        QTest::addRow("https notes")
            << QByteArray("<ac:releaseNotesLink>https://q.example/notes.html</ac:releaseNotesLink>")
            << u"View Release Notes"_s << QList<QUrl>{QUrl(u"https://q.example/notes.html"_s)};
        QTest::addRow("local file notes, https download")
            << QByteArray("<ac:releaseNotesLink>file:///etc/passwd</ac:releaseNotesLink>"
                          "<enclosure url=\"https://q.example/q.zip\"/>")
            << u"Download"_s << QList<QUrl>{QUrl(u"https://q.example/q.zip"_s)};
        // Neither a file: link nor a plain-http enclosure may be opened. If no Download button is
        // shown, the watcher cancels the window instead, and either way the opened list stays
        // empty.
        QTest::addRow("only local and plain http links")
            << QByteArray("<link>file:///etc/passwd</link>"
                          "<enclosure url=\"http://q.example/q.zip\"/>")
            << u"Download"_s << QList<QUrl>{};
    }
    void newVersion_feedLinks_onlyHttpsOpened()
    {
        QFETCH(QByteArray, links);
        QFETCH(QString, button);
        QFETCH(QList<QUrl>, opened);
        auto launcher = std::make_shared<RecordingLauncher>();
        platform::registry().add<platform::BrowserLauncher>(u"browser_launcher"_s, launcher);
        test::FakeHttpServer server;
        // 2.0.0 is newer than 1.0.0. The extra title carries an escaped link to a local file,
        // which may appear only as plain text.
        server.setResponse(xml(feed(
            item("2.0.0",
                 "<title>&lt;a href=\"file:///etc/passwd\"&gt;Get it&lt;/a&gt;</title>" + links))));
        host::AppcastUpdater updater({5000ms, 4 * 1024 * 1024});
        QCoro::waitFor(updater.setFeedURL(server.baseUrl() + u"/appcast.xml"_s));
        // This watcher presses the row's button, so the launcher receives whatever that button
        // opens.
        BoxWatcher watcher(button);
        QCoro::waitFor(updater.checkForUpdates(false));
        QVERIFY(!watcher.shown.isEmpty());
        QCOMPARE(watcher.shown[0].title, u"Software Update"_s);
        QVERIFY(watcher.shown[0].text.contains(u"2.0.0 is now available; you have 1.0.0."_s));
        QVERIFY(watcher.shown[0].literal);
        QCOMPARE(launcher->opened, opened);
        // Even a URL that was only asked about, and never opened, must be https.
        for (const QUrl &url : launcher->asked)
            QCOMPARE(url.scheme(), u"https"_s);
    }
};

QTEST_MAIN(AppcastUpdaterTest)
#include "appcast_updater_check.moc"
