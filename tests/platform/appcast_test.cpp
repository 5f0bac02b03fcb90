/*
 * Checks how parseAppcast turns feed bytes into update items with a version, a display version, a
 * release-notes link and a download link, and how newestItem and compareVersions order them.
 * Version data may come from enclosure attributes or from child elements. Items with no version
 * are dropped. Links that are not https become empty QUrls, and the item still stays. Unclosed
 * XML, bodies that are not rss/channel feeds, and version text that is not dotted numbers throw
 * std::runtime_error for the whole parse instead of skipping the item.
 */
#include "platform/appcast.h"

#include <QTest>

using namespace quillmere::platform;

class AppcastTest : public QObject
{
    Q_OBJECT
private slots:
    void parseAppcast_items_readsVersionsAndLinks()
    {
        // The first item carries its versions and download as enclosure attributes and its notes
        // link as an element. The second uses ac:version and ac:shortVersionString elements. The
        // third has no version and is dropped, giving two items.
        const QByteArray xml =
            "<?xml version=\"1.0\"?>\n"
            "<rss version=\"2.0\" xmlns:ac=\"urn:test:appcast\">\n"
            " <channel>\n"
            "  <title>Updates</title>\n"
            "  <item>\n"
            "   <title>Version 1.1.0</title>\n"
            "   "
            "<ac:releaseNotesLink>https://quillmere.example/notes/1.1.0.html</"
            "ac:releaseNotesLink>\n"
            "   <enclosure url=\"https://quillmere.example/q-1.1.0.zip\" ac:version=\"7\" "
            "ac:shortVersionString=\"1.1.0\" length=\"1\" type=\"application/octet-stream\"/>\n"
            "  </item>\n"
            "  <item>\n"
            "   <title>Version 1.0.2</title>\n"
            "   <ac:version>5</ac:version>\n"
            "   <ac:shortVersionString>1.0.2</ac:shortVersionString>\n"
            "   <enclosure url=\"https://quillmere.example/q-1.0.2.zip\"/>\n"
            "  </item>\n"
            "  <item><title>No version, skipped</title></item>\n"
            " </channel>\n"
            "</rss>\n";
        const auto items = parseAppcast(xml);
        QCOMPARE(items.size(), 2);
        QCOMPARE(items[0].version, QStringLiteral("7"));
        // displayVersion shows the short version string, "1.1.0", while version holds "7".
        QCOMPARE(items[0].displayVersion(), QStringLiteral("1.1.0"));
        QCOMPARE(items[0].releaseNotes,
                 QUrl(QStringLiteral("https://quillmere.example/notes/1.1.0.html")));
        QCOMPARE(items[1].displayVersion(), QStringLiteral("1.0.2"));
        QCOMPARE(items[1].download, QUrl(QStringLiteral("https://quillmere.example/q-1.0.2.zip")));
        // The first item is newest whether 7 is compared with 5 or 1.1.0 with 1.0.2.
        QCOMPARE(newestItem(items)->displayVersion(), QStringLiteral("1.1.0"));
    }

    // Links from the network reach the browser only when they are https links.
    void parseAppcast_links_onlyWebLinksKept_data()
    {
        QTest::addColumn<QString>("link");
        QTest::addColumn<bool>("kept");
        QTest::addRow("https") << QStringLiteral("https://quillmere.example/notes.html") << true;
        QTest::addRow("http") << QStringLiteral("http://quillmere.example/notes.html") << false;
        QTest::addRow("local file") << QStringLiteral("file:///etc/passwd") << false;
        QTest::addRow("other scheme") << QStringLiteral("x-app://run?cmd=1") << false;
        QTest::addRow("relative") << QStringLiteral("notes.html") << false;
    }
    void parseAppcast_links_onlyWebLinksKept()
    {
        QFETCH(QString, link);
        QFETCH(bool, kept);
        // The same link feeds both the notes element and the enclosure url, so one row checks both
        // filters.
        const QByteArray xml = "<rss xmlns:ac=\"urn:test:appcast\"><channel><item>"
                               "<ac:releaseNotesLink>"
                               + link.toUtf8()
                               + "</ac:releaseNotesLink>"
                                 "<enclosure url=\""
                               + link.toUtf8()
                               + "\" ac:version=\"2\"/>"
                                 "</item></channel></rss>";
        const auto items = parseAppcast(xml);
        QCOMPARE(items.size(), 1);
        // A rejected link leaves an empty QUrl, but the item itself is still returned.
        QCOMPARE(items[0].releaseNotes, kept ? QUrl(link) : QUrl());
        QCOMPARE(items[0].download, kept ? QUrl(link) : QUrl());
    }

    void parseAppcast_malformed_throws()
    {
        // Unclosed elements throw rather than yielding a partial item list.
        QVERIFY_THROWS_EXCEPTION(std::runtime_error, parseAppcast("<rss><channel><item>"));
    }

    // A page that answers in place of the feed is an error, not "no newer version".
    void parseAppcast_notAFeed_throws_data()
    {
        QTest::addColumn<QByteArray>("body");
        // Each of these bodies must throw. The HTML page, a self-closed rss, a channel nested
        // under another element, a different root element and an empty body all count as not a
        // feed.
        QTest::addRow("web page") << QByteArray(
            "<!DOCTYPE html>\n<html><head><title>Sign in</title></head>"
            "<body><p>Please sign in to use this network.</p></body></html>");
        QTest::addRow("rss without channel") << QByteArray("<rss version=\"2.0\"/>");
        QTest::addRow("channel not under rss")
            << QByteArray("<rss><div><channel><item><title>x</title></item></channel></div></rss>");
        QTest::addRow("other root") << QByteArray("<feed><channel/></feed>");
        QTest::addRow("empty") << QByteArray();
    }
    void parseAppcast_notAFeed_throws()
    {
        QFETCH(QByteArray, body);
        QVERIFY_THROWS_EXCEPTION(std::runtime_error, parseAppcast(body));
    }

    void parseAppcast_emptyChannel_noItems()
    {
        // Only a real rss/channel with no items gives an empty list, and that means nothing newer
        // rather than an error.
        QVERIFY(parseAppcast("<rss version=\"2.0\"><channel><title>U</title></channel></rss>")
                    .isEmpty());
    }

    // A version is shown and compared: only dotted numbers are one; markup is a feed error.
    void parseAppcast_version_onlyDottedNumbers_data()
    {
        // Each element goes inside one titled item. Accepted rows must give exactly one item, and
        // rejected ones make the whole parse throw.
        QTest::addColumn<QByteArray>("element");
        QTest::addColumn<bool>("accepted");
        QTest::addRow("dotted") << QByteArray(
            "<ac:shortVersionString>1.20.3</ac:shortVersionString>")
                                << true;
        QTest::addRow("one number") << QByteArray("<ac:version>7</ac:version>") << true;
        // The entities decode to '<' and '>', so the parsed text holds markup and is refused.
        QTest::addRow("image markup")
            << QByteArray("<ac:shortVersionString>2.0&lt;img src=\"/usr/share/pixmaps/x.png\"&gt;"
                          "</ac:shortVersionString>")
            << false;
        QTest::addRow("font markup")
            << QByteArray("<ac:version>&lt;font color=red size=7&gt;9&lt;/font&gt;</ac:version>")
            << false;
        QTest::addRow("link markup in attribute")
            << QByteArray("<enclosure url=\"https://q.example/a.zip\" ac:shortVersionString="
                          "\"&lt;a href=&quot;file:///etc/passwd&quot;&gt;3.0&lt;/a&gt;\"/>")
            << false;
        QTest::addRow("suffix") << QByteArray("<ac:version>1.0-beta</ac:version>") << false;
        QTest::addRow("empty segment") << QByteArray("<ac:version>1..2</ac:version>") << false;
        // &#10; decodes to a line feed inside the attribute, which makes the version more than
        // dotted numbers.
        QTest::addRow("line feed after the number")
            << QByteArray("<enclosure url=\"https://q.example/a.zip\" ac:version=\"1.0&#10;\"/>")
            << false;
        QTest::addRow("trailing dot") << QByteArray("<ac:version>1.</ac:version>") << false;
        // Nine-digit parts pass and a twenty-digit part fails. Three parts pass and nine fail.
        QTest::addRow("nine-digit parts")
            << QByteArray("<ac:version>999999999.0.1</ac:version>") << true;
        QTest::addRow("a part too long to compare as a number")
            << QByteArray("<ac:version>1.12345678901234567890</ac:version>") << false;
        QTest::addRow("too many parts")
            << QByteArray("<ac:version>1.2.3.4.5.6.7.8.9</ac:version>") << false;
    }
    void parseAppcast_version_onlyDottedNumbers()
    {
        QFETCH(QByteArray, element);
        QFETCH(bool, accepted);
        const QByteArray xml = "<rss xmlns:ac=\"urn:test:appcast\"><channel><item><title>T</title>"
                               + element + "</item></channel></rss>";
        if (accepted)
            QCOMPARE(parseAppcast(xml).size(), 1);
        else
            QVERIFY_THROWS_EXCEPTION(std::runtime_error, parseAppcast(xml));
    }

    void compareVersions_pairs_orderNumerically_data()
    {
        QTest::addColumn<QString>("a");
        QTest::addColumn<QString>("b");
        QTest::addColumn<int>("expected");
        QTest::addRow("equal") << QStringLiteral("1.0.0") << QStringLiteral("1.0.0") << 0;
        QTest::addRow("missing segment is zero")
            << QStringLiteral("1.0") << QStringLiteral("1.0.0") << 0;
        // Segments compare as numbers, so 10 beats 9 even though "1.10.0" sorts before "1.9.9" as
        // text.
        QTest::addRow("numeric, not text")
            << QStringLiteral("1.10.0") << QStringLiteral("1.9.9") << 1;
        QTest::addRow("older") << QStringLiteral("0.9") << QStringLiteral("1.0.0") << -1;
        // "1.0.0b" beats "1.0.0a", so a non-numeric part still gets an order instead of counting
        // as equal.
        QTest::addRow("text part") << QStringLiteral("1.0.0b") << QStringLiteral("1.0.0a") << 1;
    }
    void compareVersions_pairs_orderNumerically()
    {
        QFETCH(QString, a);
        QFETCH(QString, b);
        QFETCH(int, expected);
        QCOMPARE(compareVersions(a, b), expected);
        // Swapping the arguments must negate the result.
        QCOMPARE(compareVersions(b, a), -expected);
    }
};

QTEST_GUILESS_MAIN(AppcastTest)
#include "appcast_test.moc"
