#include "platform/settings_preference_store.h"

#include "platform/lock_files.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QRandomGenerator>
#include <QSettings>
#include <QTimer>

#include <cstdio>
#include <unistd.h>

namespace quillmere::platform {

// An INI file loses value types, so each key is stored as a group holding its type and value.
namespace {
const QString kType = QStringLiteral("/type");
const QString kValue = QStringLiteral("/value");
// A burst of changes (a window being resized) is written once, this long after its first change;
// a file locked by another process is tried again as often.
constexpr std::chrono::milliseconds kWriteDelay{300};
// At exit what waits is written, waiting this long at most for another process's lock.
constexpr std::chrono::milliseconds kExitLockWait{2000};
// What a save or a read makes beside the file; a save that is killed leaves them behind.
const char *const kSiblingPurposes[] = {"saving", "checked", "reading"};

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
    // Under the lock, so that a save that finds a reading link knows its reader is gone.
    QLockFile lock(file + u".lock");
    if (!tryLockNow(lock))
        return snapshotOf(QSettings(file, QSettings::IniFormat));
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

// The file a link points to (through every link), so that a save replaces the target and keeps
// the link.
QString targetOf(const QString &file)
{
    const QFileInfo info(file);
    if (!info.isSymLink())
        return file;
    const QString canonical = info.canonicalFilePath();
    return canonical.isEmpty() ? info.symLinkTarget() : canonical;
}

// Only called under the file's lock: every save and read holds it while its siblings exist, so
// those found now were left by a process that was killed.
void removeLeftovers(const QString &file)
{
    const QFileInfo info(file);
    QDir folder = info.absoluteDir();
    QStringList patterns;
    for (const char *purpose : kSiblingPurposes)
        patterns.append(info.fileName() + u'.' + QLatin1String(purpose) + u"-*");
    for (const QString &name :
         folder.entryList(patterns, QDir::Files | QDir::Hidden | QDir::System))
        folder.remove(name);
}

[[noreturn]] void fail(const QString &file)
{
    throw PreferenceWriteError("Could not write the preferences file " + file.toStdString());
}
} // namespace

SettingsPreferenceStore::SettingsPreferenceStore(const QString &filePath,
                                                 std::function<void(const QString &)> notice)
    : m_file(QFileInfo(filePath).absoluteFilePath())
    , m_values(readFresh(targetOf(m_file)).values)
    , m_written(m_values)
    , m_timer(std::make_unique<QTimer>())
    , m_notice(std::move(notice))
{
    m_timer->setSingleShot(true);
    m_timer->setInterval(kWriteDelay);
    QObject::connect(m_timer.get(), &QTimer::timeout, m_timer.get(), [this] { flush(); });
    // The registry outlives the application object: what waits is written while it still runs.
    if (auto *app = QCoreApplication::instance())
        QObject::connect(app, &QCoreApplication::aboutToQuit, m_timer.get(), [this] {
            m_timer->stop();
            flush(kExitLockWait);
        });
}

SettingsPreferenceStore::~SettingsPreferenceStore()
{
    if (pending())
        flush(kExitLockWait);
}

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
void SettingsPreferenceStore::keepCopyOfDamagedFile(const QString &target)
{
    QString copy = target + u".damaged";
    for (int n = 2; QFile::exists(copy); ++n)
        copy = target + u".damaged-" + QString::number(n);
    if (!QFile::copy(target, copy))
        throw PreferenceWriteError("Could not keep a copy of the damaged preferences file "
                                   + target.toStdString());
    if (m_notice)
        m_notice(u"The preferences file " + target
                 + u" had lines that could not be read; kept it as " + copy);
}

void SettingsPreferenceStore::change(Change c)
{
    switch (c.kind) {
    case Change::Kind::set:
        m_values.insert(c.key + kType, c.type);
        m_values.insert(c.key + kValue, c.value);
        break;
    case Change::Kind::remove:
        m_values.removeIf([&](const auto &entry) {
            return entry.key() == c.key || entry.key().startsWith(c.key + u'/');
        });
        break;
    case Change::Kind::clear:
        m_values.clear();
        break;
    }
    m_pending.append(std::move(c));
    if (m_deferring)
        return;
    save(std::chrono::milliseconds(0));
}

void SettingsPreferenceStore::schedule()
{
    if (!m_timer->isActive())
        m_timer->start();
}

// Takes the lock without waiting on the window's thread: while another process holds it, the
// changes wait and are tried again shortly. Throws when the file cannot be written; the changes
// that waited are dropped then, as a failed save always dropped its change.
bool SettingsPreferenceStore::save(std::chrono::milliseconds lockWait)
{
    const QString target = targetOf(m_file);
    QLockFile lock(target + u".lock");
    const bool locked = tryLockNow(lock) || (lockWait.count() > 0 && lock.tryLock(lockWait));
    if (!locked && lock.error() == QLockFile::LockFailedError) {
        if (lockWait.count() == 0)
            schedule();
        else if (m_notice) // at exit: nothing is left to try again later
            m_notice(u"The preferences file " + m_file
                     + u" stayed locked by another process; its last changes were not written");
        return false;
    }
    try {
        if (!locked)
            fail(m_file);
        writeLocked(target);
    } catch (...) {
        m_pending.clear();
        m_values = m_written;
        throw;
    }
    m_pending.clear();
    return true;
}

bool SettingsPreferenceStore::flush(std::chrono::milliseconds lockWait)
{
    if (!pending())
        return true;
    try {
        return save(lockWait);
    } catch (const std::exception &e) {
        if (m_notice)
            m_notice(QString::fromUtf8(e.what()));
        return true;
    }
}

// QSettings writes through QSaveFile, which renames its temporary file over the old one even
// when the last part of the data could not be written (a full disk): so QSettings writes a copy
// under another name, the copy is read back, and only a copy that holds exactly what was meant
// replaces the file. The lock is the one QSettings takes for the file, so another window's save
// waits, and the copy starts from the file as it is now, so that save's keys stay.
void SettingsPreferenceStore::writeLocked(const QString &target)
{
    removeLeftovers(target);
    const bool exists = QFileInfo::exists(target);
    if (exists && !QFileInfo(target).isWritable())
        fail(m_file);
    QByteArray current;
    if (exists) {
        QFile in(target);
        if (!in.open(QIODevice::ReadOnly))
            fail(m_file);
        current = in.readAll();
        if (in.error() != QFileDevice::NoError)
            fail(m_file);
    }

    const QString staging = uniqueSibling(target, "saving");
    const QString checked = uniqueSibling(target, "checked");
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
            keepCopyOfDamagedFile(target);
        for (const Change &c : std::as_const(m_pending)) {
            switch (c.kind) {
            case Change::Kind::set:
                settings.setValue(c.key + kType, c.type);
                settings.setValue(c.key + kValue, c.value);
                break;
            case Change::Kind::remove:
                settings.remove(c.key);
                break;
            case Change::Kind::clear:
                settings.clear();
                break;
            }
        }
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
        QFile::setPermissions(checked, QFile::permissions(target));
    if (std::rename(QFile::encodeName(checked).constData(), QFile::encodeName(target).constData())
        != 0)
        fail(m_file);
    done = true;
    ++m_fileWrites;
    m_written = meant.values;
    m_values = meant.values;
}

void SettingsPreferenceStore::put(const QString &key, const char *type, const QString &value)
{
    change({Change::Kind::set, key, QLatin1String(type), value});
}

void SettingsPreferenceStore::writeSoon(const std::function<void()> &changes)
{
    m_deferring = true;
    try {
        changes();
    } catch (...) {
        m_deferring = false;
        throw;
    }
    m_deferring = false;
    if (pending())
        schedule();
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
    change({Change::Kind::remove, key, {}, {}});
}

void SettingsPreferenceStore::clear()
{
    change({Change::Kind::clear, {}, {}, {}});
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
