// Helper for the crash test: sets the keys of the four providers round after round until it is
// killed. Prints "round N" before each round so the parent knows which values may be stored.
// Usage: quillmere_key_writer DOCUMENTS_DIR SECRET_ACCOUNT RUN_ID
//
// With "first-key", saves one key with no secret stored yet, as a second window on the same data
// folder may at the same moment: prints "ready", waits for a line on standard input, saves
// "key-PROVIDER" and prints "saved".
// Usage: quillmere_key_writer first-key DOCUMENTS_DIR KEYRING_DIR SECRET_ACCOUNT PROVIDER

#include "platform/keychain_credential_store.h"
#include "services/database.h"
#include "services/key_protection.h"
#include "support/fake_credential_stores.h"
#include "support/fake_platform.h"

#include <QCoreApplication>
#include <QTimer>

#include <cstdio>

using namespace quillmere;

namespace {
QCoro::Task<void> writeForever(QString run)
{
    const QStringList providers{QStringLiteral("gemini"), QStringLiteral("openai"),
                                QStringLiteral("anthropic"), QStringLiteral("xai")};
    for (int round = 0;; ++round) {
        std::printf("round %d\n", round);
        std::fflush(stdout);
        for (const QString &provider : providers) {
            const QString value =
                provider + QLatin1Char('-') + run + QLatin1Char('-') + QString::number(round);
            co_await AppDatabase::instance()->setApiKey(provider, value);
        }
    }
}
} // namespace

int firstKey(QCoreApplication &app, const QStringList &args)
{
    auto &r = platform::registry();
    r.add<platform::AppDirectories>(QStringLiteral("app_directories"),
                                    std::make_shared<test::FakeAppDirectories>(args[2]));
    r.add<platform::CredentialStore>(
        QStringLiteral("keychain"),
        std::make_shared<test::FolderCredentialStore>(args[3], std::chrono::milliseconds(300)));
    setApiKeySecretAccountForTesting(args[4]);
    std::printf("ready\n");
    std::fflush(stdout);
    char go[16];
    if (!std::fgets(go, sizeof go, stdin))
        return 2;

    QCoro::Task<void> task;
    QTimer::singleShot(0, &app, [&] {
        task = [](QString provider) -> QCoro::Task<void> {
            try {
                co_await AppDatabase::instance()->setApiKey(provider,
                                                            QStringLiteral("key-") + provider);
                std::printf("saved\n");
                std::fflush(stdout);
                QCoreApplication::exit(0);
            } catch (const std::exception &e) {
                std::fprintf(stderr, "key writer failed: %s\n", e.what());
                QCoreApplication::exit(1);
            }
        }(args[5]);
    });
    return app.exec();
}

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() == 6 && args[1] == QLatin1String("first-key"))
        return firstKey(app, args);
    if (args.size() != 4) {
        std::fprintf(stderr, "usage: quillmere_key_writer DIR ACCOUNT RUN\n");
        return 2;
    }
    auto &r = platform::registry();
    r.add<platform::AppDirectories>(QStringLiteral("app_directories"),
                                    std::make_shared<test::FakeAppDirectories>(args[1]));
    r.add<platform::CredentialStore>(QStringLiteral("keychain"),
                                     std::make_shared<platform::KeychainCredentialStore>());
    setApiKeySecretAccountForTesting(args[2]);

    QCoro::Task<void> task;
    QTimer::singleShot(0, &app, [&] {
        task = [](QString run) -> QCoro::Task<void> {
            try {
                co_await writeForever(run);
            } catch (const std::exception &e) {
                std::fprintf(stderr, "key writer failed: %s\n", e.what());
                QCoreApplication::exit(1);
            }
        }(args[3]);
    });
    return app.exec();
}
