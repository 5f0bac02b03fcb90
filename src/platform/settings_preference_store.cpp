#include "platform/settings_preference_store.h"

#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QRandomGenerator>
#include <QSettings>

#include <cstdio>
#include <unistd.h>

namespace quillmere::platform {

// An INI file loses value types, so each key is stored as a group holding its type and value.
namespace {
const QString kType = QStringLiteral("/type");
const QString kValue = QStringLiteral("/value");

struct Snapshot
{
    QHash<QString, QVariant> values;
    QSettings::Status status = QSettings::NoError;
};

Snapshot snapshotOf(const QSettings &settings)
{
    Snapshot s;
    s.status = settings.status();
    for (const QString &key : settings.allKeys())
        s.values.insert(key, settings.value(key));
    return s;
}

QString uniqueSibling(const QString &file, const char *purpose)
{
    return file + u'.' + QLatin1String(purpose) + u'-'
           + QString::number(QRandomGenerator::global()->generate64(), 16);
}

// QSettings keeps every file it has read in a cache that it trusts while size and time stamp (in
// milliseconds) match, and this store writes the file itself: the file is read under a name
// QSettings has never seen, a second link to it.
Snapshot readFresh(const QString &file)
{
    if (!QFileInfo::exists(file))
        return {};
    const QString alias = uniqueSibling(file, "reading");
    if (::link(QFile::encodeName(file).constData(), QFile::encodeName(alias).constData()) != 0)
        return snapshotOf(QSettings(file, QSettings::IniFormat));
    Snapshot s = snapshotOf(QSettings(alias, QSettings::IniFormat));
    QFile::remove(alias);
    return s;
}

// Checks each step: a write that fails for want of space must not pass for a short file.
bool writeWhole(const QString &path, const QByteArray &data)
{
    QFile out(path);
    if (!out.open(QIODevice::WriteOnly | QIODevice::NewOnly))
        return false;
    const bool written = out.write(data) == data.size() && out.flush();
    out.close();
    return written && out.error() == QFileDevice::NoError;
}

[[noreturn]] void fail(const QString &file)
{
    throw PreferenceWriteError("Could not write the preferences file " + file.toStdString());
}
} // namespace

SettingsPreferenceStore::SettingsPreferenceStore(const QString &filePath,
                                                 std::function<void(const QString &)> notice)
    : m_file(QFileInfo(filePath).absoluteFilePath())
    , m_values(readFresh(m_file).values)
    , m_notice(std::move(notice))
{}

std::optional<QVariant> SettingsPreferenceStore::typed(const QString &key, const char *type) const
{
    if (m_values.value(key + kType).toString() != QLatin1String(type))
        return std::nullopt;
    const QVariant v = m_values.value(key + kValue);
    if (!v.isValid())
        return std::nullopt;
    return v;
}

// The first write drops the lines QSettings could not read: the damaged file is kept beside it.
void SettingsPreferenceStore::keepCopyOfDamagedFile()
{
    QString copy = m_file + u".damaged";
    for (int n = 2; QFile::exists(copy); ++n)
        copy = m_file + u".damaged-" + QString::number(n);
    if (!QFile::copy(m_file, copy))
        throw PreferenceWriteError("Could not keep a copy of the damaged preferences file "
                                   + m_file.toStdString());
    if (m_notice)
        m_notice(u"The preferences file " + m_file
                 + u" had lines that could not be read; kept it as " + copy);
}

// QSettings writes through QSaveFile, which renames its temporary file over the old one even
// when the last part of the data could not be written (a full disk): so QSettings writes a copy
// under another name, the copy is read back, and only a copy that holds exactly what was meant
// replaces the file. The lock is the one QSettings takes for the file, so another window's save
// waits, and the copy starts from the file as it is now, so that save's keys stay.
void SettingsPreferenceStore::save(const std::function<void(QSettings &)> &change)
{
    QLockFile lock(m_file + u".lock");
    if (!lock.tryLock(5000))
        fail(m_file);
    const bool exists = QFileInfo::exists(m_file);
    if (exists && !QFileInfo(m_file).isWritable())
        fail(m_file);
    QByteArray current;
    if (exists) {
        QFile in(m_file);
        if (!in.open(QIODevice::ReadOnly))
            fail(m_file);
        current = in.readAll();
        if (in.error() != QFileDevice::NoError)
            fail(m_file);
    }

    const QString staging = uniqueSibling(m_file, "saving");
    const QString checked = uniqueSibling(m_file, "checked");
    bool done = false;
    struct Cleanup
    {
        const QString &staging, &checked;
        const bool &done;
        ~Cleanup()
        {
            if (!done) {
                QFile::remove(staging);
                QFile::remove(checked);
            }
        }
    } cleanup{staging, checked, done};

    if (!writeWhole(staging, current))
        fail(m_file);
    Snapshot meant;
    {
        QSettings settings(staging, QSettings::IniFormat);
        if (settings.status() == QSettings::FormatError)
            keepCopyOfDamagedFile();
        change(settings);
        settings.sync();
        if (settings.status() == QSettings::AccessError)
            fail(m_file);
        meant = snapshotOf(settings);
    }
    if (std::rename(QFile::encodeName(staging).constData(), QFile::encodeName(checked).constData())
        != 0)
        fail(m_file);
    const Snapshot written = snapshotOf(QSettings(checked, QSettings::IniFormat));
    if (written.status != QSettings::NoError || written.values != meant.values)
        fail(m_file);
    if (exists)
        QFile::setPermissions(checked, QFile::permissions(m_file));
    if (std::rename(QFile::encodeName(checked).constData(), QFile::encodeName(m_file).constData())
        != 0)
        fail(m_file);
    done = true;
    m_values = meant.values;
}

void SettingsPreferenceStore::put(const QString &key, const char *type, const QString &value)
{
    save([&](QSettings &settings) {
        settings.setValue(key + kType, QLatin1String(type));
        settings.setValue(key + kValue, value);
    });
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
    save([&](QSettings &settings) { settings.remove(key); });
}

void SettingsPreferenceStore::clear()
{
    save([](QSettings &settings) { settings.clear(); });
}

QStringList SettingsPreferenceStore::keys() const
{
    QStringList groups;
    for (auto it = m_values.cbegin(); it != m_values.cend(); ++it) {
        const qsizetype slash = it.key().indexOf(u'/');
        if (slash > 0)
            groups.append(it.key().left(slash));
    }
    groups.sort();
    groups.removeDuplicates();
    return groups;
}

} // namespace quillmere::platform
