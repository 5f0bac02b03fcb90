/*
 * Implements the in-memory preference store and the registry setup for tests. A read returns a
 * value only when the stored variant has exactly the requested type. Every change goes through
 * checkWritable, so failWrites makes sets, removals and clears throw. FakePlatform empties the
 * registry, registers the store and a documents folder inside its temporary directory, and empties
 * the registry again on destruction.
 */
#include "support/fake_platform.h"

#include <QStandardPaths>

#include <stdexcept>

namespace quillmere::test {

namespace {
template<class T>
std::optional<T> typedValue(const QMap<QString, QVariant> &values, const QString &key,
                            QMetaType::Type type)
{
    auto it = values.find(key);
    // There is no conversion: a key written with setInt holds a LongLong, so getString or
    // getDouble on it gives nullopt.
    if (it == values.end() || it->metaType().id() != type)
        return std::nullopt;
    return it->value<T>();
}
} // namespace

std::optional<QString> FakePreferenceStore::getString(const QString &key) const
{
    return typedValue<QString>(m_values, key, QMetaType::QString);
}
std::optional<qint64> FakePreferenceStore::getInt(const QString &key) const
{
    return typedValue<qint64>(m_values, key, QMetaType::LongLong);
}
std::optional<bool> FakePreferenceStore::getBool(const QString &key) const
{
    return typedValue<bool>(m_values, key, QMetaType::Bool);
}
std::optional<double> FakePreferenceStore::getDouble(const QString &key) const
{
    return typedValue<double>(m_values, key, QMetaType::Double);
}

void FakePreferenceStore::checkWritable() const
{
    if (failWrites)
        throw std::runtime_error("the preference file cannot be written");
}
void FakePreferenceStore::write(const QString &key, const QVariant &value)
{
    checkWritable();
    m_values[key] = value;
}
void FakePreferenceStore::remove(const QString &key)
{
    checkWritable();
    m_values.remove(key);
}
void FakePreferenceStore::clear()
{
    checkWritable();
    m_values.clear();
}

FakePlatform::FakePlatform()
    : m_preferences(std::make_shared<FakePreferenceStore>())
{
    // In Qt's test mode, QStandardPaths points at test-only locations instead of the user's real
    // folders.
    QStandardPaths::setTestModeEnabled(true);
    auto &r = platform::registry();
    // Clearing first drops whatever an earlier test left registered.
    r.clear();
    r.add<platform::PreferenceStore>(QStringLiteral("preferences"), m_preferences);
    r.add<platform::AppDirectories>(QStringLiteral("app_directories"),
                                    std::make_shared<FakeAppDirectories>(m_dir.path()));
}

FakePlatform::~FakePlatform()
{
    platform::registry().clear();
}

} // namespace quillmere::test
