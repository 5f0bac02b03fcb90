#pragma once

#include <QString>
#include <QStringList>

#include <functional>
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

    /// Runs `changes` (calls of the setters) and may write their result a little later, once for
    /// a burst, instead of at once: for values that change many times a second (the window's
    /// geometry). The getters see the new values at once; failures reach the console only. A
    /// store that writes at once anyway needs nothing more.
    virtual void writeSoon(const std::function<void()> &changes) { changes(); }
};

} // namespace quillmere::platform
