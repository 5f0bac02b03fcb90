// A code block streamed into the whole window as models send it: a provider in a child process
// on loopback sends a 40 KB ```dart block in chunks of 64 characters every 30 ms, and the
// application, built as at a real start, shows it in a window at 1280 x 800. Prints the
// process's CPU time per second of stream, the CPU time in the 3 s after the last chunk, and
// when the window settled. With an accessibility bus on the session bus, a second child
// listens to every accessibility event on it, as a screen reader does. Run from a release
// build, under Xvfb, with accessibility on:
//   QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 dbus-run-session -- xvfb-run -a -s "-screen 0
//   1920x1080x24" build-rel/bench/workspace_code_stream
// Options: KB (size of the block, 40), WIDTHxHEIGHT (1280x800), "analysis" (the fullscreen
// analysis layout).

#include "models/ai_model.h"
#include "my_app.h"
#include "providers/file_system_provider.h"
#include "providers/workspace_content_provider.h"
#include "screens/workspace.h"

#include "dart_sample.h"
#include "loopback_chat.h"
#include "shot_support.h"

#include <QAccessible>
#include <QApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QFile>
#include <QPaintEvent>
#include <QTemporaryDir>
#include <QTimer>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <cstdio>
#include <ctime>
#include <functional>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

using namespace quillmere;
using namespace quillmere::shots;

namespace {

constexpr int kChunk = 64;
constexpr int kPauseMs = 30;

double monotonic()
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) / 1e9;
}

double cpuSeconds()
{
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) / 1e9;
}

bool writeAll(int fd, const QByteArray &data)
{
    qsizetype done = 0;
    while (done < data.size()) {
        const ssize_t n = ::write(fd, data.constData() + done, size_t(data.size() - done));
        if (n <= 0)
            return false;
        done += n;
    }
    return true;
}

/// The child that plays the provider: answers one request on `listener` with `answer` in
/// chunks, one every kPauseMs, then writes when it sent the first and the last to `report`.
[[noreturn]] void serve(int listener, const QString &answer, int report)
{
    const int s = ::accept(listener, nullptr, nullptr);
    QByteArray request;
    char buffer[65536];
    qsizetype needed = -1;
    while (s >= 0 && (needed < 0 || request.size() < needed)) {
        const ssize_t n = ::read(s, buffer, sizeof buffer);
        if (n <= 0)
            _exit(1);
        request.append(buffer, n);
        const qsizetype end = request.indexOf("\r\n\r\n");
        if (needed < 0 && end >= 0) {
            qsizetype length = 0;
            for (const QByteArray &line : request.left(end).split('\n')) {
                if (line.toLower().startsWith("content-length:"))
                    length = line.mid(15).trimmed().toLongLong();
            }
            needed = end + 4 + length;
        }
    }
    writeAll(s, "HTTP/1.1 200 OK\r\nContent-Type: text/event-stream\r\nConnection: close\r\n\r\n");
    double first = 0, last = 0;
    timespec next{};
    clock_gettime(CLOCK_MONOTONIC, &next);
    for (qsizetype at = 0; at < answer.size(); at += kChunk) {
        if (!writeAll(s, bench::chatChunk(answer.mid(at, kChunk).toUtf8())))
            _exit(1);
        last = monotonic();
        if (at == 0)
            first = last;
        next.tv_nsec += kPauseMs * 1000000L;
        if (next.tv_nsec >= 1000000000L) {
            next.tv_nsec -= 1000000000L;
            ++next.tv_sec;
        }
        clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &next, nullptr);
    }
    writeAll(s, "data: [DONE]\n\n");
    ::close(s);
    writeAll(report, QByteArray::number(first, 'f', 6) + ' ' + QByteArray::number(last, 'f', 6));
    _exit(0);
}

/// The child that listens as a screen reader does: it registers for every object, window and
/// focus event of the accessibility bus and takes them in. Writes "1" to `ready` once
/// listening, "0" when there is no accessibility bus.
[[noreturn]] void listenAsScreenReader(int argc, char **argv, int ready)
{
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    QCoreApplication app(argc, argv);
    const QDBusMessage reply = QDBusConnection::sessionBus().call(QDBusMessage::createMethodCall(
        QStringLiteral("org.a11y.Bus"), QStringLiteral("/org/a11y/bus"),
        QStringLiteral("org.a11y.Bus"), QStringLiteral("GetAddress")));
    const QString address = reply.arguments().value(0).toString();
    if (reply.type() != QDBusMessage::ReplyMessage || address.isEmpty()) {
        writeAll(ready, "0");
        _exit(0);
    }
    QDBusConnection bus = QDBusConnection::connectToBus(address, QStringLiteral("a11y"));
    for (const char *event : {"object:", "window:", "focus:"}) {
        QDBusMessage m = QDBusMessage::createMethodCall(
            QStringLiteral("org.a11y.atspi.Registry"), QStringLiteral("/org/a11y/atspi/registry"),
            QStringLiteral("org.a11y.atspi.Registry"), QStringLiteral("RegisterEvent"));
        m << QString::fromLatin1(event);
        bus.call(m);
    }
    for (const char *kind : {"Object", "Window", "Focus"}) {
        QDBusMessage m = QDBusMessage::createMethodCall(
            QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
            QStringLiteral("org.freedesktop.DBus"), QStringLiteral("AddMatch"));
        m << QStringLiteral("type='signal',interface='org.a11y.atspi.Event.%1'")
                 .arg(QString::fromLatin1(kind));
        bus.call(m);
    }
    writeAll(ready, "1");
    app.exec();
    _exit(0);
}

/// Runs the event loop, idle between events as the application's own loop is, until `done`.
void runUntil(const std::function<bool()> &done)
{
    QEventLoop loop;
    QTimer check;
    QObject::connect(&check, &QTimer::timeout, &loop, [&] {
        if (done())
            loop.quit();
    });
    check.start(20);
    if (!done())
        loop.exec();
}

/// Counts what the window paints and announces: paint events, painted pixels by widget class,
/// and accessibility events by type.
class WorkCounter : public QObject
{
public:
    static WorkCounter *instance;
    WorkCounter()
    {
        instance = this;
        previous = QAccessible::installUpdateHandler([](QAccessibleEvent *event) {
            if (instance && instance->counting) {
                ++instance->announced;
                ++instance->announcedByType[int(event->type())];
            }
            if (instance && instance->previous)
                instance->previous(event);
        });
        qApp->installEventFilter(this);
    }
    ~WorkCounter() override
    {
        QAccessible::installUpdateHandler(previous);
        instance = nullptr;
    }
    bool counting = false;
    long long paints = 0;
    long long pixels = 0;
    long long announced = 0;
    std::map<QByteArray, long long> pixelsByClass;
    std::map<QByteArray, long long> paintsByClass;
    std::map<int, long long> announcedByType;
    QAccessible::UpdateHandler previous = nullptr;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (counting && event->type() == QEvent::Paint && watched->isWidgetType()) {
            long long area = 0;
            for (const QRect &r : static_cast<QPaintEvent *>(event)->region())
                area += (long long)r.width() * r.height();
            ++paints;
            pixels += area;
            pixelsByClass[watched->metaObject()->className()] += area;
            ++paintsByClass[watched->metaObject()->className()];
        }
        return false;
    }
};
WorkCounter *WorkCounter::instance = nullptr;

struct Sample
{
    double at;
    double cpu;
};

/// Process CPU time between two moments, from samples taken every few milliseconds.
double cpuBetween(const std::vector<Sample> &samples, double from, double to)
{
    const auto at = [&](double t) {
        for (size_t i = 1; i < samples.size(); ++i) {
            if (samples[i].at >= t) {
                const Sample &a = samples[i - 1], &b = samples[i];
                const double f = b.at > a.at ? (t - a.at) / (b.at - a.at) : 1.0;
                return a.cpu + std::clamp(f, 0.0, 1.0) * (b.cpu - a.cpu);
            }
        }
        return samples.back().cpu;
    };
    return at(to) - at(from);
}

} // namespace

int main(int argc, char **argv)
{
    int kb = 40;
    QSize size(1280, 800);
    bool fullscreen = false;
    for (int i = 1; i < argc; ++i) {
        const QByteArray arg(argv[i]);
        if (arg == "analysis")
            fullscreen = true;
        else if (arg.contains('x'))
            size = QSize(arg.split('x')[0].toInt(), arg.split('x')[1].toInt());
        else
            kb = arg.toInt();
    }
    if (kb <= 0 || size.isEmpty()) {
        std::fputs("usage: workspace_code_stream [KB] [WIDTHxHEIGHT] [analysis]\n", stderr);
        return 2;
    }
    const QString answer = QStringLiteral("Here is the whole widget:\n\n```dart\n")
                           + bench::dartCode(kb * 1024) + QStringLiteral("```\n");

    // The children are made before the application starts any thread.
    const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (::bind(listener, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0
        || ::listen(listener, 1) != 0
        || ::getsockname(listener, reinterpret_cast<sockaddr *>(&address), &length) != 0)
        return 1;
    int report[2];
    if (::pipe(report) != 0)
        return 1;
    if (::fork() == 0) {
        ::close(report[0]);
        serve(listener, answer, report[1]);
    }
    ::close(report[1]);
    ::close(listener);
    bool screenReader = false;
    if (qEnvironmentVariableIsSet("DBUS_SESSION_BUS_ADDRESS")) {
        int ready[2];
        if (::pipe(ready) != 0)
            return 1;
        if (::fork() == 0) {
            ::close(ready[0]);
            listenAsScreenReader(argc, argv, ready[1]);
        }
        ::close(ready[1]);
        char c = '0';
        screenReader = ::read(ready[0], &c, 1) == 1 && c == '1';
        ::close(ready[0]);
    }

    QTemporaryDir home;
    useTemporaryHome(home);
    QApplication app(argc, argv);
    qputenv("QUILLMERE_OPENAI_BASE_URL",
            QStringLiteral("http://127.0.0.1:%1").arg(ntohs(address.sin_port)).toUtf8());
    registerTemporaryPlatform(home);
    state::Container container(windowOverrides(ThemeMode::dark, makeBuiltInModels()));
    MyApp root(container);
    root.resize(size);
    root.show();
    runUntil([t = monotonic() + 0.5] { return monotonic() >= t; });

    const QString project = home.filePath(QStringLiteral("project"));
    QDir().mkpath(project);
    {
        QFile f(project + QStringLiteral("/main.dart"));
        if (!f.open(QIODevice::WriteOnly))
            return 1;
        f.write("void main() {}\n");
    }
    container.notifier(projectDirectoryProvider).setState(project);
    container.notifier(selectedFilesProvider).toggleFile(project + QStringLiteral("/main.dart"));
    auto *ws = root.findChild<ContentPreview *>();
    runUntil([&] { return container.read(generatedContentProvider).has_value(); });
    if (fullscreen)
        ws->_toggleAiAnalysisExpansion();
    runUntil([t = monotonic() + 0.5] { return monotonic() >= t; });

    std::vector<Sample> samples;
    std::mutex lock;
    std::atomic<bool> sampling{true};
    std::thread sampler([&] {
        while (sampling) {
            {
                const std::lock_guard guard(lock);
                samples.push_back({monotonic(), cpuSeconds()});
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    });

    WorkCounter counter;
    counter.counting = true;
    ws->startAnalyze();
    runUntil([&] {
        return !container.read(isGeneratingProvider)
               && !container.read(aiAnalysisContentProvider).value_or(QString()).isEmpty();
    });
    char text[128] = {};
    const ssize_t got = ::read(report[0], text, sizeof text - 1);
    const QList<QByteArray> times = QByteArray(text, std::max<ssize_t>(got, 0)).split(' ');
    if (times.size() != 2)
        return 1;
    const double first = times[0].toDouble(), last = times[1].toDouble();
    // Runs on for 5 s after the last chunk, as an idle window would.
    runUntil([&] { return monotonic() >= last + 5; });
    sampling = false;
    sampler.join();
    counter.counting = false;

    const double streamCpu = cpuBetween(samples, first, last);
    const double after = cpuBetween(samples, last, last + 3);
    // Settled: from here on no 250 ms holds more than 5 % of CPU.
    double settled = last;
    for (double t = last; t + 0.25 <= last + 5; t += 0.05) {
        if (cpuBetween(samples, t, t + 0.25) > 0.05 * 0.25)
            settled = t + 0.25;
    }
    const bool equal = container.read(aiAnalysisContentProvider).value_or(QString()) == answer;
    std::printf("%d KB code block in %lld chunks of %d every %d ms at %dx%d%s, accessibility "
                "%s, %s\n",
                kb, static_cast<long long>((answer.size() + kChunk - 1) / kChunk), kChunk, kPauseMs,
                size.width(), size.height(), fullscreen ? " (analysis fullscreen)" : "",
                qEnvironmentVariableIntValue("QT_LINUX_ACCESSIBILITY_ALWAYS_ON") ? "on" : "off",
                screenReader ? "a screen reader listening" : "no screen reader");
    std::printf("stream %.1f s: CPU %.2f s, %.0f %% of one core; 3 s after the last chunk: CPU "
                "%.2f s; settled %.2f s after the last chunk; final text %s\n",
                last - first, streamCpu, 100 * streamCpu / std::max(last - first, 1e-6), after,
                settled - last, equal ? "equal" : "DIFFERENT");
    const double chunks = double((answer.size() + kChunk - 1) / kChunk);
    std::printf("per chunk: %.1f paint events, %.0f pixels painted, %.1f accessibility events\n",
                double(counter.paints) / chunks, double(counter.pixels) / chunks,
                double(counter.announced) / chunks);
    if (qEnvironmentVariableIsSet("QUILLMERE_BENCH_DETAIL")) {
        for (const auto &[name, area] : counter.pixelsByClass)
            std::printf("  %s: %.2f paints, %.0f pixels per chunk\n", name.constData(),
                        double(counter.paintsByClass[name]) / chunks, double(area) / chunks);
        for (const auto &[type, count] : counter.announcedByType)
            std::printf("  accessibility event 0x%x: %.2f per chunk\n", type,
                        double(count) / chunks);
    }
    return 0;
}
