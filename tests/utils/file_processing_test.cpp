/*
 * Tests isTextFile and processFilesInBackground on real files made in a temporary folder per row.
 * Fixture records name one entry each, create builds them, and the entry helpers rebuild the exact
 * output blocks the processor is expected to join; console lines are checked through
 * ConsoleCapture, with %1 standing for the temporary folder. FakeClock, ReadTimeLimit and the read
 * hook replace settings in detail for one scope, so each is undone before the next test runs.
 */
#include "utils/file_processing.h"
#include "utils/file_processing_detail.h"

#include "support/console_capture.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <future>
#include <memory>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

using namespace quillmere;
using namespace std::chrono_literals;
using namespace Qt::StringLiterals;

namespace {

// One entry to create below the test folder; content is the bytes of a Bytes file or the target of
// a Link, and size is used only by Sparse.
struct Fixture
{
    enum Kind { Bytes, Sparse, Folder, Fifo, Socket, SelfLink, Link };
    Kind kind = Bytes;
    QString path; // relative to the test folder
    QByteArray content;
    qint64 size = 0;
};
using Fixtures = QList<Fixture>;

Fixture bytes(const QString &path, const QByteArray &content)
{
    return {Fixture::Bytes, path, content, 0};
}
Fixture sparse(const QString &path, qint64 size)
{
    return {Fixture::Sparse, path, {}, size};
}
Fixture link(const QString &path, const QByteArray &target)
{
    return {Fixture::Link, path, target, 0};
}
Fixture special(Fixture::Kind kind, const QString &path)
{
    return {kind, path, {}, 0};
}

// Makes the parent folders, then the entry itself, and returns false on any failure so the calling
// QVERIFY stops the row before the code under test runs.
bool create(const QString &root, const Fixture &f)
{
    const QString path = root + u'/' + f.path;
    if (!QDir().mkpath(QFileInfo(path).path()))
        return false;
    const QByteArray native = QFile::encodeName(path);
    switch (f.kind) {
    case Fixture::Bytes: {
        QFile file(path);
        return file.open(QIODevice::WriteOnly) && file.write(f.content) == f.content.size();
    }
    case Fixture::Sparse: {
        QFile file(path);
        // resize extends the file without writing data, so a file just over 5 MB costs little
        // disk; its bytes read back as zeros, which is why the at-limit row reports 1024 null
        // bytes.
        return file.open(QIODevice::WriteOnly) && file.resize(f.size);
    }
    case Fixture::Folder:
        return QDir().mkpath(path);
    case Fixture::Fifo:
        return ::mkfifo(native.constData(), 0600) == 0;
    case Fixture::Socket: {
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        // sun_path has a fixed length and addr was zeroed, so a path is copied only if it fits
        // with room for the terminating zero; anything longer fails the fixture.
        if (size_t(native.size()) >= sizeof addr.sun_path)
            return false;
        std::memcpy(addr.sun_path, native.constData(), size_t(native.size()));
        // Binding a Unix stream socket leaves a socket file at the path; closing the descriptor
        // does not remove it, so the file stays for the row.
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        const bool bound =
            fd >= 0 && ::bind(fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr) == 0;
        if (fd >= 0)
            ::close(fd);
        return bound;
    }
    case Fixture::Link:
        return ::symlink(f.content.constData(), native.constData()) == 0;
    case Fixture::SelfLink:
        // The link's target is its own file name, relative to its own folder, so resolving it
        // loops and the system reports ELOOP, which the existenceTestFails row expects.
        return ::symlink(QFile::encodeName(QFileInfo(path).fileName()).constData(),
                         native.constData())
               == 0;
    }
    return false;
}

QString platformError(int error)
{
    // Uses the system's message text for an errno value, so expected lines match whatever wording
    // and locale the platform gives.
    return QString::fromLocal8Bit(std::strerror(error));
}

const QString sep = QStringLiteral("\n// ----------------------------------------\n\n");

QString entry(const QString &name, const QString &body)
{
    // The expected block for one read or skipped file: header line, body, a newline, then the
    // separator.
    return u"// File: " + name + u"\n" + body + u"\n" + sep;
}

QString cutEntry(const QString &name, const QString &kept)
{
    return u"// File: " + name + u"\n" + kept + u"\n"
           + u"\n// ... (truncated, file too large) ...\n" + u"\n" + sep;
}

QString readErrorEntry(const QString &name, const QString &error)
{
    return u"// File: " + name + u"\n// Error reading file content: " + error + u"\n" + sep;
}

QStringList rooted(const QStringList &lines, const QString &root)
{
    // Replaces %1 in each expected console line with the temporary folder, which differs between
    // runs.
    QStringList out;
    for (QString line : lines)
        out.append(line.replace(QStringLiteral("%1"), root));
    return out;
}

// Whether `expected` appears in `actual` in the same order (other lines may come between).
bool inOrder(const QStringList &actual, const QStringList &expected)
{
    // Greedy match: at advances each time the next expected line is seen. With actual [a, x, b],
    // expected [a, b] gives true and [b, a] gives false, because no a is seen after the b.
    qsizetype at = 0;
    for (const QString &line : actual)
        if (at < expected.size() && line == expected.at(at))
            ++at;
    return at == expected.size();
}

// Replays the given instants (in ms) for the run clock; the last one repeats.
class FakeClock
{
public:
    explicit FakeClock(QList<qint64> instants)
    {
        // The list and the read index live in one shared pair, so the lambda copy kept by
        // setFileProcessingClock can advance the index across calls.
        auto state = std::make_shared<std::pair<QList<qint64>, qsizetype>>(std::move(instants), 0);
        detail::setFileProcessingClock([state] {
            auto &[values, next] = *state;
            // The index is clamped to the last instant: with {0, 30999, 31000} the third and every
            // later reading return 31000.
            const qint64 v = values.at(std::min(next, values.size() - 1));
            ++next;
            return std::chrono::milliseconds(v);
        });
    }
    // Clearing the clock when the scope ends keeps the fake from reaching later tests.
    ~FakeClock() { detail::setFileProcessingClock({}); }
    FakeClock(const FakeClock &) = delete;
    FakeClock &operator=(const FakeClock &) = delete;
};

class ReadTimeLimit
{
public:
    // Saves the limit in force and restores it on destruction, so a short limit holds only inside
    // the enclosing scope.
    explicit ReadTimeLimit(std::chrono::milliseconds limit)
        : m_previous(detail::fileReadTimeLimit())
    {
        detail::setFileReadTimeLimit(limit);
    }
    ~ReadTimeLimit() { detail::setFileReadTimeLimit(m_previous); }
    ReadTimeLimit(const ReadTimeLimit &) = delete;
    ReadTimeLimit &operator=(const ReadTimeLimit &) = delete;

private:
    std::chrono::milliseconds m_previous;
};

} // namespace

Q_DECLARE_METATYPE(Fixtures)

class FileProcessingTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void isTextFile_data()
    {
        // Each row: the entries to create, the path to test, the expected answer, and one console
        // line that must appear, where %1 is the temporary folder.
        QTest::addColumn<Fixtures>("fixtures");
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("expected");
        QTest::addColumn<QString>("consoleLine");

        const QByteArray text = "plain text\n";
        QTest::addRow("knownTextExtension_true")
            << Fixtures{bytes(u"main.dart"_s, text)} << u"main.dart"_s << true
            << u"DEBUG: Known text extension: .dart"_s;
        // 100 zero bytes would fail a content check, so a true result shows the extension ENV was
        // lowered to .env and decided the answer.
        QTest::addRow("upperCaseExtension_comparedLowerCased")
            << Fixtures{bytes(u"notes.ENV"_s, QByteArray(100, '\0'))} << u"notes.ENV"_s << true
            << u"DEBUG: Checking extension: .env for file: %1/notes.ENV"_s;
        QTest::addRow("knownBinaryExtension_false")
            << Fixtures{bytes(u"photo.png"_s, text)} << u"photo.png"_s << false
            << u"DEBUG: Known binary extension: .png"_s;
        QTest::addRow("doubleExtension_lastOneDecides")
            << Fixtures{bytes(u"a.tar.gz"_s, text)} << u"a.tar.gz"_s << false
            << u"DEBUG: Known binary extension: .gz"_s;
        // A name whose only dot comes first has no extension, so the content decides, and 100 zero
        // bytes make it binary.
        QTest::addRow("dotFile_hasNoExtension")
            << Fixtures{bytes(u".env"_s, QByteArray(100, '\0'))} << u".env"_s << false
            << u"DEBUG: Unknown extension: , examining file content"_s;
        // A trailing dot is taken as the extension "."; it is unknown, so the text content decides
        // true.
        QTest::addRow("trailingDot_isItsExtension")
            << Fixtures{bytes(u"x."_s, text)} << u"x."_s << true
            << u"DEBUG: Unknown extension: ., examining file content"_s;
        // Problem names are found within the file name before the extension is looked at, in
        // another letter case too (Info.plist) and even inside a longer word (unibody.txt).
        QTest::addRow("problemNameInsideName_false")
            << Fixtures{bytes(u"sdk_client.py"_s, text)} << u"sdk_client.py"_s << false
            << u"DEBUG: Skipping known problematic file: %1/sdk_client.py"_s;
        QTest::addRow("problemNameOtherCase_false")
            << Fixtures{bytes(u"Info.plist"_s, text)} << u"Info.plist"_s << false
            << u"DEBUG: Skipping known problematic file: %1/Info.plist"_s;
        QTest::addRow("problemNameInsideWord_false")
            << Fixtures{bytes(u"unibody.txt"_s, text)} << u"unibody.txt"_s << false
            << u"DEBUG: Skipping known problematic file: %1/unibody.txt"_s;
        // A system marker anywhere in the folder path rejects the file even with a .md name.
        QTest::addRow("systemMarkerInFolder_false")
            << Fixtures{bytes(u"ios/xcuserdata/readme.md"_s, text)} << u"ios/xcuserdata/readme.md"_s
            << false
            << u"DEBUG: Skipping iOS/macOS system file/directory: %1/ios/xcuserdata/readme.md"_s;
        // Markers are compared case-sensitively: this capitalised folder name is not one, so the
        // .md extension decides.
        QTest::addRow("systemMarkerOtherCase_notAMarker")
            << Fixtures{bytes(u"Intermediates/readme.md"_s, text)} << u"Intermediates/readme.md"_s
            << true << u"DEBUG: Known text extension: .md"_s;
        QTest::addRow("noExtensionTextContent_true")
            << Fixtures{bytes(u"Makefile"_s, "all:\n\tcc main.c\r\n")} << u"Makefile"_s << true
            << u"DEBUG: Detected as text file based on content"_s;
        // An empty sample yields 0 of 0 and prints 0.00% for both ratios; the file counts as text.
        QTest::addRow("emptyUnknown_true")
            << Fixtures{bytes(u"empty.xyz"_s, {})} << u"empty.xyz"_s << true
            << u"DEBUG: File analysis - Null bytes: 0 (0.00%), Non-printable: 0 (0.00%)"_s;
        // The sample is 1024 bytes: 51 zeros are 4.98%, within the 5% limit for null bytes, while
        // 52 are 5.08% and make the file binary.
        QTest::addRow("zeroBytesAtFivePercent_true")
            << Fixtures{bytes(u"z.xyz"_s, QByteArray(51, '\0') + QByteArray(973, 'a'))}
            << u"z.xyz"_s << true
            << u"DEBUG: File analysis - Null bytes: 51 (4.98%), Non-printable: 51 (4.98%)"_s;
        QTest::addRow("zeroBytesAboveFivePercent_false")
            << Fixtures{bytes(u"z.xyz"_s, QByteArray(52, '\0') + QByteArray(972, 'a'))}
            << u"z.xyz"_s << false << u"DEBUG: Detected as binary file based on content"_s;
        // Non-printable bytes may reach 20%: 204 of 1024 is 19.92% and passes, 205 is 20.02% and
        // fails, whether they are low control bytes or bytes of 0x80 and above.
        QTest::addRow("controlBytesAtTwentyPercent_true")
            << Fixtures{bytes(u"c.xyz"_s, QByteArray(204, '\x01') + QByteArray(820, 'a'))}
            << u"c.xyz"_s << true << u"DEBUG: Detected as text file based on content"_s;
        QTest::addRow("controlBytesAboveTwentyPercent_false")
            << Fixtures{bytes(u"c.xyz"_s, QByteArray(205, '\x1f') + QByteArray(819, 'a'))}
            << u"c.xyz"_s << false << u"DEBUG: Detected as binary file based on content"_s;
        QTest::addRow("highBytesAboveTwentyPercent_false")
            << Fixtures{bytes(u"h.xyz"_s, QByteArray(205, '\x80') + QByteArray(819, 'a'))}
            << u"h.xyz"_s << false << u"DEBUG: Detected as binary file based on content"_s;
        // Tab, line feed, vertical tab, form feed and carriage return count as printable, so 1000
        // of them give a non-printable count of 0.
        QTest::addRow("whitespaceControls_printable")
            << Fixtures{bytes(u"w.xyz"_s, QByteArray("\t\n\v\f\r").repeated(200))} << u"w.xyz"_s
            << true << u"DEBUG: File analysis - Null bytes: 0 (0.00%), Non-printable: 0 (0.00%)"_s;
        // Only the first 1024 bytes are sampled, so 2000 zeros after them do not matter.
        QTest::addRow("bytesAfterSample_ignored")
            << Fixtures{bytes(u"s.xyz"_s, QByteArray(1024, 'a') + QByteArray(2000, '\0'))}
            << u"s.xyz"_s << true << u"DEBUG: Detected as text file based on content"_s;
        // 5242881 is 5 × 1024 × 1024 + 1; an unknown extension above that size is refused before
        // reading, while exactly 5242880 is still sampled and its zeros make it binary.
        QTest::addRow("unknownAboveSizeLimit_false")
            << Fixtures{sparse(u"big.xyz"_s, 5242881)} << u"big.xyz"_s << false
            << u"DEBUG: File too large (> 5MB): %1/big.xyz (5242881 bytes)"_s;
        QTest::addRow("unknownAtSizeLimit_examined")
            << Fixtures{sparse(u"big.xyz"_s, 5242880)} << u"big.xyz"_s << false
            << u"DEBUG: File analysis - Null bytes: 1024 (100.00%), "
               u"Non-printable: 1024 (100.00%)"_s;
        QTest::addRow("missingUnknown_false")
            << Fixtures{} << u"absent.xyz"_s << false
            << u"DEBUG: Error checking if file is text: "_s + platformError(ENOENT);
        // A FIFO is refused before opening it; opening one for reading would wait for a writer.
        QTest::addRow("pipe_notOpened_false")
            << Fixtures{special(Fixture::Fifo, u"pipe"_s)} << u"pipe"_s << false
            << u"DEBUG: Not a regular file, not opened: %1/pipe"_s;
        // The link's .txt name does not win: the entry the link resolves to is checked, and the
        // log names the link path.
        QTest::addRow("linkToPipeWithTextExtension_false")
            << Fixtures{special(Fixture::Fifo, u"pipe"_s), link(u"notes.txt"_s, "pipe")}
            << u"notes.txt"_s << false << u"DEBUG: Not a regular file, not opened: %1/notes.txt"_s;
#ifdef Q_OS_LINUX
        // The link leads into /proc; the expected line shows it is refused before any read, even
        // with a .txt name.
        QTest::addRow("processFile_false")
            << Fixtures{link(u"env.txt"_s, "/proc/self/environ")} << u"env.txt"_s << false
            << u"DEBUG: Not a regular file, not opened: %1/env.txt"_s;
#endif
    }

    void isTextFile()
    {
        QFETCH(Fixtures, fixtures);
        QFETCH(QString, path);
        QFETCH(bool, expected);
        QFETCH(QString, consoleLine);

        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        for (const Fixture &f : fixtures)
            QVERIFY(create(dir.path(), f));

        test::ConsoleCapture console;
        QCOMPARE(quillmere::isTextFile(dir.filePath(path)), expected);
        QVERIFY2(console.contains(consoleLine.replace(u"%1"_s, dir.path())),
                 qPrintable(console.lines().join(u'\n')));
    }

    void processFilesInBackground_data()
    {
        // Each row: entries, paths selected in order, the full expected output, and console lines
        // that must appear in this order; an empty list checks no console output.
        QTest::addColumn<Fixtures>("fixtures");
        QTest::addColumn<QStringList>("selection");
        QTest::addColumn<QString>("expected");
        QTest::addColumn<QStringList>("console");

        const QString badUtf8 = u"Invalid UTF-8 byte sequence"_s;

        QTest::addRow("emptySelection_emptyText")
            << Fixtures{} << QStringList{} << QString() << QStringList{};
        // 6 bytes show as 0.01 KB: 6 / 1024 = 0.0059, rounded to two digits.
        QTest::addRow("textFile_textEntry")
            << Fixtures{bytes(u"a.txt"_s, "hello\n")} << QStringList{u"a.txt"_s}
            << entry(u"a.txt"_s, u"hello\n"_s)
            << QStringList{u"DEBUG: Checking file: %1/a.txt"_s,
                           u"DEBUG: File size: 0.01 KB"_s,
                           u"DEBUG: Checking if text file: %1/a.txt"_s,
                           u"DEBUG: Checking extension: .txt for file: %1/a.txt"_s,
                           u"DEBUG: Known text extension: .txt"_s,
                           u"DEBUG: Is text file: true"_s,
                           u"DEBUG: Reading text file: %1/a.txt"_s};
        // Carriage returns stay in the body; line ends are not normalised.
        QTest::addRow("crlfLineEnds_kept")
            << Fixtures{bytes(u"win.txt"_s, "one\r\ntwo\r\n")} << QStringList{u"win.txt"_s}
            << entry(u"win.txt"_s, u"one\r\ntwo\r\n"_s) << QStringList{};
        QTest::addRow("emptyTxt_emptyBody")
            << Fixtures{bytes(u"empty.txt"_s, {})} << QStringList{u"empty.txt"_s}
            << u"// File: empty.txt\n\n"_s + sep << QStringList{};
        QTest::addRow("byteOrderMark_kept")
            << Fixtures{bytes(u"bom.txt"_s, "\xEF\xBB\xBFx")} << QStringList{u"bom.txt"_s}
            << entry(u"bom.txt"_s, u"\uFEFFx"_s) << QStringList{};
        QTest::addRow("nonAscii_decodedAsUtf8")
            << Fixtures{bytes(u"u.md"_s, "gr\xC3\xBC\xC3\x9F \xF0\x9F\x98\x80")}
            << QStringList{u"u.md"_s} << entry(u"u.md"_s, u"grüß 😀"_s) << QStringList{};
        // Headers show only the file name, so both x.txt files appear, in selection order rather
        // than sorted.
        QTest::addRow("selectionOrder_keptWithSameNames")
            << Fixtures{bytes(u"b/x.txt"_s, "B"), bytes(u"a/x.txt"_s, "A")}
            << QStringList{u"b/x.txt"_s, u"a/x.txt"_s}
            << entry(u"x.txt"_s, u"B"_s) + entry(u"x.txt"_s, u"A"_s) << QStringList{};
        QTest::addRow("missingFile_missingEntry")
            << Fixtures{} << QStringList{u"gone.txt"_s}
            << entry(u"gone.txt"_s, u"// (Skipped: File does not exist)"_s)
            << QStringList{u"DEBUG: File doesn't exist: %1/gone.txt"_s};
        // A folder named like a text file gets the same does-not-exist entry as a missing path.
        QTest::addRow("folder_missingEntry")
            << Fixtures{special(Fixture::Folder, u"folder.txt"_s)} << QStringList{u"folder.txt"_s}
            << entry(u"folder.txt"_s, u"// (Skipped: File does not exist)"_s) << QStringList{};
        QTest::addRow("nonTextFile_nonTextEntry")
            << Fixtures{bytes(u"image.png"_s, "\x89PNG")} << QStringList{u"image.png"_s}
            << entry(u"image.png"_s, u"// (Skipped: Non-text file)"_s)
            << QStringList{u"DEBUG: Is text file: false"_s,
                           u"DEBUG: Skipping non-text file: %1/image.png"_s};
        // The text limit is 102400 characters: a file of exactly that many is whole, one more is
        // cut back to 102400 with the truncation note.
        QTest::addRow("textAtTextLimit_whole")
            << Fixtures{bytes(u"t.txt"_s, QByteArray(102400, 'a'))} << QStringList{u"t.txt"_s}
            << entry(u"t.txt"_s, QString(102400, u'a')) << QStringList{};
        QTest::addRow("textOneOverTextLimit_cut")
            << Fixtures{bytes(u"t.txt"_s, QByteArray(102401, 'a'))} << QStringList{u"t.txt"_s}
            << cutEntry(u"t.txt"_s, QString(102400, u'a')) << QStringList{};
        // The four-byte character becomes two UTF-16 units at indices 102399 and 102400, and the
        // limit keeps indices up to 102399, so the cut would split it; the whole pair is dropped.
        // With one a fewer the pair sits at 102398 and 102399 and is kept.
        QTest::addRow("cutInsideSurrogatePair_cutBeforePair")
            << Fixtures{bytes(u"s.txt"_s, QByteArray(102399, 'a') + "\xF0\x9F\x98\x80" + "b")}
            << QStringList{u"s.txt"_s} << cutEntry(u"s.txt"_s, QString(102399, u'a'))
            << QStringList{};
        QTest::addRow("cutAfterSurrogatePair_pairKept")
            << Fixtures{bytes(u"s.txt"_s, QByteArray(102398, 'a') + "\xF0\x9F\x98\x80" + "b")}
            << QStringList{u"s.txt"_s} << cutEntry(u"s.txt"_s, QString(102398, u'a') + u"😀"_s)
            << QStringList{};
        // A file of exactly 5242880 bytes (5120.00 KB) is still read, and then cut to the text
        // limit.
        QTest::addRow("fileAtSizeLimit_read")
            << Fixtures{bytes(u"limit.txt"_s, QByteArray(5242880, 'a'))}
            << QStringList{u"limit.txt"_s} << cutEntry(u"limit.txt"_s, QString(102400, u'a'))
            << QStringList{u"DEBUG: File size: 5120.00 KB"_s};
        // 5242881 bytes is 5.0000010 MB, printed as 5.00 after rounding to two digits.
        QTest::addRow("fileOneOverSizeLimit_tooLargeEntry")
            << Fixtures{sparse(u"huge.txt"_s, 5242881)} << QStringList{u"huge.txt"_s}
            << entry(u"huge.txt"_s, u"// (Skipped: File too large - 5.00 MB)"_s)
            << QStringList{u"DEBUG: Skipping large file (>5MB): %1/huge.txt"_s};
        // 7340032 + 5243 bytes is 7.0050001 MB, just past the midpoint, so it prints as 7.01.
        QTest::addRow("tooLargeFigure_roundedToTwoDigits")
            << Fixtures{sparse(u"huge.log"_s, 7340032 + 5243)} << QStringList{u"huge.log"_s}
            << entry(u"huge.log"_s, u"// (Skipped: File too large - 7.01 MB)"_s) << QStringList{};
        // Invalid UTF-8 fails the whole file instead of being replaced, for a stray byte, an
        // encoded surrogate, a sequence cut off at the end and an overlong form alike.
        QTest::addRow("strayByte_readError")
            << Fixtures{bytes(u"bad.txt"_s, "ok \xFF ok")} << QStringList{u"bad.txt"_s}
            << readErrorEntry(u"bad.txt"_s, badUtf8)
            << QStringList{u"DEBUG: Error reading file content: "_s + badUtf8};
        QTest::addRow("encodedSurrogate_readError")
            << Fixtures{bytes(u"bad.txt"_s, "a\xED\xA0\x80z")} << QStringList{u"bad.txt"_s}
            << readErrorEntry(u"bad.txt"_s, badUtf8) << QStringList{};
        QTest::addRow("truncatedSequenceAtEnd_readError")
            << Fixtures{bytes(u"bad.txt"_s, "euro \xE2\x82")} << QStringList{u"bad.txt"_s}
            << readErrorEntry(u"bad.txt"_s, badUtf8) << QStringList{};
        QTest::addRow("overlongEncoding_readError")
            << Fixtures{bytes(u"bad.txt"_s, "\xC0\xAF")} << QStringList{u"bad.txt"_s}
            << readErrorEntry(u"bad.txt"_s, badUtf8) << QStringList{};
        const QString nonText = u"// (Skipped: Non-text file)"_s;
#ifdef Q_OS_LINUX
        QTest::addRow("socket_nonTextEntryWithoutOpening")
            << Fixtures{special(Fixture::Socket, u"sock.txt"_s)} << QStringList{u"sock.txt"_s}
            << entry(u"sock.txt"_s, nonText) << QStringList{};
        QTest::addRow("linkToProcessEnvironment_nonTextEntry")
            << Fixtures{link(u"env.txt"_s, "/proc/self/environ")} << QStringList{u"env.txt"_s}
            << entry(u"env.txt"_s, nonText)
            << QStringList{u"DEBUG: Skipping non-text file: %1/env.txt"_s};
#endif
        // A link to a device gets the non-text entry despite its .txt name.
        QTest::addRow("deviceLink_nonTextEntry")
            << Fixtures{link(u"zero.txt"_s, "/dev/zero")} << QStringList{u"zero.txt"_s}
            << entry(u"zero.txt"_s, nonText) << QStringList{};
        // Two FIFOs in a row: the row finishing at all shows neither is opened for reading, since
        // either open would wait for a writer.
        QTest::addRow("pipes_nonTextEntriesWithoutWaiting")
            << Fixtures{special(Fixture::Fifo, u"a.txt"_s), special(Fixture::Fifo, u"b.txt"_s)}
            << QStringList{u"a.txt"_s, u"b.txt"_s}
            << entry(u"a.txt"_s, nonText) + entry(u"b.txt"_s, nonText)
            << QStringList{u"DEBUG: Not a regular file, not opened: %1/a.txt"_s,
                           u"DEBUG: Skipping non-text file: %1/a.txt"_s};
        // A line feed in the name is written as backslash-n, so the header stays a single line and
        // the rest of the name cannot start a line of its own.
        QTest::addRow("lineFeedInName_escapedInHeader")
            << Fixtures{bytes(u"a.txt\nFile: b.txt"_s, "x")} << QStringList{u"a.txt\nFile: b.txt"_s}
            << entry(u"a.txt\\nFile: b.txt"_s, u"x"_s) << QStringList{};
        // The literal is split after \x01 because a following d would be read as part of the hex
        // escape; tab, CR, 0x01 and 0x7F all come out escaped in the header.
        QTest::addRow("controlCharactersInName_escaped")
            << Fixtures{bytes(u"t\tr\rc\x01"
                              u"d\x7F.md"_s,
                              "y")}
            << QStringList{u"t\tr\rc\x01"
                           u"d\x7F.md"_s}
            << entry(u"t\\tr\\rc\\x01d\\x7F.md"_s, u"y"_s) << QStringList{};
        QTest::addRow("lineFeedInMissingName_escaped")
            << Fixtures{} << QStringList{u"gone\n.txt"_s}
            << entry(u"gone\\n.txt"_s, u"// (Skipped: File does not exist)"_s) << QStringList{};
        // The self-link makes the existence check fail with ELOOP: the result is one error line
        // with the bare name and no separator, and next.txt is still handled.
        QTest::addRow("existenceTestFails_processingErrorLineWithoutSeparator")
            << Fixtures{special(Fixture::SelfLink, u"loop.txt"_s), bytes(u"next.txt"_s, "n")}
            << QStringList{u"loop.txt"_s, u"next.txt"_s}
            << u"// Error processing file loop.txt: "_s + platformError(ELOOP) + u"\n"_s
                   + entry(u"next.txt"_s, u"n"_s)
            << QStringList{u"DEBUG: Error processing file %1/loop.txt: "_s + platformError(ELOOP)};
        // A path under a build folder is pre-filtered: it gets no entry at all, only a debug line.
        QTest::addRow("pathUnderBuildFolder_leavesNoTrace")
            << Fixtures{bytes(u"build/app/main.dart"_s, "x")}
            << QStringList{u"build/app/main.dart"_s} << QString()
            << QStringList{u"DEBUG: Pre-filtering problematic path: %1/build/app/main.dart"_s};
        // Pre-filter matches are exact-case: lowercase pods/ passes and gives the only entry,
        // while the node_modules, .xcodeproj, Pods and .framework paths are dropped.
        QTest::addRow("preFilter_exactCaseSubstrings")
            << Fixtures{bytes(u"node_modules/x.js"_s, "x"), bytes(u"App.xcodeproj/y.txt"_s, "y"),
                        bytes(u"pods/z.txt"_s, "z"), bytes(u"Pods/w.txt"_s, "w"),
                        bytes(u"Lib.framework/v.h"_s, "v")}
            << QStringList{u"node_modules/x.js"_s, u"App.xcodeproj/y.txt"_s, u"pods/z.txt"_s,
                           u"Pods/w.txt"_s, u"Lib.framework/v.h"_s}
            << entry(u"z.txt"_s, u"z"_s) << QStringList{};
    }

    // Where a file lies says nothing of what it holds: a text file on the tmpfs under /dev is
    // read like any other; the devices beside it are still refused.
    void processFilesInBackground_regularFileUnderDev_readAsText_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("content");
        QTest::addRow("known text extension") << u"notes.txt"_s << QByteArray("hello\n");
        QTest::addRow("extension in neither list") << u"notes.xyz"_s << QByteArray("plain words");
    }
    void processFilesInBackground_regularFileUnderDev_readAsText()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, content);
        const QFileInfo shm(u"/dev/shm"_s);
        if (!shm.isDir() || !shm.isWritable())
            QSKIP("no writable /dev/shm here");
        // /dev/shm must be a separate mount from /dev (another st_dev), so the file under the /dev
        // path is an ordinary file on its own file system.
        struct stat devStat, shmStat;
        if (::stat("/dev", &devStat) != 0 || ::stat("/dev/shm", &shmStat) != 0
            || devStat.st_dev == shmStat.st_dev)
            QSKIP("/dev/shm is no file system of its own here");
        QTemporaryDir dir(u"/dev/shm/quillmere-XXXXXX"_s);
        QVERIFY(dir.isValid());
        QVERIFY(create(dir.path(), bytes(u"project/"_s + name, content)));
        // The link lies in the same project folder, so both paths share the /dev prefix and only
        // the file type tells them apart.
        QVERIFY(create(dir.path(), link(u"project/zero.txt"_s, "/dev/zero")));
        const QString path = dir.filePath(u"project/"_s + name);
        QVERIFY(quillmere::isTextFile(path));
        QCOMPARE(quillmere::processFilesInBackground({path, dir.filePath(u"project/zero.txt"_s)}),
                 entry(name, QString::fromUtf8(content))
                     + entry(u"zero.txt"_s, u"// (Skipped: Non-text file)"_s));
    }

    void processFilesInBackground()
    {
        QFETCH(Fixtures, fixtures);
        QFETCH(QStringList, selection);
        QFETCH(QString, expected);
        QFETCH(QStringList, console);

        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        for (const Fixture &f : fixtures)
            QVERIFY(create(dir.path(), f));
        QStringList paths;
        for (const QString &p : selection)
            paths.append(dir.filePath(p));

        test::ConsoleCapture capture;
        QCOMPARE(quillmere::processFilesInBackground(paths), expected);
        QVERIFY2(inOrder(capture.lines(), rooted(console, dir.path())),
                 qPrintable(capture.lines().join(u'\n')));
    }

    void processFilesInBackground_moreThan500Files_firstFiveHundredHandled()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        QStringList paths;
        QString expected;
        // arg(i, 3, 10, '0') pads the number to three digits, f001.txt to f501.txt, and each file
        // holds its own number.
        for (int i = 1; i <= 501; ++i) {
            const QString name = u"f%1.txt"_s.arg(i, 3, 10, QLatin1Char('0'));
            QVERIFY(create(dir.path(), bytes(name, QByteArray::number(i))));
            paths.append(dir.filePath(name));
            if (i <= 500)
                expected += entry(name, QString::number(i));
        }

        test::ConsoleCapture console;
        QCOMPARE(quillmere::processFilesInBackground(paths), expected);
        QVERIFY(inOrder(console.lines(), {u"WARNING: Too many files selected. "
                                          u"Only processing first 500 files for performance."_s,
                                          u"WARNING: 1 files were skipped."_s}));
        // f501.txt must not show up in any console line, so the 501st path is never even checked;
        // the summary counts 500 selected and appears exactly once.
        QVERIFY(console.matching(u"/f501.txt"_s).isEmpty());
        QCOMPARE(console.matching(u"// Processing summary: 500 files selected"_s).size(), 1);
    }

    void processFilesInBackground_readNeverFinishes_timeoutReadError()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        QVERIFY(create(dir.path(), bytes(u"stalled.txt"_s, "never seen")));
        QVERIFY(create(dir.path(), bytes(u"after.txt"_s, "after")));
        const QString stalled = dir.filePath(u"stalled.txt"_s);

        // The read of stalled.txt hangs like one on a volume that stopped answering.
        auto release = std::make_shared<std::promise<void>>();
        // The hook holds a copy of the shared future, so the read thread can wait on it; set_value
        // after processing lets that read return.
        std::shared_future<void> released = release->get_future().share();
        detail::setFileReadHook([released](const std::string &path) {
            if (path.ends_with("/stalled.txt"))
                released.wait();
        });

        QString text;
        test::ConsoleCapture console;
        {
            ReadTimeLimit shortLimit(500ms);
            text = quillmere::processFilesInBackground({stalled, dir.filePath(u"after.txt"_s)});
        }
        // Releasing before clearing the hook lets the hanging read finish, so nothing stays
        // blocked after the test.
        release->set_value();
        detail::setFileReadHook({});

        // The timed-out file gets a read-error entry, the next file is read normally, and the
        // console totals count it as both an error and a timeout.
        QCOMPARE(text, readErrorEntry(u"stalled.txt"_s, u"Reading file took too long"_s)
                           + entry(u"after.txt"_s, u"after"_s));
        QVERIFY(inOrder(console.lines(),
                        {u"DEBUG: Timeout reading file: "_s + stalled,
                         u"DEBUG: Error reading file content: Reading file took too long"_s}));
        QVERIFY(!console.matching(u"Errors: 1, Timeouts: 1"_s).isEmpty());
    }

    void processFilesInBackground_projectFolder_filtersSeeOnlyPathBelowIt_data()
    {
        // Each row: entries, the project folder given to the processor, the selection and the
        // expected output. Filters see the path below the project folder when a file lies inside
        // it, otherwise the whole path.
        QTest::addColumn<Fixtures>("fixtures");
        QTest::addColumn<QString>("project");
        QTest::addColumn<QStringList>("selection");
        QTest::addColumn<QString>("expected");

        // With build/app as project, src/a.c has no build folder below it and is read, while
        // build/x.txt inside the project is filtered.
        QTest::addRow("projectBelowBuildFolder_filesKept")
            << Fixtures{bytes(u"build/app/src/a.c"_s, "a"), bytes(u"build/app/build/x.txt"_s, "x")}
            << u"build/app"_s << QStringList{u"build/app/src/a.c"_s, u"build/app/build/x.txt"_s}
            << entry(u"a.c"_s, u"a"_s);
        QTest::addRow("projectFolderWithTrailingSlash")
            << Fixtures{bytes(u"build/app/a.c"_s, "a")} << u"build/app/"_s
            << QStringList{u"build/app/a.c"_s} << entry(u"a.c"_s, u"a"_s);
        QTest::addRow("projectBelowIntermediates_textRead")
            << Fixtures{bytes(u"intermediates/app/a.md"_s, "m")} << u"intermediates/app"_s
            << QStringList{u"intermediates/app/a.md"_s} << entry(u"a.md"_s, u"m"_s);
        // xcuserdata below the project is not pre-filtered; the file reaches isTextFile, whose
        // marker check gives the non-text entry.
        QTest::addRow("markerInsideProject_nonText")
            << Fixtures{bytes(u"app/xcuserdata/r.md"_s, "r")} << u"app"_s
            << QStringList{u"app/xcuserdata/r.md"_s}
            << entry(u"r.md"_s, u"// (Skipped: Non-text file)"_s);
        // p is not a parent of build/q.txt, so the whole path is matched and the build folder
        // removes it.
        QTest::addRow("pathOutsideProject_wholePathMatched")
            << Fixtures{bytes(u"build/q.txt"_s, "q")} << u"p"_s << QStringList{u"build/q.txt"_s}
            << QString();
        // build/app is only a string prefix of build/app2, not its folder, so the whole path is
        // matched and filtered.
        QTest::addRow("siblingWithProjectNameAsPrefix_wholePathMatched")
            << Fixtures{bytes(u"build/app2/q.txt"_s, "q")} << u"build/app"_s
            << QStringList{u"build/app2/q.txt"_s} << QString();
    }

    void processFilesInBackground_projectFolder_filtersSeeOnlyPathBelowIt()
    {
        QFETCH(Fixtures, fixtures);
        QFETCH(QString, project);
        QFETCH(QStringList, selection);
        QFETCH(QString, expected);

        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        for (const Fixture &f : fixtures)
            QVERIFY(create(dir.path(), f));
        QStringList paths;
        for (const QString &p : selection)
            paths.append(dir.filePath(p));
        test::ConsoleCapture console;
        QCOMPARE(quillmere::processFilesInBackground(paths, dir.filePath(project)), expected);
    }

    void processFilesInBackground_runTimeLimitPassed_stopsBeforeNextBatch()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        QStringList paths;
        QString expected;
        for (int i = 1; i <= 8; ++i) {
            const QString name = u"ok%1.txt"_s.arg(i);
            QVERIFY(create(dir.path(), bytes(name, "ok")));
            paths.append(dir.filePath(name));
            expected += entry(name, u"ok"_s);
        }
        // Paths 9 and 10 are a missing file (skipped) and invalid UTF-8 (an error), so the stop
        // message counts 10 files, while the warning's 9 is 8 processed plus 1 skipped.
        QVERIFY(create(dir.path(), bytes(u"bad.txt"_s, "\xFF")));
        paths << dir.filePath(u"gone.txt"_s) << dir.filePath(u"bad.txt"_s);
        expected += entry(u"gone.txt"_s, u"// (Skipped: File does not exist)"_s)
                    + readErrorEntry(u"bad.txt"_s, u"Invalid UTF-8 byte sequence"_s);
        // The 15 later files are never created; they only make the selection 25 long.
        for (int i = 1; i <= 15; ++i)
            paths.append(dir.filePath(u"later%1.txt"_s.arg(i)));
        // The warning counts processed and skipped files, not errors.
        expected += u"\n// WARNING: Processing took too long and was stopped. "
                    u"Only processed 9 files.\n"_s;

        // Start, first batch at 30.999 s (30 whole seconds: goes on), second batch at 31 s.
        FakeClock clock({0, 30999, 31000});
        test::ConsoleCapture console;
        // Elapsed time is last reading minus start: 31000 − 0 gives 31.000s; the summary's 25
        // selected counts every path, including the 15 never reached.
        QCOMPARE(quillmere::processFilesInBackground(paths), expected);
        QVERIFY(
            inOrder(console.lines(),
                    {u"DEBUG: Processing timeout - taking too long, stopping after 10 files"_s,
                     u"DEBUG: Background processing complete in 31.000s. "
                     u"Processed: 8, Skipped: 1, Errors: 1, Timeouts: 0"_s,
                     u"// Processing summary: 25 files selected, 8 processed, 1 skipped, 1 errors, "
                     u"0 timeouts\n// Completed in 31.000s\n\n"_s}));
    }

    void processFilesInBackground_finished_summaryOnConsoleOnly()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        QVERIFY(create(dir.path(), bytes(u"a.txt"_s, "a")));
        QVERIFY(create(dir.path(), bytes(u"bad.txt"_s, "\xC3")));
        QVERIFY(create(dir.path(), bytes(u"build/skip.txt"_s, "s")));
        // build/skip.txt is pre-filtered and left out of the count: four paths give 3 files
        // selected.
        const QStringList paths{dir.filePath(u"a.txt"_s), dir.filePath(u"build/skip.txt"_s),
                                dir.filePath(u"gone.txt"_s), dir.filePath(u"bad.txt"_s)};

        // Start at 1000 and end at 3050 give 2050 ms, printed as 2.050s.
        FakeClock clock({1000, 1000, 3050});
        test::ConsoleCapture console;
        const QString text = quillmere::processFilesInBackground(paths);

        QCOMPARE(text, entry(u"a.txt"_s, u"a"_s)
                           + entry(u"gone.txt"_s, u"// (Skipped: File does not exist)"_s)
                           + readErrorEntry(u"bad.txt"_s, u"Invalid UTF-8 byte sequence"_s));
        const QStringList lines = console.lines();
        QVERIFY(lines.size() >= 2);
        // The summary goes only to the console, as its last line, right after the completion line;
        // the returned text holds just the three entries.
        QCOMPARE(lines.at(lines.size() - 2), u"DEBUG: Background processing complete in 2.050s. "
                                             u"Processed: 1, Skipped: 1, Errors: 1, Timeouts: 0"_s);
        QCOMPARE(lines.last(),
                 u"// Processing summary: 3 files selected, 1 processed, 1 skipped, 1 errors, "
                 u"0 timeouts\n// Completed in 2.050s\n\n"_s);
    }
};

QTEST_GUILESS_MAIN(FileProcessingTest)
#include "file_processing_test.moc"
