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
    /// Whether a read that finds nothing means the entry is gone, not hidden by a lock: true for a
    /// store that reports a locked keyring as an error. Only then is a lost secret replaced.
    virtual bool absentMeansGone() const { return false; }
    /// Creates or replaces the entry. Throws CredentialStoreError on failure.
    virtual QCoro::Task<void> writeSecret(QString service, QString account, QByteArray secret) = 0;

    /// Creates the entry only where none exists: an existing secret is never replaced. Throws
    /// CredentialStoreError when one exists or the store fails.
    virtual QCoro::Task<void> createSecret(QString service, QString account, QByteArray secret)
    {
        // Named steps: GCC 12 mishandles temporaries of a co_await inside a condition.
        const std::optional<QByteArray> existing = co_await readSecret(service, account);
        if (existing)
            throw CredentialStoreError("an entry already exists and is kept");
        co_await writeSecret(std::move(service), std::move(account), std::move(secret));
    }
};

} // namespace quillmere::platform
