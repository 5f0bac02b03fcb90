#pragma once

#include "platform/credential_store.h"

namespace quillmere::platform {

/// The credential store through QtKeychain: the macOS keychain, or the Secret Service on Linux.
class KeychainCredentialStore final : public CredentialStore
{
public:
    QCoro::Task<std::optional<QByteArray>> readSecret(QString service, QString account) override;
    QCoro::Task<void> writeSecret(QString service, QString account, QByteArray secret) override;
    /// A locked keychain or collection fails the read instead of answering "not found".
    bool absentMeansGone() const override { return true; }
};

} // namespace quillmere::platform
