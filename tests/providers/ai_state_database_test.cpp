// The key and custom-model holders through their default definitions, over the real database.

#include "platform/credential_store.h"
#include "providers/custom_model_provider.h"
#include "screens/ai_model_selection_screen_state.h"
#include "services/database.h"
#include "services/key_protection.h"
#include "support/await.h"
#include "support/console_capture.h"
#include "support/fake_credential_stores.h"
#include "support/fake_platform.h"

#include <QSqlQuery>
#include <QtTest>

using namespace Qt::StringLiterals;
using namespace quillmere;

namespace {

// Adds one custom model row through SQL on the database's own connection and blocks until the
// insert has run. Only the name varies. is_experimental is 1, which the catalogue later shows as
// the EXPERIMENTAL badge.
void insertCustomModel(const QString &name)
{
    test::await(AppDatabase::instance()->run([name](QSqlDatabase &c) {
        QSqlQuery q(c);
        q.prepare(u"INSERT INTO custom_models (name, description, model_code, context_window, "
                  "is_experimental, created_at, updated_at) VALUES (?, 'd', 'gemini-x', 1000, 1, "
                  "100, 100)"_s);
        q.addBindValue(name);
        return QVariant(q.exec());
    }));
}
} // namespace

class AiStateDatabaseTest : public QObject
{
    Q_OBJECT

    std::unique_ptr<test::FakePlatform> m_platform;

private Q_SLOTS:
    // Each test gets a new database instance and a new key-protection state, so keys and models
    // from an earlier test do not carry over. The in-memory credential store is registered after
    // the new platform is made.
    void init()
    {
        AppDatabase::resetInstanceForTesting();
        resetKeyProtectionForTesting();
        m_platform = std::make_unique<test::FakePlatform>();
        platform::registry().add<platform::CredentialStore>(
            u"keychain"_s, std::make_shared<test::MemoryCredentialStore>());
    }
    void cleanup()
    {
        AppDatabase::resetInstanceForTesting();
        m_platform.reset();
    }

    // A key set through one container must be found by a second container through the database
    // alone. The inner scope destroys the first container before the second is made. The secret
    // text must never reach the console.
    void apiKeys_setThenFreshContainer_loadedFromDatabase()
    {
        test::ConsoleCapture console;
        {
            state::Container c;
            auto &keys = c.notifier(apiKeyProvider);
            // Waits until the startup load has logged exactly once before any write is made.
            QTRY_COMPARE(console.matching(u"[ApiKeyNotifier] Loaded keys from database"_s).size(),
                         1);
            test::await(keys.setApiKey(u"sk-db-1"_s, u"openai"_s));
            QVERIFY(console.contains(u"[ApiKeyNotifier] Successfully set openai API key in "
                                     "database and preferences"_s));
        }
        // Reads the database directly, so the check does not depend on either container's memory.
        QCOMPARE(test::await(AppDatabase::instance()->getApiKey(u"openai"_s)),
                 std::optional<QString>(u"sk-db-1"_s));
        state::Container fresh;
        QTRY_COMPARE(fresh.read(openAIApiKeyProvider), std::optional<QString>(u"sk-db-1"_s));
        QCOMPARE(fresh.read(geminiApiKeyProvider), std::optional<QString>());
        QVERIFY(console.matching(u"sk-db-1"_s).isEmpty());
    }

    void customModels_updateAndDelete_reloadCatalogue()
    {
        insertCustomModel(u"Mine"_s);
        state::Container c;
        // After the delete below the catalogue holds 16 entries, so here the one inserted row
        // makes 17 and comes last, with its database id set.
        QTRY_COMPARE(c.read(aiModelsProvider).size(), 17);
        const AIModelPtr mine = c.read(aiModelsProvider).constLast();
        QCOMPARE(mine->badge, std::optional<QString>(u"EXPERIMENTAL"_s));
        QVERIFY(mine->id);

        // Edits a copy and updates it by the row's id. The catalogue reloads asynchronously, hence
        // the QTRY.
        AIModel edited = *mine;
        edited.name = u"Renamed"_s;
        test::await(c.notifier(customModelsProvider).updateModel(edited, *mine->id));
        QTRY_COMPARE(c.read(aiModelsProvider).constLast()->name, u"Renamed"_s);

        test::await(c.notifier(customModelsProvider).deleteModel(*mine->id));
        QTRY_COMPARE(c.read(aiModelsProvider).size(), 16);
    }
};

QTEST_GUILESS_MAIN(AiStateDatabaseTest)
#include "ai_state_database_test.moc"
