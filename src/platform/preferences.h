#pragma once

#include <QString>
#include <QStringList>

#include <optional>
#include <stdexcept>

namespace quillmere::platform {

/// A value could not be written to the store.
class PreferenceWriteError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

/// The platform's key-value preference store, with typed access. A getter returns nothing when
/// the key is absent or holds a value of another type.
class PreferenceStore
{
public:
    virtual ~PreferenceStore() = default;

    virtual std::optional<QString> getString(const QString &key) const = 0;
    virtual std::optional<qint64> getInt(const QString &key) const = 0;
    virtual std::optional<bool> getBool(const QString &key) const = 0;
    virtual std::optional<double> getDouble(const QString &key) const = 0;

    virtual void setString(const QString &key, const QString &value) = 0;
    virtual void setInt(const QString &key, qint64 value) = 0;
    virtual void setBool(const QString &key, bool value) = 0;
    virtual void setDouble(const QString &key, double value) = 0;

    virtual void remove(const QString &key) = 0;
    virtual void clear() = 0;
    virtual QStringList keys() const = 0;
};

} // namespace quillmere::platform
