#pragma once

#include <QByteArray>
#include <QCoroTask>
#include <QString>

#include <optional>
#include <stdexcept>

namespace quillmere::platform {

/// The store could not be reached, or refused the request.
class CredentialStoreError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

/// The platform's secure credential store (the keychain): small secrets by service and account.
class CredentialStore
{
public:
    virtual ~CredentialStore() = default;

    /// The secret, or nothing when no entry exists. Throws CredentialStoreError otherwise.
    virtual QCoro::Task<std::optional<QByteArray>> readSecret(QString service, QString account) = 0;
    /// Creates or replaces the entry. Throws CredentialStoreError on failure.
    virtual QCoro::Task<void> writeSecret(QString service, QString account, QByteArray secret) = 0;
};

} // namespace quillmere::platform
