#pragma once

#include "platform/credential_store.h"

#include <QCoroTimer>
#include <QDir>
#include <QFile>
#include <QMap>
#include <QSaveFile>

#include <chrono>

namespace quillmere::test {

/// A credential store that refuses every request, like a locked or missing keyring.
class UnreachableCredentialStore final : public platform::CredentialStore
{
public:
    QCoro::Task<std::optional<QByteArray>> readSecret(QString, QString) override
    {
        throw platform::CredentialStoreError("the credential store cannot be reached");
        co_return std::nullopt;
    }
    QCoro::Task<void> writeSecret(QString, QString, QByteArray) override
    {
        throw platform::CredentialStoreError("the credential store cannot be reached");
        co_return;
    }
};

/// Secrets kept in memory, as an unlocked keyring would keep them.
class MemoryCredentialStore final : public platform::CredentialStore
{
public:
    QCoro::Task<std::optional<QByteArray>> readSecret(QString service, QString account) override
    {
        const auto it = m_secrets.find(service + u'/' + account);
        co_return it == m_secrets.end() ? std::nullopt : std::optional<QByteArray>(*it);
    }
    QCoro::Task<void> writeSecret(QString service, QString account, QByteArray secret) override
    {
        m_secrets.insert(service + u'/' + account, secret);
        co_return;
    }
    bool absentMeansGone() const override { return true; }
    /// The entries are lost, as in a keyring reset.
    void forget() { m_secrets.clear(); }

private:
    QMap<QString, QByteArray> m_secrets;
};

/// Secrets in memory behind a lock, as the Secret Service behaves while its collection is locked
/// (the user dismissed the unlock prompt): a lookup answers "not found", or, with `reportsLock`,
/// fails as the keychain plug-in reports a locked keyring; a write replaces the entry. Counts the
/// reads (each would be an unlock prompt) and the writes.
class LockableCredentialStore final : public platform::CredentialStore
{
public:
    QCoro::Task<std::optional<QByteArray>> readSecret(QString service, QString account) override
    {
        ++reads;
        if (locked && reportsLock)
            throw platform::CredentialStoreError("the keyring is locked");
        if (locked)
            co_return std::nullopt;
        const auto it = secrets.find(service + u'/' + account);
        co_return it == secrets.end() ? std::nullopt : std::optional<QByteArray>(*it);
    }
    QCoro::Task<void> writeSecret(QString service, QString account, QByteArray secret) override
    {
        ++writes;
        secrets.insert(service + u'/' + account, secret);
        co_return;
    }
    bool absentMeansGone() const override { return reportsLock; }

    bool locked = false;
    bool reportsLock = false;
    int reads = 0;
    int writes = 0;
    QMap<QString, QByteArray> secrets;
};

/// Secrets in files of one folder, shared by every process that uses it, with a pause before each
/// write: two processes that both find no secret both write one, as two windows on one keyring
/// can.
class FolderCredentialStore final : public platform::CredentialStore
{
public:
    FolderCredentialStore(QString dir, std::chrono::milliseconds writePause)
        : m_dir(std::move(dir))
        , m_writePause(writePause)
    {}
    QCoro::Task<std::optional<QByteArray>> readSecret(QString service, QString account) override
    {
        QFile file(path(service, account));
        if (!file.open(QIODevice::ReadOnly))
            co_return std::nullopt;
        co_return file.readAll();
    }
    QCoro::Task<void> writeSecret(QString service, QString account, QByteArray secret) override
    {
        co_await QCoro::sleepFor(m_writePause);
        QSaveFile file(path(service, account));
        if (!file.open(QIODevice::WriteOnly) || file.write(secret) != secret.size()
            || !file.commit())
            throw platform::CredentialStoreError("the secret file cannot be written");
    }

private:
    QString path(const QString &service, const QString &account) const
    {
        return QDir(m_dir).filePath(service + u'-' + account);
    }
    QString m_dir;
    std::chrono::milliseconds m_writePause;
};

} // namespace quillmere::test
