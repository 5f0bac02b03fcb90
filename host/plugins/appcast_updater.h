#pragma once

#include "platform/appcast.h"
#include "platform/software_updater.h"

#include <QDateTime>
#include <QNetworkAccessManager>
#include <QObject>
#include <QSettings>
#include <QTimer>

#include <chrono>
#include <optional>

namespace quillmere::host {

/// What one update check may cost: the time from the request to the feed's last byte, and the
/// feed's size.
struct UpdateCheckLimits
{
    std::chrono::milliseconds deadline{15000};
    qint64 maxFeedBytes = 4 * 1024 * 1024;
};

/// The software updater: reads an appcast feed, compares its newest version with the installed
/// one and shows its own dialogs. A scheduled check runs at most once per interval, remembering
/// the time of the last check across runs.
class AppcastUpdater final : public QObject, public platform::SoftwareUpdater
{
    Q_OBJECT
public:
    using Limits = UpdateCheckLimits;

    explicit AppcastUpdater(Limits limits = {});

    QCoro::Task<> setFeedURL(QString url) override;
    QCoro::Task<> setScheduledCheckInterval(int seconds) override;
    /// A check asked for while another runs joins it: the running check's outcome is shown once,
    /// with every window when any caller asked in the foreground, and both calls return then.
    QCoro::Task<> checkForUpdates(bool inBackground) override;

signals:
    /// A check has ended and shown its outcome.
    void checkFinished();

private:
    struct Outcome
    {
        QString error;
        std::optional<platform::AppcastItem> newest;
    };

    void schedule();
    QString appName() const;
    QCoro::Task<Outcome> fetchFeed();
    QCoro::Task<> present(Outcome outcome, bool foreground);

    Limits m_limits;
    QString m_feed;
    int m_interval = 0;
    bool m_checking = false;
    bool m_foreground = false;
    QTimer m_timer;
    QNetworkAccessManager m_network;
    QSettings m_state;
};

} // namespace quillmere::host
