/*
 * Checks an appcast feed for a newer version than the installed one, either on a timer or on
 * request, and shows the result in message boxes. schedule() arms a single-shot timer from the
 * last-check time kept in updater.ini. checkForUpdates() runs at most one check at a time:
 * fetchFeed() downloads the feed within a deadline and a size cap and turns it into an Outcome,
 * and present() shows that Outcome. A call made while a check runs waits for that check's
 * checkFinished signal. Errors and "up to date" are shown only for a foreground check; a newer
 * version is shown either way.
 */
#include "plugins/appcast_updater.h"

#include "platform/appcast.h"
#include "platform/browser_launcher.h"
#include "platform/registry.h"
#include "utils/task_errors.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QNetworkReply>
#include <QPushButton>
#include <QStandardPaths>

#include <QCoroNetworkReply>
#include <QCoroSignal>

#include <memory>
#include <stdexcept>

namespace quillmere::host {

namespace {
const QString kLastCheck = QStringLiteral("last_check_time");

QString stateFile()
{
    // The updater's state lives beside the application's other configuration, under the writable
    // AppConfigLocation.
    return QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation)
           + QStringLiteral("/updater.ini");
}

// The reply may be the sender of the signal that resumed us: it goes from the event loop.
struct DeleteLater
{
    void operator()(QObject *object) const
    {
        if (object)
            object->deleteLater();
    }
};

// Texts that come from the feed or the network are shown as they are: no markup is drawn, no
// image loaded and no link followed because of them.
int execLiterally(QMessageBox &box)
{
    box.setTextFormat(Qt::PlainText);
    // Runs after every text is set, so it also reaches the labels that setInformativeText created.
    for (auto *label : box.findChildren<QLabel *>()) {
        label->setTextFormat(Qt::PlainText);
        label->setOpenExternalLinks(false);
    }
    return box.exec();
}
} // namespace

AppcastUpdater::AppcastUpdater(Limits limits)
    : m_limits(limits)
    , m_state(stateFile(), QSettings::IniFormat)
{
    // Single-shot, because schedule() starts it again after each check, counting from the newly
    // stored time.
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, [this] {
        startDetached(checkForUpdates(true), errorLead(QStringLiteral("AppcastUpdater"),
                                                       QStringLiteral("checking for updates")));
    });
}

// Each setter reschedules, so the timer always reflects the current feed and interval together.
QCoro::Task<> AppcastUpdater::setFeedURL(QString url)
{
    m_feed = std::move(url);
    schedule();
    co_return;
}

QCoro::Task<> AppcastUpdater::setScheduledCheckInterval(int seconds)
{
    m_interval = seconds;
    schedule();
    co_return;
}

void AppcastUpdater::schedule()
{
    m_timer.stop();
    // Without a feed or with an interval of zero or less, the timer stays stopped and only checks
    // on request run.
    if (m_feed.isEmpty() || m_interval <= 0)
        return;
    const QDateTime last = m_state.value(kLastCheck).toDateTime();
    const QDateTime now = QDateTime::currentDateTimeUtc();
    qint64 waitMs = 0;
    // Example: last check 1 h ago, interval 86400 s gives about 82,800,000 ms. A check that is
    // overdue, or has never run, gets 0, which the clamp below raises to 5 s. The upper clamp
    // keeps very long intervals within QTimer's int.
    if (last.isValid())
        waitMs = std::max<qint64>(0, now.msecsTo(last.addSecs(m_interval)));
    // Give start-up time to settle before a due check.
    m_timer.start(
        static_cast<int>(std::clamp<qint64>(waitMs, 5000, std::numeric_limits<int>::max())));
}

QString AppcastUpdater::appName() const
{
    const QString display = QGuiApplication::applicationDisplayName();
    // Falls back to the plain application name when no display name is set.
    return display.isEmpty() ? QCoreApplication::applicationName() : display;
}

QCoro::Task<> AppcastUpdater::checkForUpdates(bool inBackground)
{
    // Set before joining, so a foreground request that arrives before the running check presents
    // its result gets that result shown in the foreground too.
    if (!inBackground)
        m_foreground = true;
    if (m_checking) {
        auto joined = qCoro(this, &AppcastUpdater::checkFinished);
        co_await joined;
        co_return;
    }
    m_checking = true;
    // However the check ends, the callers that joined it go on.
    struct Finish
    {
        AppcastUpdater *self;
        // Runs on every exit from the coroutine, including exceptions. This clears the flags
        // before the signal wakes the joined callers.
        ~Finish()
        {
            self->m_checking = false;
            self->m_foreground = false;
            emit self->checkFinished();
        }
    } finish{this};

    Outcome outcome;
    if (m_feed.isEmpty()) {
        outcome.error = QStringLiteral("No update feed is configured.");
    } else {
        auto fetching = fetchFeed();
        outcome = co_await fetching;
        // Stored after every fetch, failed ones included, so a failing feed is not retried before
        // the next interval.
        m_state.setValue(kLastCheck, QDateTime::currentDateTimeUtc());
        m_state.sync();
    }
    schedule();
    auto presenting = present(std::move(outcome), m_foreground);
    co_await presenting;
}

QCoro::Task<AppcastUpdater::Outcome> AppcastUpdater::fetchFeed()
{
    enum class Stop { none, deadline, tooLarge };
    QNetworkRequest request{QUrl(m_feed)};
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::NoLessSafeRedirectPolicy);
    // Owns the reply for the whole coroutine; every exit releases it through deleteLater.
    const std::unique_ptr<QNetworkReply, DeleteLater> reply(m_network.get(request));
    QNetworkReply *r = reply.get();
    // The reply holds little ahead of us, so a feed far beyond the cap never fills memory.
    r->setReadBufferSize(64 * 1024);
    const qint64 cap = m_limits.maxFeedBytes;
    // Shared, so the reply's connected lambdas keep valid state for as long as the reply may still
    // emit.
    auto stop = std::make_shared<Stop>(Stop::none);
    auto body = std::make_shared<QByteArray>();
    const auto end = [r, stop](Stop why) {
        // Only the first reason is kept; a later deadline or size stop changes nothing.
        if (*stop != Stop::none)
            return;
        *stop = why;
        // Not from inside the reply's own signal: aborting finishes it at once.
        QMetaObject::invokeMethod(r, &QNetworkReply::abort, Qt::QueuedConnection);
    };
    const auto take = [r, stop, body, cap, end] {
        if (*stop != Stop::none)
            return;
        // Reads at most one byte past the cap, which is enough to detect that the cap was
        // exceeded. Example: cap 4,194,304 and 4,194,000 bytes held gives a read of up to 305
        // bytes, and 4,194,305 bytes triggers tooLarge.
        body->append(r->read(cap + 1 - body->size()));
        if (body->size() > cap)
            end(Stop::tooLarge);
    };
    // One deadline from the request to the last byte: a server that drips or never answers
    // holds the check no longer than that.
    auto *deadline = new QTimer(r);
    deadline->setSingleShot(true);
    connect(deadline, &QTimer::timeout, r, [end] { end(Stop::deadline); });
    deadline->start(m_limits.deadline);
    connect(r, &QNetworkReply::readyRead, r, take);
    // A declared Content-Length above the cap stops the download before any body is read.
    connect(r, &QNetworkReply::metaDataChanged, r, [r, cap, end] {
        const QVariant length = r->header(QNetworkRequest::ContentLengthHeader);
        if (length.isValid() && length.toLongLong() > cap)
            end(Stop::tooLarge);
    });
    if (!r->isFinished())
        co_await r;
    // Stops the deadline so it cannot fire once the reply is done. The final take() drains bytes
    // still buffered at finish.
    deadline->stop();
    take();

    Outcome outcome;
    // Our own stop reasons are checked before the reply's error, because abort also leaves an
    // error on the reply.
    if (*stop == Stop::deadline) {
        outcome.error = QStringLiteral("The update feed did not arrive in time.");
    } else if (*stop == Stop::tooLarge) {
        // Example: the default cap of 4,194,304 bytes reads "larger than 4 MiB".
        outcome.error = QStringLiteral("The update feed is larger than %1 MiB.")
                            .arg(QString::number(double(cap) / (1024 * 1024)));
    } else if (r->error() != QNetworkReply::NoError) {
        outcome.error = r->errorString();
    } else {
        try {
            // A malformed feed throws, and its message becomes the outcome's error.
            outcome.newest = platform::newestItem(platform::parseAppcast(*body));
        } catch (const std::exception &e) {
            outcome.error = QString::fromUtf8(e.what());
        }
    }
    co_return outcome;
}

QCoro::Task<> AppcastUpdater::present(Outcome outcome, bool foreground)
{
    QWidget *parent = QApplication::activeWindow();
    const QString installed = QCoreApplication::applicationVersion();
    if (!outcome.error.isEmpty()) {
        // A background check fails silently.
        if (foreground) {
            QMessageBox box(QMessageBox::Warning, QStringLiteral("Update Error"),
                            QStringLiteral("Update information could not be retrieved. "
                                           "Please try again later.\n\n")
                                + outcome.error,
                            QMessageBox::Ok, parent);
            execLiterally(box);
        }
        co_return;
    }
    const auto &newest = outcome.newest;
    // Only a strictly newer display version counts. A feed with no items and no error falls
    // through to "up to date".
    if (newest && platform::compareVersions(newest->displayVersion(), installed) > 0) {
        QMessageBox box(QMessageBox::Information, QStringLiteral("Software Update"),
                        QStringLiteral("A new version of %1 is available.").arg(appName()),
                        QMessageBox::NoButton, parent);
        box.setInformativeText(QStringLiteral("%1 %2 is now available; you have %3.")
                                   .arg(appName(), newest->displayVersion(), installed));
        const QUrl target =
            !newest->releaseNotes.isEmpty() ? newest->releaseNotes : newest->download;
        QAbstractButton *open = nullptr;
        if (!target.isEmpty())
            open =
                box.addButton(newest->releaseNotes.isEmpty() ? QStringLiteral("Download")
                                                             : QStringLiteral("View Release Notes"),
                              QMessageBox::AcceptRole);
        box.addButton(QStringLiteral("Later"), QMessageBox::RejectRole);
        execLiterally(box);
        if (open && box.clickedButton() == open) {
            // A launcher that throws is one more browser that did not open.
            auto opening =
                platform::openInBrowser(platform::get<platform::BrowserLauncher>(), target);
            if (!(co_await opening).opened) {
                QMessageBox failed(QMessageBox::Warning, QStringLiteral("Software Update"),
                                   QStringLiteral("Could not open ") + target.toString(),
                                   QMessageBox::Ok, parent);
                execLiterally(failed);
            }
        }
        co_return;
    }
    // Reached when no newer version exists; background checks show nothing here.
    if (foreground) {
        QMessageBox box(QMessageBox::Information, QStringLiteral("You're up to date!"),
                        QStringLiteral("%1 %2 is currently the newest version available.")
                            .arg(appName(), installed),
                        QMessageBox::Ok, parent);
        execLiterally(box);
    }
}

} // namespace quillmere::host
