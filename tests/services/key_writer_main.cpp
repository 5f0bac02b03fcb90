// Helper for the crash test: sets the keys of the four providers round after round until it is
// killed. Prints "round N" before each round so the parent knows which values may be stored.
// Usage: quillmere_key_writer DOCUMENTS_DIR SECRET_ACCOUNT RUN_ID

#include "platform/keychain_credential_store.h"
#include "services/database.h"
#include "services/key_protection.h"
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

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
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
