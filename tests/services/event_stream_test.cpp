/*
 * Tests EventStreamReader, withoutKey and dataPayload with table-driven Qt tests, where each
 * *_data slot builds named rows and its partner slot fetches them. For the reader, byte parts are
 * fed in order and the lines are gathered from every feed and from finish. A StreamDecodeError
 * escaping any of those calls, or throwIfFailed, counts as a failure. The rows fix where lines
 * split, how UTF-8 sequences cut across parts are held until complete, how malformed bytes stop
 * further output, and how many bytes one line may reach.
 */
#include "services/ai/event_lines.h"
#include "services/ai/event_stream.h"

#include <QtTest>

using namespace Qt::StringLiterals;
using namespace quillmere::ai;

class EventStreamTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Columns: the parts fed in order, every line expected from feed plus finish, and whether a
    // StreamDecodeError escapes; empty lines come back as null QStrings.
    void reader_parts_givesLines_data()
    {
        QTest::addColumn<QByteArrayList>("parts");
        QTest::addColumn<QStringList>("lines");
        QTest::addColumn<bool>("fails");

        QTest::addRow("whole lines")
            << QByteArrayList{"a\nb\n"} << QStringList{u"a"_s, u"b"_s} << false;
        // The first two parts give no lines, and the three parts join into one line once the line
        // feed arrives.
        QTest::addRow("line waits for its line feed")
            << QByteArrayList{"da", "ta: x", "\n"} << QStringList{u"data: x"_s} << false;
        // Bytes with no line feed after them come back only from finish, as the last line.
        QTest::addRow("last line without line feed")
            << QByteArrayList{"a\nlast"} << QStringList{u"a"_s, u"last"_s} << false;
        QTest::addRow("empty lines kept as lines")
            << QByteArrayList{"\n\na\n"} << QStringList{QString(), QString(), u"a"_s} << false;
        // Only a line feed splits, so input with CRLF endings gives lines that still end in a
        // carriage return.
        QTest::addRow("carriage return stays in the line")
            << QByteArrayList{"a\r\nb\r"} << QStringList{u"a\r"_s, u"b\r"_s} << false;
        QTest::addRow("lone carriage return does not cut")
            << QByteArrayList{"a\rb\n"} << QStringList{u"a\rb"_s} << false;
        // A multi-byte sequence cut between parts is held back and joined with the next part
        // before decoding.
        QTest::addRow("character split across parts")
            << QByteArrayList{"\xe2\x82", "\xac\n"} << QStringList{u"\u20ac"_s} << false;
        QTest::addRow("byte-order mark kept") << QByteArrayList{"\xef\xbb\xbf"
                                                                "a\n"}
                                              << QStringList{u"\uFEFFa"_s} << false;
        // The feed that meets the bad byte still delivers the line before it; the bad line and the
        // whole later part give nothing.
        QTest::addRow("invalid byte after good lines")
            << QByteArrayList{"ok\nb\xff\n", "more\n"} << QStringList{u"ok"_s} << true;
        QTest::addRow("overlong form") << QByteArrayList{"\xc0\xaf\n"} << QStringList() << true;
        QTest::addRow("surrogate code point")
            << QByteArrayList{"\xed\xa0\x80\n"} << QStringList() << true;
        // A sequence still incomplete when input ends fails only at finish; a feed alone just
        // waits, as the failsAtOnce rows show.
        QTest::addRow("cut sequence at the end")
            << QByteArrayList{"ok\n\xe2\x82"} << QStringList{u"ok"_s} << true;
        // A hundred-odd bytes of line come before a sequence spread over three parts, so the
        // held-back bytes must join onto a line that has already grown.
        QTest::addRow("four-byte character over three parts of a long line")
            << QByteArrayList{"data: " + QByteArray(100, 'a'), "\xf0", "\x9f\x98",
                              "\x80"
                              "b\n"}
            << QStringList{u"data: "_s + QString(100, u'a') + u"\U0001F600b"_s} << false;
        // The bad byte sits in the third part of a line with no line feed yet, so bytes must be
        // checked as they arrive and not only at the end of a line.
        QTest::addRow("invalid byte in a later part of an unfinished line")
            << QByteArrayList{"data: aaa", "bbb",
                              "c\xff"
                              "d"}
            << QStringList() << true;
        QTest::addRow("line feed in a later part ends a line begun earlier")
            << QByteArrayList{"one", "two", "three\nfour"}
            << QStringList{u"onetwothree"_s, u"four"_s} << false;
    }

    // Each row gives the byte length of a second line and whether its line feed arrives; at the
    // limit passes and one byte more fails, whether or not the line is finished, so the line feed
    // is not counted.
    void reader_longLine_failsPastLimit_data()
    {
        QTest::addColumn<qsizetype>("length");
        QTest::addColumn<bool>("lineFeed");
        QTest::addColumn<bool>("fails");
        QTest::addRow("unfinished at the limit") << kMaxEventLineBytes << false << false;
        QTest::addRow("unfinished past the limit") << kMaxEventLineBytes + 1 << false << true;
        QTest::addRow("complete at the limit") << kMaxEventLineBytes << true << false;
        QTest::addRow("complete past the limit") << kMaxEventLineBytes + 1 << true << true;
    }
    void reader_longLine_failsPastLimit()
    {
        QFETCH(qsizetype, length);
        QFETCH(bool, lineFeed);
        QFETCH(bool, fails);
        EventStreamReader reader;
        // A complete short line first shows that lines before the long one still come out.
        QStringList lines = reader.feed("first\n");
        // Four 16 KiB pieces go in as separate parts so the line grows across several feeds before
        // the large tail.
        const QByteArray piece(16 * 1024, 'a');
        QByteArray rest(length, 'a');
        if (lineFeed)
            rest += '\n';
        QString error;
        try {
            // Small parts, then the rest of the line in one.
            for (int i = 0; i < 4; ++i)
                lines += reader.feed(piece);
            // rest.mid(65536) skips what the four pieces already supplied, so the pieces plus this
            // tail add up to exactly length bytes, plus the line feed when lineFeed is set.
            lines += reader.feed(rest.mid(4 * piece.size()));
            // Raises a failure that any of the feeds above recorded.
            reader.throwIfFailed();
        } catch (const StreamDecodeError &e) {
            error = QString::fromUtf8(e.what());
        }
        QCOMPARE(lines.value(0), u"first"_s);
        // The long line comes out as a second line only when it is complete and within the limit;
        // otherwise only "first" remains.
        QCOMPARE(lines.size(), lineFeed && !fails ? 2 : 1);
        // The message is compared word for word, limit included.
        QCOMPARE(error, fails ? u"An event line is longer than 1048576 bytes"_s : QString());
    }

    // The key must be masked as plain text, in JSON escapes, percent-encoded as UTF-8 bytes, or in
    // a mix of these inside one occurrence; partial matches, broken escapes and an empty key leave
    // the text as it is.
    void withoutKey_forms_masked_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("masked");
        const QString key = u"sk/Ab+c=é"_s;
        QTest::addRow("plain") << key << u"x sk/Ab+c=é y"_s << u"x [REDACTED] y"_s;
        // Two adjacent occurrences are each replaced, with nothing between the two markers.
        QTest::addRow("twice") << key << u"sk/Ab+c=ésk/Ab+c=é"_s << u"[REDACTED][REDACTED]"_s;
        QTest::addRow("JSON slash") << key << u"\"sk\\/Ab+c=é\""_s << u"\"[REDACTED]\""_s;
        QTest::addRow("JSON unicode escapes, either case")
            << key << u"\\u0073\\u006B/Ab\\u002b\\u0063=\\u00E9"_s << u"[REDACTED]"_s;
        QTest::addRow("percent-encoded, UTF-8 bytes")
            << key << u"?key=sk%2FAb%2bc%3D%C3%A9&x"_s << u"?key=[REDACTED]&x"_s;
        QTest::addRow("forms mixed") << key << u"s\\u006b%2FAb+c\\u003d%c3%a9"_s << u"[REDACTED]"_s;
        QTest::addRow("part of the key kept") << key << u"sk/Ab+c="_s << u"sk/Ab+c="_s;
        // The final escape has only three hex digits, so nothing matches and even the escaped
        // slash before it stays.
        QTest::addRow("broken escape kept")
            << key << u"sk\\/Ab+c=\\u00e"_s << u"sk\\/Ab+c=\\u00e"_s;
        QTest::addRow("empty key changes nothing") << QString() << u"abc"_s << u"abc"_s;
    }
    void withoutKey_forms_masked()
    {
        QFETCH(QString, key);
        QFETCH(QString, text);
        QFETCH(QString, masked);
        QCOMPARE(withoutKey(text, key), masked);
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
            // finish returns the bytes left after the last line feed as a final line, if any, and
            // can throw for a sequence left incomplete.
            if (auto last = reader.finish())
                got.append(*last);
        } catch (const StreamDecodeError &) {
            failed = true;
        }
        QCOMPARE(got, lines);
        QCOMPARE(failed, fails);
    }

    // Each row is a single feed followed by throwIfFailed, so a failure must be recorded by that
    // feed itself and not wait for more input.
    void reader_malformedPart_failsAtOnce_data()
    {
        QTest::addColumn<QByteArray>("part");
        QTest::addColumn<QStringList>("lines");
        QTest::addColumn<bool>("fails");
        QTest::addRow("malformed complete line")
            << QByteArray("ok\n\xff\n") << QStringList{u"ok"_s} << true;
        QTest::addRow("malformed unfinished line")
            << QByteArray("ok\ndata: \xff") << QStringList{u"ok"_s} << true;
        // The bad byte comes before the cut sequence, so the part fails at once and gives no lines
        // even though its end could still be completed.
        QTest::addRow("invalid byte before a cut character")
            << QByteArray("data: \xff\xe2\x82") << QStringList() << true;
        QTest::addRow("character cut at the end waits")
            << QByteArray("ok\ndata: \xe2\x82") << QStringList{u"ok"_s} << false;
        // Three bytes of a four-byte sequence are still a valid start, so no failure is recorded
        // yet.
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
        // feed's own return value must hold the good lines even when the same part also contains
        // the failure.
        QCOMPARE(reader.feed(part), lines);
        bool failed = false;
        try {
            reader.throwIfFailed();
        } catch (const StreamDecodeError &) {
            failed = true;
        }
        QCOMPARE(failed, fails);
    }

    // Only lines starting exactly with lower-case "data: " give a payload: the text after that
    // six-character prefix, so a second space stays in the payload.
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
