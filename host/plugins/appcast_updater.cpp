#include "plugins/appcast_updater.h"

#include "platform/appcast.h"
#include "platform/browser_launcher.h"
#include "platform/registry.h"
#include "utils/task_errors.h"

#include <QApplication>
#include <QMessageBox>
#include <QNetworkReply>
#include <QPushButton>
#include <QStandardPaths>

#include <QCoroNetworkReply>

#include <stdexcept>

namespace quillmere::host {

namespace {
const QString kLastCheck = QStringLiteral("last_check_time");

QString stateFile()
{
    return QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation)
           + QStringLiteral("/updater.ini");
}
} // namespace

AppcastUpdater::AppcastUpdater()
    : m_state(stateFile(), QSettings::IniFormat)
{
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, [this] {
        startDetached(checkForUpdates(true), errorLead(QStringLiteral("AppcastUpdater"),
                                                       QStringLiteral("checking for updates")));
    });
}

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
    if (m_feed.isEmpty() || m_interval <= 0)
        return;
    const QDateTime last = m_state.value(kLastCheck).toDateTime();
    const QDateTime now = QDateTime::currentDateTimeUtc();
    qint64 waitMs = 0;
    if (last.isValid())
        waitMs = std::max<qint64>(0, now.msecsTo(last.addSecs(m_interval)));
    // Give start-up time to settle before a due check.
    m_timer.start(
        static_cast<int>(std::clamp<qint64>(waitMs, 5000, std::numeric_limits<int>::max())));
}

QString AppcastUpdater::appName() const
{
    const QString display = QGuiApplication::applicationDisplayName();
    return display.isEmpty() ? QCoreApplication::applicationName() : display;
}

QCoro::Task<> AppcastUpdater::checkForUpdates(bool inBackground)
{
    if (m_checking)
        co_return;
    m_checking = true;
    QString error;
    std::optional<platform::AppcastItem> newest;
    if (m_feed.isEmpty()) {
        error = QStringLiteral("No update feed is configured.");
    } else {
        QNetworkRequest request{QUrl(m_feed)};
        request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                             QNetworkRequest::NoLessSafeRedirectPolicy);
        request.setTransferTimeout(30000);
        std::unique_ptr<QNetworkReply> reply(m_network.get(request));
        co_await reply.get();
        if (reply->error() != QNetworkReply::NoError) {
            error = reply->errorString();
        } else {
            try {
                newest = platform::newestItem(platform::parseAppcast(reply->readAll()));
            } catch (const std::exception &e) {
                error = QString::fromUtf8(e.what());
            }
        }
        m_state.setValue(kLastCheck, QDateTime::currentDateTimeUtc());
        m_state.sync();
    }
    m_checking = false;
    schedule();

    QWidget *parent = QApplication::activeWindow();
    const QString installed = QCoreApplication::applicationVersion();
    if (!error.isEmpty()) {
        if (!inBackground)
            QMessageBox::warning(parent, QStringLiteral("Update Error"),
                                 QStringLiteral("Update information could not be retrieved. "
                                                "Please try again later.\n\n")
                                     + error);
        co_return;
    }
    if (newest && platform::compareVersions(newest->displayVersion(), installed) > 0) {
        QMessageBox box(QMessageBox::Information, QStringLiteral("Software Update"),
                        QStringLiteral("A new version of %1 is available.").arg(appName()),
                        QMessageBox::NoButton, parent);
        box.setInformativeText(QStringLiteral("%1 %2 is now available; you have %3.")
                                   .arg(appName(), newest->displayVersion(), installed));
        const QUrl target = newest->releaseNotes.isValid() && !newest->releaseNotes.isEmpty()
                                ? newest->releaseNotes
                                : newest->download;
        auto *open =
            box.addButton(newest->releaseNotes.isEmpty() ? QStringLiteral("Download")
                                                         : QStringLiteral("View Release Notes"),
                          QMessageBox::AcceptRole);
        box.addButton(QStringLiteral("Later"), QMessageBox::RejectRole);
        box.exec();
        if (box.clickedButton() == open && target.isValid()) {
            if (auto browser = platform::get<platform::BrowserLauncher>())
                co_await browser->launch(target);
        }
        co_return;
    }
    if (!inBackground)
        QMessageBox::information(parent, QStringLiteral("You're up to date!"),
                                 QStringLiteral("%1 %2 is currently the newest version available.")
                                     .arg(appName(), installed));
}

} // namespace quillmere::host
