#pragma once

#include "platform/credential_store.h"

#include <QMap>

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

private:
    QMap<QString, QByteArray> m_secrets;
};

/// Secrets in memory behind a lock, as the Secret Service behaves while its collection is locked
/// (the user dismissed the unlock prompt): a lookup answers "not found" and a write replaces the
/// entry. Counts the writes.
class LockableCredentialStore final : public platform::CredentialStore
{
public:
    QCoro::Task<std::optional<QByteArray>> readSecret(QString service, QString account) override
    {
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

    bool locked = false;
    int writes = 0;
    QMap<QString, QByteArray> secrets;
};

} // namespace quillmere::test
