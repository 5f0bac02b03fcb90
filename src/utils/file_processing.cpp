/*
 * Joins selected files into one text, each under a "// File: name" header, and writes a comment
 * line saying why for each handled file it cannot include, instead of failing the run.
 * processFilesInBackground drops paths with listed folder parts, keeps the first 500, and handles
 * them in batches of 10 until the run passes 30 seconds. handlePath stats each path, asks
 * isTextFile whether its bytes may go in, then reads it through a FileReader, whose detached
 * worker thread lets a hung read be abandoned at the time limit. Tests turn that limit, a pre-read
 * hook and the run clock through globals behind an atomic or mutexes.
 */
#include "utils/file_processing.h"

#include "utils/console.h"
#include "utils/file_processing_detail.h"
#include "utils/pseudo_file_system.h"

#include <QFile>
#include <QStringDecoder>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <exception>
#include <memory>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quillmere {
namespace {

using namespace std::chrono_literals;
using Millis = std::chrono::milliseconds;

// After pre-filtering, paths past the first 500 are dropped with only a console warning; they get
// no entry in the returned text.
constexpr qsizetype fileLimit = 500;
// Files go in groups of 10 with a 10 ms sleep after each group, the last one included, and the run
// time limit is checked only between groups.
constexpr qsizetype batchSize = 10;
constexpr auto batchPause = 10ms;
// Compared in whole seconds: elapsed milliseconds divided by 1000 must exceed 30, so 30999 ms
// still starts a batch and 31000 ms stops the run.
constexpr qint64 runTimeLimitSeconds = 30;
// 5 × 1048576 bytes; a larger file is skipped before reading, and a read that grows past it fails
// with EFBIG.
constexpr qint64 sizeLimit = 5242880;
constexpr Millis defaultReadTimeLimit = 3s;
// Longer text is cut to this many UTF-16 code units and followed by the truncation marker.
constexpr qsizetype textLimit = 102400;
// Bytes examined from a file whose extension is in neither list.
constexpr qsizetype sampleSize = 1024;

constexpr QStringView separator = u"\n// ----------------------------------------\n\n";
constexpr QStringView truncationMarker = u"\n// ... (truncated, file too large) ...\n";
constexpr QStringView readTimeoutMessage = u"Reading file took too long";

// Folders and bundles whose contents never belong in the file contents.
constexpr QStringView problematicPathParts[] = {
    u"/Pods/",         u"/.git/",      u"/build/",   u"/DerivedData/", u"/.gradle/",
    u"/node_modules/", u"xcworkspace", u"xcodeproj", u"xcassets",      u".framework",
};

// Matched as substrings of the project-relative path, case as written, inside isTextFile.
constexpr QStringView systemPathMarkers[] = {
    u"intermediates", u"derived data", u"xcuserstate", u"build/ios",
    u"xcassets",      u"xcuserdata",   u".app/",
};

// Matched as substrings of the lowercased file name, so "sdk" also excludes a name such as
// "mysdk.dart".
constexpr QStringView problemNames[] = {
    u"contents.json",
    u"info.plist",
    u"project.pbxproj",
    u"xcworkspacedata",
    u"runner.xcodeproj",
    u"runner.xcworkspace",
    u".dsym",
    u"xcuserdata",
    u"xcshareddata",
    u"generated.xcconfig",
    u"momd",
    u"sdk",
    u"modulemap",
    u"assets.car",
    u"module.modulemap",
    u"nib",
    u"dylib",
    u"pbobjc.h",
    u"pbobjc.m",
};

// Compared exactly with the lowercased extension and checked before binaryExtensions.
constexpr QStringView textExtensions[] = {
    u".dart", u".txt",        u".md",         u".yaml",      u".yml",     u".json", u".xml",
    u".html", u".css",        u".scss",       u".js",        u".ts",      u".sh",   u".bash",
    u".zsh",  u".properties", u".java",       u".kt",        u".swift",   u".m",    u".h",
    u".c",    u".cpp",        u".cc",         u".hpp",       u".cs",      u".py",   u".rb",
    u".php",  u".pl",         u".pm",         u".lua",       u".go",      u".rs",   u".gradle",
    u".lock", u".log",        u".sql",        u".gitignore", u".env",     u".toml", u".ini",
    u".conf", u".config",     u".properties", u".plist",     u".pbxproj", u".mk",   u".storyboard",
    u".xib",  u".xcscheme",   u".xcconfig",   u".podspec",   u".rst",     u".adoc", u".asciidoc",
    u".tex",  u".csv",
};

constexpr QStringView binaryExtensions[] = {
    u".jpg",  u".jpeg", u".png",    u".gif",   u".bmp", u".tiff", u".webp",  u".heic",  u".heif",
    u".mp3",  u".mp4",  u".wav",    u".aac",   u".ogg", u".flac", u".mov",   u".avi",   u".wmv",
    u".zip",  u".tar",  u".gz",     u".bz2",   u".xz",  u".rar",  u".7z",    u".jar",   u".war",
    u".ear",  u".pdf",  u".doc",    u".docx",  u".ppt", u".pptx", u".xls",   u".xlsx",  u".bin",
    u".exe",  u".dll",  u".so",     u".dylib", u".a",   u".o",    u".obj",   u".class", u".dex",
    u".apk",  u".aab",  u".ipa",    u".ttf",   u".otf", u".woff", u".woff2", u".eot",   u".ico",
    u".icns", u".db",   u".sqlite", u".dat",   u".iso", u".nib",
};

template<std::size_t N>
bool containsAny(QStringView text, const QStringView (&needles)[N])
{
    return std::any_of(std::begin(needles), std::end(needles),
                       [text](QStringView n) { return text.contains(n); });
}

// True only on an exact, case-sensitive match with an entry.
template<std::size_t N>
bool isOneOf(QStringView text, const QStringView (&list)[N])
{
    return std::find(std::begin(list), std::end(list), text) != std::end(list);
}

// Atomic so a test may change it from another thread; each run reads it once at its start.
std::atomic<Millis::rep> readTimeLimitMs{defaultReadTimeLimit.count()};

std::mutex readHookMutex;
// Guarded by readHookMutex; performRead copies it under the lock and calls the copy outside it.
std::function<void(const std::string &)> readHook;

std::mutex clockMutex;
std::function<Millis()> clockOverride;

// Returns a copy taken under the lock, so a run keeps the clock it started with even if a test
// swaps it later; without an override it counts milliseconds of the steady clock.
std::function<Millis()> runClock()
{
    std::lock_guard lock(clockMutex);
    if (clockOverride)
        return clockOverride;
    return [] {
        return std::chrono::duration_cast<Millis>(
            std::chrono::steady_clock::now().time_since_epoch());
    };
}

QString errnoText(int error)
{
    return QString::fromLocal8Bit(std::generic_category().message(error));
}

// With no slash, lastIndexOf gives -1 and the whole path is the name: "a/b.txt" gives "b.txt",
// "b.txt" stays, "a/" gives an empty name.
QString lastSegment(const QString &path)
{
    return path.sliced(path.lastIndexOf(u'/') + 1);
}

} // namespace

// Names and errors go into the file contents as one line each: a line feed or another control
// character in a file name must not start a line of its own (a fake header).
QString escapedControlCharacters(const QString &text)
{
    // C0 controls, DEL with the C1 range (0x7F to 0x9F), and the Unicode line and paragraph
    // separators.
    const auto needsEscape = [](char16_t c) {
        return c < 0x20 || (c >= 0x7f && c <= 0x9f) || c == 0x2028 || c == 0x2029;
    };
    if (std::none_of(text.begin(), text.end(), [&](QChar c) { return needsEscape(c.unicode()); }))
        return text;
    QString out;
    out.reserve(text.size() + 8);
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (!needsEscape(u))
            out += c;
        else if (u == u'\n')
            out += u"\\n";
        else if (u == u'\r')
            out += u"\\r";
        else if (u == u'\t')
            out += u"\\t";
        else if (u < 0x100)
            out += u"\\x" % QStringLiteral("%1").arg(uint(u), 2, 16, QLatin1Char('0')).toUpper();
        else
            out += u"\\u" % QStringLiteral("%1").arg(uint(u), 4, 16, QLatin1Char('0')).toUpper();
    }
    return out;
}

namespace {

// Where the project lives says nothing about what it holds: the path filters see the path
// below the project folder ("/build/x.txt" in /home/u/build/app), or the whole path for a path
// outside it.
QString pathInProject(const QString &path, const QString &projectDir)
{
    QStringView root(projectDir);
    while (root.endsWith(u'/'))
        root.chop(1);
    // Trailing slashes are trimmed first, and the path must go on with '/' right after the root:
    // root "/home/u/app" turns "/home/u/app/build/x" into "/build/x", but leaves "/home/u/apple/x"
    // whole since 'l' follows. An empty root, or a path no longer than the root, is also returned
    // whole.
    if (root.isEmpty() || path.size() <= root.size() || !path.startsWith(root)
        || path.at(root.size()) != u'/')
        return path;
    return path.sliced(root.size());
}

// Only regular files of real file systems are opened: a pipe or a device can block an open or
// a read for good, and a file under /proc holds the process's own state (its environment). What
// counts is the file system the file lives on, not its path: a project on the tmpfs at /dev/shm
// holds ordinary files.
bool isRealFile(const QByteArray &native, const struct stat &st)
{
    return S_ISREG(st.st_mode) && !isOnPseudoFileSystem(st, native.constData());
}

QString number2(double value)
{
    return QString::number(value, 'f', 2);
}

// Paths go to the system as the platform encodes file names; an embedded NUL cannot.
bool nativePath(const QString &path, QByteArray &native)
{
    // Callers treat false as EINVAL, except the first check in isTextFile, which just moves on.
    native = QFile::encodeName(path);
    return !native.contains('\0');
}

// One file read, shared by the caller and the thread that performs it. A read the caller
// gives up on keeps running on its own copy of everything it touches and stops at the next
// chunk (or never starts reading), so nothing is freed under it.
struct ReadJob
{
    // Held by shared_ptr in both FileReader::read and the worker, so whichever lets go last frees
    // it.
    explicit ReadJob(std::string p)
        : path(std::move(p))
    {}

    const std::string path;
    // Set by the caller on timeout and checked by performRead before each chunk.
    std::atomic<bool> abandoned{false};
    // Guards done, error and bytes; finished is signalled once they are set.
    std::mutex mutex;
    std::condition_variable finished;
    bool done = false;
    int error = 0;
    std::string bytes;
};

// Opens, verifies and reads the whole file into a local buffer, then publishes error and bytes
// under the job's mutex for the waiting caller.
void performRead(ReadJob &job)
{
    std::string bytes;
    int error = 0;
    {
        // The hook is copied under its mutex and called without it, so a hook that blocks holds up
        // only this read.
        std::function<void(const std::string &)> hook;
        {
            std::lock_guard lock(readHookMutex);
            hook = readHook;
        }
        if (hook)
            hook(job.path);
    }
    // Non-blocking and without a controlling terminal: should the entry have been replaced by
    // a pipe or a device since it was checked, the open returns at once and the check below
    // refuses it.
    const int fd = ::open(job.path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    struct stat st
    {};
    if (fd < 0) {
        error = errno;
    } else if (::fstat(fd, &st) != 0) {
        error = errno;
        ::close(fd);
    } else if (!S_ISREG(st.st_mode) || isOnPseudoFileSystem(st, fd)) {
        // Rechecked on the open descriptor: a non-regular file or one on a pseudo file system is
        // refused with EINVAL.
        error = EINVAL;
        ::close(fd);
    } else {
        // Reserved only within the limit, so a larger size never allocates up front.
        if (st.st_size > 0 && st.st_size <= sizeLimit)
            bytes.reserve(static_cast<std::size_t>(st.st_size));
        char chunk[64 * 1024];
        while (!job.abandoned.load(std::memory_order_relaxed)) {
            const ssize_t n = ::read(fd, chunk, sizeof chunk);
            if (n < 0) {
                if (errno == EINTR)
                    continue;
                error = errno;
                break;
            }
            if (n == 0)
                break;
            // The size was checked before reading; a file that has grown past the limit since
            // (or a device without a size) must not fill memory.
            if (static_cast<qint64>(bytes.size()) + n > sizeLimit) {
                // E.g. 5200000 bytes held plus a 65536-byte chunk makes 5265536, over 5242880, so
                // the read fails with EFBIG.
                error = EFBIG;
                break;
            }
            bytes.append(chunk, static_cast<std::size_t>(n));
        }
        ::close(fd);
    }
    // If the caller has given up, nobody waits; the job is freed once the worker's serve loop
    // drops it.
    std::lock_guard lock(job.mutex);
    job.error = error;
    job.bytes = std::move(bytes);
    job.done = true;
    job.finished.notify_all();
}

// timedOut is set only for abandoned reads, which also carry the timeout message as error.
struct ReadOutcome
{
    QString text;
    QString error; // empty on success
    bool timedOut = false;
};

// Reads whole files on a thread of its own, so that a read that hangs (a pipe without a
// writer, a stalled network volume) can be given up. One thread serves a whole run, because
// starting a thread per file costs more than the reading; a thread whose read was given up is
// left to finish on its own and a fresh one serves the rest of the run.
class FileReader
{
public:
    FileReader() = default;
    ~FileReader() { retire(); }
    FileReader(const FileReader &) = delete;
    FileReader &operator=(const FileReader &) = delete;

    // Posts the job to the worker, starting one if none is running, waits up to limit, then
    // decodes the bytes as strict UTF-8.
    ReadOutcome read(const QByteArray &native, Millis limit)
    {
        auto job = std::make_shared<ReadJob>(native.toStdString());
        try {
            // Starting a thread can throw std::system_error; the read then fails with its text,
            // and the next call tries again since m_mailbox stays empty.
            if (!m_mailbox) {
                auto mailbox = std::make_shared<Mailbox>();
                // Detached: the thread holds its own shared_ptr to the mailbox, so dropping
                // FileReader's reference never waits for it.
                std::thread(serve, mailbox).detach();
                m_mailbox = std::move(mailbox);
            }
        } catch (const std::system_error &e) {
            return {{}, QString::fromLocal8Bit(e.what())};
        }
        {
            // Each earlier read either collected its job or retired that thread, so the slot is
            // empty when a job is posted here.
            std::lock_guard lock(m_mailbox->mutex);
            m_mailbox->job = job;
        }
        m_mailbox->wake.notify_one();

        std::string bytes;
        {
            std::unique_lock lock(job->mutex);
            // The predicate ignores spurious wake-ups; false means the limit passed with done
            // still unset.
            if (!job->finished.wait_for(lock, limit, [&] { return job->done; })) {
                job->abandoned.store(true, std::memory_order_relaxed);
                // The job lock is released before retire, which takes the mailbox lock; the worker
                // can still publish into the job it shares.
                lock.unlock();
                retire();
                return {{}, readTimeoutMessage.toString(), true};
            }
            // An errno from the worker becomes its system text, e.g. EFBIG for a file that grew
            // past the limit.
            if (job->error != 0)
                return {{}, errnoText(job->error)};
            bytes = std::move(job->bytes);
        }

        // Strict: a malformed sequence fails the read instead of turning into U+FFFD; a leading
        // byte-order mark is text like any other.
        QStringDecoder decoder(QStringConverter::Utf8,
                               QStringConverter::Flag::Stateless
                                   | QStringConverter::Flag::ConvertInitialBom);
        QString text = decoder.decode(QByteArrayView(bytes.data(), qsizetype(bytes.size())));
        if (decoder.hasError())
            return {{}, QStringLiteral("Invalid UTF-8 byte sequence")};
        return {std::move(text), {}};
    }

private:
    // One-slot hand-over between read and serve: job is the pending read, closed tells the thread
    // to end.
    struct Mailbox
    {
        std::mutex mutex;
        std::condition_variable wake;
        std::shared_ptr<ReadJob> job;
        bool closed = false;
    };

    static void serve(std::shared_ptr<Mailbox> mailbox)
    {
        for (;;) {
            std::shared_ptr<ReadJob> job;
            {
                std::unique_lock lock(mailbox->mutex);
                // A posted job is taken even when closed is also set; the thread returns only when
                // closed with the slot empty.
                mailbox->wake.wait(lock, [&] { return mailbox->job || mailbox->closed; });
                if (!mailbox->job)
                    return;
                job = std::move(mailbox->job);
            }
            performRead(*job);
        }
    }

    // Lets the current thread end once it has nothing left to do.
    void retire()
    {
        // After retiring, m_mailbox is null, so the next read starts a fresh thread.
        if (!m_mailbox)
            return;
        {
            std::lock_guard lock(m_mailbox->mutex);
            m_mailbox->closed = true;
        }
        m_mailbox->wake.notify_one();
        m_mailbox.reset();
    }

    std::shared_ptr<Mailbox> m_mailbox;
};

struct Counters
{
    int processed = 0;
    int skipped = 0;
    int errors = 0;
    int timeouts = 0;
};

void appendEntry(QString &out, const QString &name, QStringView body)
{
    // Entry layout: header line, body, a line feed, then the separator.
    out += u"// File: " % name % u"\n" % body % u"\n" % separator;
}

void handlePath(const QString &path, const QString &projectDir, QString &out, Counters &counters,
                FileReader &reader, Millis readLimit)
{
    // Headers get the last path segment with control characters escaped; the console gets the raw
    // path.
    const QString name = escapedControlCharacters(lastSegment(path));
    consoleLine(u"DEBUG: Checking file: " % path);

    QByteArray native;
    // A path with an embedded NUL cannot be passed to the system; it becomes an EINVAL error line
    // without a File header.
    if (!nativePath(path, native)) {
        const QString error = errnoText(EINVAL);
        consoleLine(u"DEBUG: Error processing file " % path % u": " % error);
        out +=
            u"// Error processing file " % name % u": " % escapedControlCharacters(error) % u"\n";
        ++counters.errors;
        return;
    }

    struct stat st
    {};
    const bool found = ::stat(native.constData(), &st) == 0;
    const int statError = found ? 0 : errno;
    // Only ENOENT and ENOTDIR mean "does not exist"; any other stat failure, such as EACCES, is an
    // error line.
    if (!found && statError != ENOENT && statError != ENOTDIR) {
        const QString error = errnoText(statError);
        consoleLine(u"DEBUG: Error processing file " % path % u": " % error);
        out +=
            u"// Error processing file " % name % u": " % escapedControlCharacters(error) % u"\n";
        ++counters.errors;
        return;
    }
    // A directory is reported as a file that does not exist.
    if (!found || S_ISDIR(st.st_mode)) {
        consoleLine(u"DEBUG: File doesn't exist: " % path);
        appendEntry(out, name, u"// (Skipped: File does not exist)");
        ++counters.skipped;
        return;
    }

    if (::stat(native.constData(), &st) == 0) {
        const qint64 size = st.st_size;
        // Sizes log as KB with two decimals (1536 bytes gives "1.50 KB"); above the limit the file
        // is skipped with its MB size, 6291456 bytes giving "6.00 MB".
        consoleLine(u"DEBUG: File size: " % number2(double(size) / 1024.0) % u" KB");
        if (size > sizeLimit) {
            consoleLine(u"DEBUG: Skipping large file (>5MB): " % path);
            const QString megabytes = number2(double(size) / 1048576.0);
            appendEntry(out, name,
                        QString(u"// (Skipped: File too large - " % megabytes % u" MB)"));
            ++counters.skipped;
            return;
        }
    } else {
        consoleLine(u"DEBUG: Error getting file size: " % errnoText(errno));
    }

    consoleLine(u"DEBUG: Checking if text file: " % path);
    const bool text = isTextFile(path, projectDir);
    consoleLine(u"DEBUG: Is text file: "
                % (text ? QStringLiteral("true") : QStringLiteral("false")));
    if (!text) {
        consoleLine(u"DEBUG: Skipping non-text file: " % path);
        appendEntry(out, name, u"// (Skipped: Non-text file)");
        ++counters.skipped;
        return;
    }

    // The header goes in before reading, so a read error lands under it.
    out += u"// File: " % name % u"\n";
    consoleLine(u"DEBUG: Reading text file: " % path);
    const ReadOutcome read = reader.read(native, readLimit);
    // A timeout also carries an error, so it is counted under timeouts and errors both.
    if (read.timedOut) {
        ++counters.timeouts;
        consoleLine(u"DEBUG: Timeout reading file: " % path);
    }
    if (read.error.isEmpty()) {
        if (read.text.size() > textLimit) {
            // Never end in half a character.
            qsizetype cut = textLimit;
            // If code unit 102399 is a high surrogate, the cut moves to 102399 so its pair is not
            // split.
            if (read.text.at(cut - 1).isHighSurrogate())
                --cut;
            out += QStringView(read.text).first(cut) % u"\n" % truncationMarker % u"\n";
        } else {
            out += read.text % u"\n";
        }
        ++counters.processed;
    } else {
        consoleLine(u"DEBUG: Error reading file content: " % read.error);
        out += u"// Error reading file content: " % escapedControlCharacters(read.error) % u"\n";
        ++counters.errors;
    }
    // Every read, successful or not, is closed by the separator.
    out += separator;
}

// Seconds with three-digit milliseconds: 12345 gives "12.345", 5 gives "0.005".
QString elapsedText(qint64 ms)
{
    return QString::number(ms / 1000) % u"."
           % QStringLiteral("%1").arg(ms % 1000, 3, 10, QLatin1Char('0'));
}

} // namespace

namespace detail {

void setFileReadTimeLimit(std::chrono::milliseconds limit)
{
    // Takes effect for runs started after this call, since each run reads the limit once.
    readTimeLimitMs.store(limit.count());
}

std::chrono::milliseconds fileReadTimeLimit()
{
    return Millis(readTimeLimitMs.load());
}

void setFileReadHook(std::function<void(const std::string &)> hook)
{
    std::lock_guard lock(readHookMutex);
    readHook = std::move(hook);
}

// Takes effect for runs started later, since each run copies the clock once at its start.
void setFileProcessingClock(std::function<std::chrono::milliseconds()> now)
{
    std::lock_guard lock(clockMutex);
    clockOverride = std::move(now);
}

} // namespace detail

// Output keeps the order of paths; a failure while handling one file never ends the run.
QString processFilesInBackground(QStringList paths, QString projectDir)
{
    // Clock and read limit are fixed for the whole run.
    const auto now = runClock();
    const Millis readLimit = detail::fileReadTimeLimit();

    QStringList kept;
    kept.reserve(paths.size());
    for (const QString &path : std::as_const(paths)) {
        // Filtered on the project-relative path, so a project inside a folder named build is kept;
        // dropped paths leave only a console line.
        if (containsAny(pathInProject(path, projectDir), problematicPathParts)) {
            consoleLine(u"DEBUG: Pre-filtering problematic path: " % path);
            continue;
        }
        kept.append(path);
    }
    // E.g. 620 kept paths leave the first 500 and report 120 skipped.
    if (kept.size() > fileLimit) {
        const qsizetype dropped = kept.size() - fileLimit;
        kept.resize(fileLimit);
        consoleLine(QStringLiteral(
            "WARNING: Too many files selected. Only processing first 500 files for performance."));
        consoleLine(u"WARNING: " % QString::number(dropped) % u" files were skipped.");
    }

    const Millis start = now();
    Counters counters;
    FileReader reader;
    QString out;
    for (qsizetype first = 0; first < kept.size(); first += batchSize) {
        // Checked before every batch, the first included, where it is zero.
        const qint64 elapsedSeconds = (now() - start).count() / 1000;
        if (elapsedSeconds > runTimeLimitSeconds) {
            consoleLine(u"DEBUG: Processing timeout - taking too long, stopping after "
                        % QString::number(counters.processed + counters.skipped + counters.errors)
                        % u" files");
            out += u"\n// WARNING: Processing took too long and was stopped. Only processed "
                   % QString::number(counters.processed + counters.skipped) % u" files.\n";
            break;
        }
        const qsizetype end = std::min(first + batchSize, kept.size());
        for (qsizetype i = first; i < end; ++i) {
            // An exception from one file, such as std::bad_alloc, becomes an error line for it and
            // the run goes on with the next.
            try {
                handlePath(kept.at(i), projectDir, out, counters, reader, readLimit);
            } catch (const std::exception &e) {
                const QString error = QString::fromLocal8Bit(e.what());
                consoleLine(u"DEBUG: Error processing file " % kept.at(i) % u": " % error);
                out += u"// Error processing file "
                       % escapedControlCharacters(lastSegment(kept.at(i))) % u": "
                       % escapedControlCharacters(error) % u"\n";
                ++counters.errors;
            }
        }
        std::this_thread::sleep_for(batchPause);
    }

    const QString elapsed = elapsedText((now() - start).count());
    consoleLine(u"DEBUG: Background processing complete in " % elapsed % u"s. Processed: "
                % QString::number(counters.processed) % u", Skipped: "
                % QString::number(counters.skipped) % u", Errors: "
                % QString::number(counters.errors) % u", Timeouts: "
                % QString::number(counters.timeouts));
    // The summary goes to the console only; the returned text ends with the last entry or the time
    // warning.
    consoleLine(
        u"// Processing summary: " % QString::number(kept.size()) % u" files selected, "
        % QString::number(counters.processed) % u" processed, " % QString::number(counters.skipped)
        % u" skipped, " % QString::number(counters.errors) % u" errors, "
        % QString::number(counters.timeouts) % u" timeouts\n// Completed in " % elapsed % u"s\n\n");
    return out;
}

// Checks go from cheap to costly: file kind, path markers, names, extension lists, then a byte
// sample.
bool isTextFile(const QString &path, const QString &projectDir)
{
    {
        QByteArray native;
        struct stat st
        {};
        // Only when stat succeeds; a stat failure falls through to the path and name checks.
        if (nativePath(path, native) && ::stat(native.constData(), &st) == 0
            && !isRealFile(native, st)) {
            consoleLine(u"DEBUG: Not a regular file, not opened: " % path);
            return false;
        }
    }
    if (containsAny(pathInProject(path, projectDir), systemPathMarkers)) {
        consoleLine(u"DEBUG: Skipping iOS/macOS system file/directory: " % path);
        return false;
    }
    const QString name = lastSegment(path);
    if (containsAny(name.toLower(), problemNames)) {
        consoleLine(u"DEBUG: Skipping known problematic file: " % path);
        return false;
    }

    const qsizetype dot = name.lastIndexOf(u'.');
    // The extension runs from the last dot, lowercased: "a.tar.GZ" gives ".gz"; a name whose only
    // dot is its first character, such as ".env", has none here, so its content is examined.
    const QString extension = dot > 0 ? name.sliced(dot).toLower() : QString();
    consoleLine(u"DEBUG: Checking extension: " % extension % u" for file: " % path);
    if (isOneOf(extension, textExtensions)) {
        consoleLine(u"DEBUG: Known text extension: " % extension);
        return true;
    }
    if (isOneOf(extension, binaryExtensions)) {
        consoleLine(u"DEBUG: Known binary extension: " % extension);
        return false;
    }
    consoleLine(u"DEBUG: Unknown extension: " % extension % u", examining file content");

    // Logs the errno text and gives false, so every failure counts as not text.
    const auto fail = [&](int error) {
        consoleLine(u"DEBUG: Error checking if file is text: " % errnoText(error));
        return false;
    };
    QByteArray native;
    if (!nativePath(path, native))
        return fail(EINVAL);
    struct stat st
    {};
    if (::stat(native.constData(), &st) != 0)
        return fail(errno);
    if (st.st_size > sizeLimit) {
        consoleLine(u"DEBUG: File too large (> 5MB): " % path % u" (" % QString::number(st.st_size)
                    % u" bytes)");
        return false;
    }

    // Non-blocking: an entry replaced by a pipe since the check above must not hang the run.
    const int fd = ::open(native.constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0)
        return fail(errno);
    // Rechecked on the descriptor in case the entry changed since the stat above.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || isOnPseudoFileSystem(st, fd)) {
        ::close(fd);
        return fail(EINVAL);
    }
    unsigned char sample[sampleSize];
    qsizetype count = 0;
    int readError = 0;
    // Reads until 1024 bytes, end of file or an error; EINTR retries, EAGAIN ends the sample with
    // what was read, and other errors fail.
    while (count < sampleSize) {
        const ssize_t n = ::read(fd, sample + count, std::size_t(sampleSize - count));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            if (errno != EAGAIN && errno != EWOULDBLOCK)
                readError = errno;
            break;
        }
        if (n == 0)
            break;
        count += n;
    }
    ::close(fd);
    if (readError != 0)
        return fail(readError);

    qsizetype zeros = 0;
    qsizetype nonPrintable = 0;
    for (qsizetype i = 0; i < count; ++i) {
        const unsigned char b = sample[i];
        if (b == 0)
            ++zeros;
        // Bytes 9 to 13 (tab through carriage return) count as printable; every byte from 127 up,
        // each byte of a multi-byte UTF-8 character included, counts as non-printable.
        if (b <= 8 || (b >= 14 && b <= 31) || b >= 127)
            ++nonPrintable;
    }
    // Percentages for the console only; an empty sample shows 0.00.
    const auto percent = [count](qsizetype n) {
        return number2(count == 0 ? 0.0 : double(n) * 100.0 / double(count));
    };
    consoleLine(u"DEBUG: File analysis - Null bytes: " % QString::number(zeros) % u" ("
                % percent(zeros) % u"%), Non-printable: " % QString::number(nonPrintable) % u" ("
                % percent(nonPrintable) % u"%)");
    // Integer forms of "more than 5 %" and "more than 20 %" of the bytes read.
    if (zeros * 100 > count * 5 || nonPrintable * 100 > count * 20) {
        // With 1024 bytes, 52 zeros (over 51.2) or 205 non-printable bytes (over 204.8) make it
        // binary; an empty file passes as text.
        consoleLine(QStringLiteral("DEBUG: Detected as binary file based on content"));
        return false;
    }
    consoleLine(QStringLiteral("DEBUG: Detected as text file based on content"));
    return true;
}

} // namespace quillmere
