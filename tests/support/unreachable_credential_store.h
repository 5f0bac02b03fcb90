#pragma once

#include "platform/credential_store.h"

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

} // namespace quillmere::test
