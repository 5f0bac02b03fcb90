#pragma once

#include <QString>

#include <QCoroTask>

namespace quillmere::platform {

/// Checks an appcast feed for a newer version and shows its own windows for what it finds.
class SoftwareUpdater
{
public:
    virtual ~SoftwareUpdater() = default;
    virtual QCoro::Task<> setFeedURL(QString url) = 0;
    virtual QCoro::Task<> setScheduledCheckInterval(int seconds) = 0;
    /// Checks now; in the foreground the updater reports every outcome in its own dialogs.
    virtual QCoro::Task<> checkForUpdates(bool inBackground) = 0;
};

} // namespace quillmere::platform
