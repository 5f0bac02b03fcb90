#pragma once

#include "platform/preferences.h"

#include <QHash>
#include <QVariant>

#include <functional>

class QSettings;

namespace quillmere::platform {

/// Preferences kept by QSettings in one INI file (the user's configuration folder in the host,
/// a temporary file in tests). Values keep their type: strings, 64-bit integers, booleans, doubles.
/// A save replaces the file only once the new one has been written and read back whole; when
/// anything fails (no space left, a failed rename) the old file stays and the save throws.
class SettingsPreferenceStore final : public PreferenceStore
{
public:
    /// `notice` receives the store's own console lines (a damaged file kept as a copy).
    explicit SettingsPreferenceStore(const QString &filePath,
                                     std::function<void(const QString &)> notice = {});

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

    QString filePath() const { return m_file; }

private:
    std::optional<QVariant> typed(const QString &key, const char *type) const;
    void put(const QString &key, const char *type, const QString &value);
    void save(const std::function<void(QSettings &)> &change);
    void keepCopyOfDamagedFile();

    QString m_file;
    QHash<QString, QVariant> m_values; // the file as last read or written
    std::function<void(const QString &)> m_notice;
};

} // namespace quillmere::platform
