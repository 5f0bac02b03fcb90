#include "platform/settings_preference_store.h"

#include <QFile>

namespace quillmere::platform {

// An INI file loses value types, so each key is stored as a group holding its type and value.
namespace {
const QString kType = QStringLiteral("/type");
const QString kValue = QStringLiteral("/value");
} // namespace

SettingsPreferenceStore::SettingsPreferenceStore(const QString &filePath,
                                                 std::function<void(const QString &)> notice)
    : m_settings(std::make_unique<QSettings>(filePath, QSettings::IniFormat))
    , m_notice(std::move(notice))
{}

std::optional<QVariant> SettingsPreferenceStore::typed(const QString &key, const char *type) const
{
    if (m_settings->value(key + kType).toString() != QLatin1String(type))
        return std::nullopt;
    const QVariant v = m_settings->value(key + kValue);
    if (!v.isValid())
        return std::nullopt;
    return v;
}

// QSettings only learns that the file could not be written when it syncs, and keeps reporting
// the first error it met: the failed change is dropped by starting over from the file, and a
// store still in error is started over again before the next change. A file read with damaged
// lines keeps reporting that too, even after it has been written well: the file itself, read
// afresh, tells whether the write landed.
void SettingsPreferenceStore::syncOrThrow()
{
    m_settings->sync();
    if (m_settings->status() == QSettings::NoError)
        return;
    const QString file = m_settings->fileName();
    const bool wasDamaged = m_settings->status() == QSettings::FormatError;
    m_settings = std::make_unique<QSettings>(file, QSettings::IniFormat);
    if (wasDamaged && m_settings->status() == QSettings::NoError)
        return;
    throw PreferenceWriteError("Could not write the preferences file " + file.toStdString());
}

// The first write drops the lines QSettings could not read: the damaged file is kept beside it.
void SettingsPreferenceStore::keepCopyIfDamaged()
{
    if (m_settings->status() != QSettings::FormatError)
        return;
    const QString file = m_settings->fileName();
    QString copy = file + u".damaged";
    for (int n = 2; QFile::exists(copy); ++n)
        copy = file + u".damaged-" + QString::number(n);
    if (!QFile::copy(file, copy))
        throw PreferenceWriteError("Could not keep a copy of the damaged preferences file "
                                   + file.toStdString());
    if (m_notice)
        m_notice(u"The preferences file " + file + u" had lines that could not be read; kept it as "
                 + copy);
}

QSettings &SettingsPreferenceStore::writable()
{
    if (m_settings->status() == QSettings::AccessError)
        m_settings = std::make_unique<QSettings>(m_settings->fileName(), QSettings::IniFormat);
    keepCopyIfDamaged();
    return *m_settings;
}

void SettingsPreferenceStore::put(const QString &key, const char *type, const QVariant &value)
{
    writable().setValue(key + kType, QLatin1String(type));
    m_settings->setValue(key + kValue, value);
    syncOrThrow();
}

std::optional<QString> SettingsPreferenceStore::getString(const QString &key) const
{
    if (auto v = typed(key, "string"))
        return v->toString();
    return std::nullopt;
}

std::optional<qint64> SettingsPreferenceStore::getInt(const QString &key) const
{
    if (auto v = typed(key, "int")) {
        bool ok = false;
        const qint64 n = v->toLongLong(&ok);
        if (ok)
            return n;
    }
    return std::nullopt;
}

std::optional<bool> SettingsPreferenceStore::getBool(const QString &key) const
{
    if (auto v = typed(key, "bool")) {
        const QString s = v->toString();
        if (s == QLatin1String("true"))
            return true;
        if (s == QLatin1String("false"))
            return false;
    }
    return std::nullopt;
}

std::optional<double> SettingsPreferenceStore::getDouble(const QString &key) const
{
    if (auto v = typed(key, "double")) {
        bool ok = false;
        const double d = v->toDouble(&ok);
        if (ok)
            return d;
    }
    return std::nullopt;
}

void SettingsPreferenceStore::setString(const QString &key, const QString &value)
{
    put(key, "string", value);
}

void SettingsPreferenceStore::setInt(const QString &key, qint64 value)
{
    put(key, "int", QString::number(value));
}

void SettingsPreferenceStore::setBool(const QString &key, bool value)
{
    put(key, "bool", value ? QStringLiteral("true") : QStringLiteral("false"));
}

void SettingsPreferenceStore::setDouble(const QString &key, double value)
{
    put(key, "double", QString::number(value, 'g', 17));
}

void SettingsPreferenceStore::remove(const QString &key)
{
    writable().remove(key);
    syncOrThrow();
}

void SettingsPreferenceStore::clear()
{
    writable().clear();
    syncOrThrow();
}

QStringList SettingsPreferenceStore::keys() const
{
    return m_settings->childGroups();
}

} // namespace quillmere::platform
