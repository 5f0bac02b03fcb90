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

} // namespace quillmere::test
