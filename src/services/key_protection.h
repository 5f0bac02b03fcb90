#pragma once

// API keys at rest: every stored copy of a key (the api_keys table, the preference copies) is
// sealed with a secret kept in the platform's secure credential store. Call from the GUI thread.

#include <QCoroTask>
#include <QString>

#include <optional>
#include <stdexcept>

namespace quillmere {

/// The credential store could not be reached or refused the secret.
class KeyProtectionError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

/// The protected form of `plain`, creating the secret on first need.
/// Throws KeyProtectionError when the credential store cannot be reached: never falls back to
/// clear text.
QCoro::Task<QString> protectApiKey(QString plain);

/// The plain key behind a stored value. A value that is not in protected form is returned as it
/// is; a protected value that cannot be opened gives nothing (with a console line naming
/// `provider`, never the value).
QCoro::Task<std::optional<QString>> revealApiKey(QString provider, QString stored);

/// Whether the credential store gave no secret when it was last asked (locked, unreachable). Its
/// answer is kept, so it is not asked again, until retryKeyStore().
bool keyStoreRefused();
/// The user acts on keys (opens them, saves one): the next use asks the credential store again.
void retryKeyStore();

/// Whether `stored` carries the protected form's prefix.
bool isProtectedApiKey(const QString &stored);

/// Where the secret lives in the credential store.
QString apiKeySecretService();
QString apiKeySecretAccount();

/// Test hook: forgets the secret cached in memory, so the next use reads the store again.
void resetKeyProtectionForTesting();
/// Test hook: keeps the secret under another account, so test programs running side by side do
/// not share one entry.
void setApiKeySecretAccountForTesting(const QString &account);

} // namespace quillmere
