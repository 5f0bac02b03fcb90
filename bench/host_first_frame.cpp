// Time from process start to the first painted frame, offscreen, each run with a fresh data
// folder: the real host start-up (first frame of the application root) beside a bare Qt window.
//
//   host_first_frame [runs]          runs both kinds, prints median and minimum in ms
//   host_first_frame --child app|bare   one start; prints the monotonic time of the first paint

#include "app_delegate.h"
#include "main_window.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <QWidget>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <unistd.h>
#include <vector>

namespace {

qint64 monotonicNs()
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return qint64(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

/// Reports the first paint of a widget named `target` (any widget when empty) and ends at once.
class FirstPaint : public QObject
{
public:
    explicit FirstPaint(QString target)
        : m_target(std::move(target))
    {}

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint && watched->isWidgetType()
            && (m_target.isEmpty() || watched->objectName() == m_target)) {
            std::printf("FIRST_FRAME %lld\n", static_cast<long long>(monotonicNs()));
            std::fflush(stdout);
            _exit(0);
        }
        return false;
    }

private:
    QString m_target;
};

int child(int argc, char **argv, bool app)
{
    QApplication application(argc, argv);
    FirstPaint probe(app ? QStringLiteral("GradientBackground") : QString());
    application.installEventFilter(&probe);
    if (!app) {
        QWidget window;
        window.resize(1280, 800);
        window.show();
        return QApplication::exec();
    }
    quillmere::host::AppDelegate delegate(application);
    quillmere::host::MainWindow window;
    window.awakeFromNib();
    return QApplication::exec();
}

double runOnce(const QString &self, const QString &kind)
{
    QTemporaryDir home;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("HOME"), home.path());
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));
    env.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral("data")));
    env.insert(QStringLiteral("QUILLMERE_UPDATE_FEED_URL"),
               QStringLiteral("http://127.0.0.1:9/appcast.xml"));
    QProcess process;
    process.setProcessEnvironment(env);
    process.setProcessChannelMode(QProcess::SeparateChannels);
    const qint64 start = monotonicNs();
    process.start(self, {QStringLiteral("--child"), kind});
    process.waitForFinished(30000);
    const QByteArray out = process.readAllStandardOutput();
    const auto at = out.indexOf("FIRST_FRAME ");
    if (at < 0)
        return -1;
    const qint64 painted = out.mid(at + 12).trimmed().toLongLong();
    return (painted - start) / 1e6;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc >= 3 && qstrcmp(argv[1], "--child") == 0)
        return child(argc, argv, qstrcmp(argv[2], "app") == 0);

    QCoreApplication core(argc, argv);
    const int runs = argc > 1 ? std::max(1, atoi(argv[1])) : 15;
    const QString self = QCoreApplication::applicationFilePath();
    std::vector<double> app, bare;
    runOnce(self, QStringLiteral("bare")); // warm the file cache
    runOnce(self, QStringLiteral("app"));
    for (int i = 0; i < runs; ++i) {
        bare.push_back(runOnce(self, QStringLiteral("bare")));
        app.push_back(runOnce(self, QStringLiteral("app")));
    }
    const auto report = [](const char *name, std::vector<double> v) {
        std::sort(v.begin(), v.end());
        std::printf("%-10s median %7.1f ms   min %7.1f ms   max %7.1f ms\n", name, v[v.size() / 2],
                    v.front(), v.back());
        return v[v.size() / 2];
    };
    const double b = report("bare Qt", bare);
    const double a = report("Quillmere", app);
    std::printf("ratio      %.2f (target: under 300 ms and under 2x the bare window)\n", a / b);
    return 0;
}
