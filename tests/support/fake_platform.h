#pragma once

#include "platform/app_directories.h"
#include "platform/preferences.h"
#include "platform/registry.h"

#include <QMap>
#include <QTemporaryDir>
#include <QVariant>

#include <memory>

namespace quillmere::test {

/// Preferences in memory; values keep their type like the real store.
class FakePreferenceStore final : public platform::PreferenceStore
{
public:
    std::optional<QString> getString(const QString &key) const override;
    std::optional<qint64> getInt(const QString &key) const override;
    std::optional<bool> getBool(const QString &key) const override;
    std::optional<double> getDouble(const QString &key) const override;
    void setString(const QString &key, const QString &value) override { write(key, value); }
    void setInt(const QString &key, qint64 value) override { write(key, value); }
    void setBool(const QString &key, bool value) override { write(key, value); }
    void setDouble(const QString &key, double value) override { write(key, value); }
    void remove(const QString &key) override;
    void clear() override;
    QStringList keys() const override { return m_values.keys(); }

    QMap<QString, QVariant> m_values;
    /// When set, every write and removal throws, as a store on a full or read-only disk would.
    bool failWrites = false;

private:
    void write(const QString &key, const QVariant &value);
    void checkWritable() const;
};

class FakeAppDirectories final : public platform::AppDirectories
{
public:
    explicit FakeAppDirectories(QString dir)
        : m_dir(std::move(dir))
    {}
    QString documentsDirectory() const override { return m_dir; }

private:
    QString m_dir;
};

/// A clean platform registry with in-memory preferences and a temporary documents folder.
/// Restores an empty registry when destroyed.
class FakePlatform
{
public:
    FakePlatform();
    ~FakePlatform();
    FakePlatform(const FakePlatform &) = delete;
    FakePlatform &operator=(const FakePlatform &) = delete;

    QString dir() const { return m_dir.path(); }
    FakePreferenceStore &preferences() { return *m_preferences; }

private:
    QTemporaryDir m_dir;
    std::shared_ptr<FakePreferenceStore> m_preferences;
};

} // namespace quillmere::test
