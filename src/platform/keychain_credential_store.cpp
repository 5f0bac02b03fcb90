#include "platform/keychain_credential_store.h"

#include <QCoroFuture>
#include <QPromise>
#include <qt6keychain/keychain.h>

#include <memory>

#if defined(Q_OS_LINUX)
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#endif

namespace quillmere::platform {

namespace {
using JobPtr = std::unique_ptr<QKeychain::Job, void (*)(QKeychain::Job *)>;

JobPtr own(QKeychain::Job *job)
{
    job->setAutoDelete(false);
    return JobPtr(job, [](QKeychain::Job *j) { j->deleteLater(); });
}

// Connects before starting, so a job that fails at once and finishes inside start() is not missed.
QCoro::Task<void> runJob(QKeychain::Job &job)
{
    auto promise = std::make_shared<QPromise<void>>();
    QFuture<void> done = promise->future();
    promise->start();
    QObject::connect(&job, &QKeychain::Job::finished, &job,
                     [promise](QKeychain::Job *) { promise->finish(); });
    job.start();
    co_await done;
}

std::string describe(const QKeychain::Job &job)
{
    return QStringLiteral("credential store error %1: %2")
        .arg(static_cast<int>(job.error()))
        .arg(job.errorString())
        .toStdString();
}
// The Secret Service answers a lookup in a locked collection (the user dismissed the unlock
// prompt) with "not found"; asked directly, it says whether the default collection is locked.
bool defaultCollectionLocked()
{
#if defined(Q_OS_LINUX)
    QDBusMessage get = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.secrets"),
        QStringLiteral("/org/freedesktop/secrets/aliases/default"),
        QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
    get << QStringLiteral("org.freedesktop.Secret.Collection") << QStringLiteral("Locked");
    const QDBusMessage reply = QDBusConnection::sessionBus().call(get, QDBus::Block, 2000);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return false; // no such collection or no service: nothing is locked
    return reply.arguments().constFirst().value<QDBusVariant>().variant().toBool();
#else
    return false;
#endif
}
} // namespace

QCoro::Task<std::optional<QByteArray>> KeychainCredentialStore::readSecret(QString service,
                                                                           QString account)
{
    auto *read = new QKeychain::ReadPasswordJob(service);
    JobPtr job = own(read);
    read->setKey(account);
    co_await runJob(*read);
    if (read->error() == QKeychain::EntryNotFound) {
        if (defaultCollectionLocked())
            throw CredentialStoreError("the keyring is locked");
        co_return std::nullopt;
    }
    if (read->error() != QKeychain::NoError)
        throw CredentialStoreError(describe(*read));
    co_return read->binaryData();
}

QCoro::Task<void> KeychainCredentialStore::writeSecret(QString service, QString account,
                                                       QByteArray secret)
{
    auto *write = new QKeychain::WritePasswordJob(service);
    JobPtr job = own(write);
    write->setKey(account);
    write->setBinaryData(secret);
    co_await runJob(*write);
    if (write->error() != QKeychain::NoError)
        throw CredentialStoreError(describe(*write));
}

} // namespace quillmere::platform
