#include "platform/keychain_credential_store.h"

#include <QCoroFuture>
#include <QPromise>
#include <qt6keychain/keychain.h>

#include <memory>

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
} // namespace

QCoro::Task<std::optional<QByteArray>> KeychainCredentialStore::readSecret(QString service,
                                                                           QString account)
{
    auto *read = new QKeychain::ReadPasswordJob(service);
    JobPtr job = own(read);
    read->setKey(account);
    co_await runJob(*read);
    if (read->error() == QKeychain::EntryNotFound)
        co_return std::nullopt;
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
