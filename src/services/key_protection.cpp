#include "services/key_protection.h"

#include "platform/app_directories.h"
#include "platform/credential_store.h"
#include "platform/lock_files.h"
#include "platform/preferences.h"
#include "platform/registry.h"
#include "services/database.h"
#include "utils/console.h"

#include <QCoroFuture>
#include <QCoroTimer>
#include <QDir>
#include <QLockFile>
#include <QPromise>
#include <QScopeGuard>

#include <sodium.h>

#include <memory>
#include <mutex>

namespace quillmere {

// Protected form: "qmsb2:", the id of the secret that sealed it, ":", then base64 of
// nonce || crypto_secretbox_easy(key) (MAC first). Values of the first form ("qmsb1:" and the
// base64, no id) are still opened, with the one secret there is.
namespace {
const QString kPrefixV1 = QStringLiteral("qmsb1:");
const QString kPrefixV2 = QStringLiteral("qmsb2:");
constexpr qsizetype kKeyIdLength = 16; // hex digits

std::optional<QByteArray> g_secret;
// Why the store gave no secret the last time it was asked (locked, unreachable): kept until the
// user acts on keys, so a locked keyring prompts once instead of once per stored key.
std::optional<std::string> g_refusal;
QString g_account = QStringLiteral("api-key-protection");
std::shared_ptr<QPromise<void>> g_loading; // set while one caller reads or creates the secret

void ensureSodium()
{
    static std::once_flag once;
    static bool ok = false;
    std::call_once(once, [] { ok = sodium_init() >= 0; });
    if (!ok)
        throw KeyProtectionError("libsodium could not be initialised");
}

std::shared_ptr<platform::CredentialStore> credentialStore()
{
    auto store = platform::get<platform::CredentialStore>();
    if (!store)
        throw KeyProtectionError("no secure credential store is available");
    return store;
}

// Names a secret without revealing it: a keyed hash, so a later secret is never taken for it.
QString keyIdOf(const QByteArray &secret)
{
    static const unsigned char context[] = "quillmere api key secret id";
    unsigned char hash[crypto_generichash_BYTES_MIN];
    crypto_generichash(hash, sizeof hash, context, sizeof context - 1,
                       reinterpret_cast<const unsigned char *>(secret.constData()),
                       static_cast<size_t>(secret.size()));
    return QString::fromLatin1(
        QByteArray(reinterpret_cast<const char *>(hash), kKeyIdLength / 2).toHex());
}

// Whether any stored copy of a key is sealed: then the secret exists somewhere, and a store that
// answers "not found" is locked or damaged, not empty.
QCoro::Task<bool> sealedValuesExist()
{
    if (auto prefs = platform::get<platform::PreferenceStore>()) {
        for (const QString &name : prefs->keys()) {
            if (isProtectedApiKey(prefs->getString(name).value_or(QString())))
                co_return true;
        }
    }
    try {
        const auto database = AppDatabase::instance();
        const bool sealed = co_await database->hasSealedApiKeys();
        co_return sealed;
    } catch (const std::exception &e) {
        // Unknown counts as yes: a new secret would make sealed keys unreadable for good.
        throw KeyProtectionError(std::string("the stored API keys cannot be checked: ") + e.what());
    }
}

// One process at a time creates the secret: two windows on one data folder saving their first
// keys at once would otherwise each store a secret of their own, and the keys sealed with the
// one overwritten could never be opened again. The lock lies beside the database; nullptr when
// there is no data folder to share.
QCoro::Task<std::unique_ptr<QLockFile>> lockSecretCreation()
{
    auto dirs = platform::get<platform::AppDirectories>();
    const QString folder = dirs ? dirs->documentsDirectory() : QString();
    if (folder.isEmpty())
        co_return std::unique_ptr<QLockFile>();
    QDir().mkpath(folder);
    auto lock = std::make_unique<QLockFile>(
        QDir(folder).filePath(QStringLiteral("prompts.sqlite.secret-lock")));
    // The holder may wait for an unlock prompt for long. Its age alone never frees it: Qt takes
    // the holder's file lock before removing a stale file, which a live holder keeps. A holder
    // that is gone frees it (a file no live process holds: empty, left by a kill, written on
    // another host).
    // Polled, so the window keeps answering while another process holds it.
    for (int attempt = 0; !platform::tryLockNow(*lock); ++attempt) {
        if (lock->error() != QLockFile::LockFailedError)
            throw KeyProtectionError("the lock for creating the secret cannot be made in "
                                     + folder.toStdString());
        if (attempt >= 200)
            throw KeyProtectionError(
                "another Quillmere process is creating the secret for API keys");
        co_await QCoro::sleepFor(std::chrono::milliseconds(50));
    }
    co_return std::move(lock);
}

QCoro::Task<std::optional<QByteArray>> readStored(platform::CredentialStore &store)
{
    std::optional<QByteArray> stored;
    try {
        stored = co_await store.readSecret(apiKeySecretService(), apiKeySecretAccount());
    } catch (const platform::CredentialStoreError &e) {
        g_refusal = e.what();
        throw KeyProtectionError(e.what());
    }
    if (stored && stored->size() != crypto_secretbox_KEYBYTES)
        throw KeyProtectionError("the stored secret has the wrong size");
    co_return stored;
}

// Creates the secret under the lock and gives the one the store holds afterwards.
QCoro::Task<QByteArray> createSecret(platform::CredentialStore &store)
{
    const std::unique_ptr<QLockFile> lock = co_await lockSecretCreation();
    // Another process may have made it while this one waited.
    std::optional<QByteArray> stored = co_await readStored(store);
    if (stored)
        co_return *stored;
    const bool sealedValues = co_await sealedValuesExist();
    // A store that may hide its entry behind a lock could lose the real secret to a new one.
    if (sealedValues && !store.absentMeansGone())
        throw KeyProtectionError(
            "the credential store has no secret for the stored API keys (is it locked?); "
            "no new secret is made while sealed keys exist");
    if (sealedValues)
        consoleLine(QStringLiteral(
            "[KeyProtection] The credential store is unlocked but no longer holds the secret of "
            "the stored API keys (was the keyring reset?): they can never be opened again and "
            "are kept as they are; a new secret protects the keys set from now on"));

    ensureSodium();
    QByteArray fresh(crypto_secretbox_KEYBYTES, Qt::Uninitialized);
    randombytes_buf(fresh.data(), static_cast<size_t>(fresh.size()));
    try {
        co_await store.createSecret(apiKeySecretService(), apiKeySecretAccount(), fresh);
    } catch (const platform::CredentialStoreError &e) {
        throw KeyProtectionError(e.what());
    }
    sodium_memzero(fresh.data(), static_cast<size_t>(fresh.size()));
    // What the store holds now is what opens the keys later, whoever wrote it.
    stored = co_await readStored(store);
    if (!stored)
        throw KeyProtectionError("the new secret cannot be read back from the credential store");
    co_return *stored;
}

// The secret, read once per process and cached; created and stored first when `create` is set,
// the store has none and no sealed value exists. Callers are serialised so that two first uses
// cannot create two secrets. A store that gave no secret is not asked again until
// retryKeyStore(); once unlocked, it is read again then.
QCoro::Task<std::optional<QByteArray>> secret(bool create)
{
    while (g_loading) {
        QFuture<void> other = g_loading->future();
        co_await other;
    }
    // A copy: QCoro's return_value moves from a non-const lvalue.
    if (g_secret)
        co_return std::optional<QByteArray>(*g_secret);
    if (g_refusal)
        throw KeyProtectionError(*g_refusal);

    auto loading = std::make_shared<QPromise<void>>();
    loading->start();
    g_loading = loading;
    auto release = qScopeGuard([loading] {
        if (g_loading == loading)
            g_loading.reset();
        loading->finish();
    });

    auto store = credentialStore();
    std::optional<QByteArray> stored = co_await readStored(*store);
    if (!stored && !create) {
        // Only sealed values ask for the secret: a store without one is locked, or was reset.
        g_refusal = store->absentMeansGone()
                        ? "the credential store no longer holds the secret that sealed it"
                        : "no secret in the credential store; is it locked?";
        co_return std::nullopt;
    }
    if (!stored)
        stored = co_await createSecret(*store);
    g_secret = stored;
    co_return stored;
}

// The base64 part of a stored value and the id it names (empty for the first form).
struct Sealed
{
    QString keyId;
    QString box;
};

std::optional<Sealed> parseSealed(const QString &stored)
{
    if (stored.startsWith(kPrefixV1))
        return Sealed{{}, stored.mid(kPrefixV1.size())};
    const qsizetype idEnd = kPrefixV2.size() + kKeyIdLength;
    if (stored.size() <= idEnd || stored.at(idEnd) != u':')
        return std::nullopt;
    return Sealed{stored.mid(kPrefixV2.size(), kKeyIdLength), stored.mid(idEnd + 1)};
}

std::optional<QString> open(const QByteArray &key, const QString &base64)
{
    const QByteArray box =
        QByteArray::fromBase64(base64.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (box.size() < qsizetype(crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES))
        return std::nullopt;
    const auto *nonce = reinterpret_cast<const unsigned char *>(box.constData());
    const auto *cipher = nonce + crypto_secretbox_NONCEBYTES;
    const auto cipherLen =
        static_cast<unsigned long long>(box.size()) - crypto_secretbox_NONCEBYTES;
    QByteArray plain(qsizetype(cipherLen - crypto_secretbox_MACBYTES), Qt::Uninitialized);
    if (crypto_secretbox_open_easy(reinterpret_cast<unsigned char *>(plain.data()), cipher,
                                   cipherLen, nonce,
                                   reinterpret_cast<const unsigned char *>(key.constData()))
        != 0)
        return std::nullopt;
    QString result = QString::fromUtf8(plain);
    sodium_memzero(plain.data(), static_cast<size_t>(plain.size()));
    return result;
}
} // namespace

QString apiKeySecretService()
{
    return QStringLiteral("Quillmere");
}

QString apiKeySecretAccount()
{
    return g_account;
}

bool isProtectedApiKey(const QString &stored)
{
    return stored.startsWith(kPrefixV1) || stored.startsWith(kPrefixV2);
}

QCoro::Task<QString> protectApiKey(QString plain)
{
    ensureSodium();
    const std::optional<QByteArray> key = co_await secret(true);
    if (!key)
        throw KeyProtectionError("no secret for API keys is available");

    QByteArray message = plain.toUtf8();
    QByteArray box(qsizetype(crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES)
                       + message.size(),
                   Qt::Uninitialized);
    auto *nonce = reinterpret_cast<unsigned char *>(box.data());
    randombytes_buf(nonce, crypto_secretbox_NONCEBYTES);
    crypto_secretbox_easy(nonce + crypto_secretbox_NONCEBYTES,
                          reinterpret_cast<const unsigned char *>(message.constData()),
                          static_cast<unsigned long long>(message.size()), nonce,
                          reinterpret_cast<const unsigned char *>(key->constData()));
    sodium_memzero(message.data(), static_cast<size_t>(message.size()));
    co_return kPrefixV2 + keyIdOf(*key) + u':' + QString::fromLatin1(box.toBase64());
}

QCoro::Task<std::optional<QString>> revealApiKey(QString provider, QString stored)
{
    if (!isProtectedApiKey(stored))
        co_return stored;
    std::optional<QString> plain;
    QString why;
    try {
        ensureSodium();
        const std::optional<Sealed> sealed = parseSealed(stored);
        const std::optional<QByteArray> key = co_await secret(false);
        if (!sealed)
            why = QStringLiteral(" (the stored value is damaged)");
        else if (!key)
            why = u" (" + QString::fromStdString(g_refusal.value_or("no secret")) + u')';
        else if (!sealed->keyId.isEmpty() && sealed->keyId != keyIdOf(*key))
            why = QStringLiteral(" (it was sealed with another secret than the stored one)");
        else
            plain = open(*key, sealed->box);
    } catch (const KeyProtectionError &e) {
        why = QStringLiteral(" (") + QString::fromUtf8(e.what()) + QStringLiteral(")");
    }
    if (!plain)
        consoleLine(QStringLiteral("[KeyProtection] The stored ") + provider
                    + QStringLiteral(" API key could not be decrypted and is ignored") + why);
    co_return plain;
}

bool keyStoreRefused()
{
    return g_refusal.has_value();
}

void retryKeyStore()
{
    g_refusal.reset();
}

void resetKeyProtectionForTesting()
{
    g_secret.reset();
    g_refusal.reset();
}

void setApiKeySecretAccountForTesting(const QString &account)
{
    g_account = account;
    g_secret.reset();
    g_refusal.reset();
}

} // namespace quillmere
