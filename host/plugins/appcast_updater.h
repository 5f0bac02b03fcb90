#pragma once

#include "platform/software_updater.h"

#include <QDateTime>
#include <QNetworkAccessManager>
#include <QObject>
#include <QSettings>
#include <QTimer>

namespace quillmere::host {

/// The software updater: reads an appcast feed, compares its newest version with the installed
/// one and shows its own dialogs. A scheduled check runs at most once per interval, remembering
/// the time of the last check across runs.
class AppcastUpdater final : public QObject, public platform::SoftwareUpdater
{
    Q_OBJECT
public:
    AppcastUpdater();

    QCoro::Task<> setFeedURL(QString url) override;
    QCoro::Task<> setScheduledCheckInterval(int seconds) override;
    QCoro::Task<> checkForUpdates(bool inBackground) override;

private:
    void schedule();
    QString appName() const;

    QString m_feed;
    int m_interval = 0;
    bool m_checking = false;
    QTimer m_timer;
    QNetworkAccessManager m_network;
    QSettings m_state;
};

} // namespace quillmere::host
