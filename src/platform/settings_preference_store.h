#pragma once

#include "platform/preferences.h"

#include <QHash>
#include <QList>
#include <QVariant>

#include <chrono>
#include <functional>
#include <memory>

class QSettings;
class QTimer;

namespace quillmere::platform {

/// Preferences kept by QSettings in one INI file (the user's configuration folder in the host,
/// a temporary file in tests). Values keep their type: strings, 64-bit integers, booleans, doubles.
/// A save replaces the file only once the new one has been written and read back whole; when
/// anything fails (no space left, a failed rename) the old file stays and the save throws.
/// A save never waits for another process's lock on the file: the getters see the change at
/// once and the file is written when the lock is free. A symlinked file is written through the
/// link.
class SettingsPreferenceStore final : public PreferenceStore
{
public:
    /// `notice` receives the store's own console lines (a damaged file kept as a copy, a write
    /// made later that failed).
    explicit SettingsPreferenceStore(const QString &filePath,
                                     std::function<void(const QString &)> notice = {});
    /// Writes what is still waiting.
    ~SettingsPreferenceStore() override;
    SettingsPreferenceStore(const SettingsPreferenceStore &) = delete;
    SettingsPreferenceStore &operator=(const SettingsPreferenceStore &) = delete;

    std::optional<QString> getString(const QString &key) const override;
    std::optional<qint64> getInt(const QString &key) const override;
    std::optional<bool> getBool(const QString &key) const override;
    std::optional<double> getDouble(const QString &key) const override;
    void setString(const QString &key, const QString &value) override;
    void setInt(const QString &key, qint64 value) override;
    void setBool(const QString &key, bool value) override;
    void setDouble(const QString &key, double value) override;
    void remove(const QString &key) override;
    void clear() override;
    QStringList keys() const override;
    void writeSoon(const std::function<void()> &changes) override;

    /// Writes the changes that wait (for the end of a burst, or for another process's lock),
    /// waiting at most `lockWait` for the lock. False when they still wait; a failed write goes to
    /// the console.
    bool flush(std::chrono::milliseconds lockWait = std::chrono::milliseconds(0));
    /// Whether changes wait to be written.
    bool pending() const { return !m_pending.isEmpty(); }
    /// How often this store has replaced the file.
    int fileWrites() const { return m_fileWrites; }

    QString filePath() const { return m_file; }

private:
    struct Change
    {
        enum class Kind { set, remove, clear } kind;
        QString key;
        QString type;
        QString value;
    };

    std::optional<QVariant> typed(const QString &key, const char *type) const;
    void put(const QString &key, const char *type, const QString &value);
    void change(Change c);
    bool save(std::chrono::milliseconds lockWait);
    void writeLocked(const QString &target);
    void schedule();
    void keepCopyOfDamagedFile(const QString &target);

    QString m_file;
    QHash<QString, QVariant> m_values; // the file as last read or written, with m_pending
    QHash<QString, QVariant> m_written; // the file as last read or written
    QList<Change> m_pending;
    bool m_deferring = false;
    int m_fileWrites = 0;
    std::unique_ptr<QTimer> m_timer;
    std::function<void(const QString &)> m_notice;
};

} // namespace quillmere::platform
