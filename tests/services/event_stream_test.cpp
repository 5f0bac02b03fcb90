#include "services/ai/event_stream.h"

#include <QtTest>

using namespace Qt::StringLiterals;
using namespace quillmere::ai;

class EventStreamTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void reader_parts_givesLines_data()
    {
        QTest::addColumn<QByteArrayList>("parts");
        QTest::addColumn<QStringList>("lines");
        QTest::addColumn<bool>("fails");

        QTest::addRow("whole lines")
            << QByteArrayList{"a\nb\n"} << QStringList{u"a"_s, u"b"_s} << false;
        QTest::addRow("line waits for its line feed")
            << QByteArrayList{"da", "ta: x", "\n"} << QStringList{u"data: x"_s} << false;
        QTest::addRow("last line without line feed")
            << QByteArrayList{"a\nlast"} << QStringList{u"a"_s, u"last"_s} << false;
        QTest::addRow("empty lines kept as lines")
            << QByteArrayList{"\n\na\n"} << QStringList{QString(), QString(), u"a"_s} << false;
        QTest::addRow("carriage return stays in the line")
            << QByteArrayList{"a\r\nb\r"} << QStringList{u"a\r"_s, u"b\r"_s} << false;
        QTest::addRow("lone carriage return does not cut")
            << QByteArrayList{"a\rb\n"} << QStringList{u"a\rb"_s} << false;
        QTest::addRow("character split across parts")
            << QByteArrayList{"\xe2\x82", "\xac\n"} << QStringList{u"\u20ac"_s} << false;
        QTest::addRow("byte-order mark kept") << QByteArrayList{"\xef\xbb\xbf"
                                                                "a\n"}
                                              << QStringList{u"\uFEFFa"_s} << false;
        QTest::addRow("invalid byte after good lines")
            << QByteArrayList{"ok\nb\xff\n", "more\n"} << QStringList{u"ok"_s} << true;
        QTest::addRow("overlong form") << QByteArrayList{"\xc0\xaf\n"} << QStringList() << true;
        QTest::addRow("surrogate code point")
            << QByteArrayList{"\xed\xa0\x80\n"} << QStringList() << true;
        QTest::addRow("cut sequence at the end")
            << QByteArrayList{"ok\n\xe2\x82"} << QStringList{u"ok"_s} << true;
    }
    void reader_parts_givesLines()
    {
        QFETCH(QByteArrayList, parts);
        QFETCH(QStringList, lines);
        QFETCH(bool, fails);

        EventStreamReader reader;
        QStringList got;
        bool failed = false;
        try {
            for (const QByteArray &part : parts)
                got += reader.feed(part);
            if (auto last = reader.finish())
                got.append(*last);
        } catch (const StreamDecodeError &) {
            failed = true;
        }
        QCOMPARE(got, lines);
        QCOMPARE(failed, fails);
    }

    void reader_malformedPart_failsAtOnce_data()
    {
        QTest::addColumn<QByteArray>("part");
        QTest::addColumn<QStringList>("lines");
        QTest::addColumn<bool>("fails");
        QTest::addRow("malformed complete line")
            << QByteArray("ok\n\xff\n") << QStringList{u"ok"_s} << true;
        QTest::addRow("malformed unfinished line")
            << QByteArray("ok\ndata: \xff") << QStringList{u"ok"_s} << true;
        QTest::addRow("invalid byte before a cut character")
            << QByteArray("data: \xff\xe2\x82") << QStringList() << true;
        QTest::addRow("character cut at the end waits")
            << QByteArray("ok\ndata: \xe2\x82") << QStringList{u"ok"_s} << false;
        QTest::addRow("four-byte character cut after three")
            << QByteArray("data: \xf0\x9f\x98") << QStringList() << false;
        QTest::addRow("ascii rest") << QByteArray("ok\ndata") << QStringList{u"ok"_s} << false;
    }
    void reader_malformedPart_failsAtOnce()
    {
        QFETCH(QByteArray, part);
        QFETCH(QStringList, lines);
        QFETCH(bool, fails);
        EventStreamReader reader;
        QCOMPARE(reader.feed(part), lines);
        bool failed = false;
        try {
            reader.throwIfFailed();
        } catch (const StreamDecodeError &) {
            failed = true;
        }
        QCOMPARE(failed, fails);
    }

    void dataPayload_lines_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<bool>("isData");
        QTest::addColumn<QString>("payload");
        QTest::addRow("data line") << u"data: {\"a\":1}"_s << true << u"{\"a\":1}"_s;
        QTest::addRow("no space") << u"data:{}"_s << false << QString();
        QTest::addRow("two spaces keep one") << u"data:  x"_s << true << u" x"_s;
        QTest::addRow("event line") << u"event: ping"_s << false << QString();
        QTest::addRow("empty") << QString() << false << QString();
        QTest::addRow("capitalised") << u"Data: x"_s << false << QString();
    }
    void dataPayload_lines()
    {
        QFETCH(QString, line);
        QFETCH(bool, isData);
        QFETCH(QString, payload);
        const auto got = dataPayload(line);
        QCOMPARE(got.has_value(), isData);
        if (isData)
            QCOMPARE(*got, payload);
    }
};

QTEST_GUILESS_MAIN(EventStreamTest)
#include "event_stream_test.moc"
