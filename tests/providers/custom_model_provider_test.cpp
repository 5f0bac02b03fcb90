// The API-key holder and the custom-model holder over fake database operations, with the real
// key protection over an in-memory credential store.

#include "platform/credential_store.h"
#include "providers/custom_model_provider.h"
#include "services/key_protection.h"
#include "support/await.h"
#include "support/console_capture.h"
#include "support/fake_credential_stores.h"
#include "support/fake_model_store.h"
#include "support/fake_platform.h"

#include <QCoroFuture>
#include <QPromise>
#include <QtTest>

using namespace Qt::StringLiterals;
using namespace quillmere;
using quillmere::test::await;
using quillmere::test::ConsoleCapture;

namespace {
using Key = std::optional<QString>;

// ApiKeyStore kept in a map. Each operation can be made to throw through its flag, and reads of
// one provider can be held back through a promise until the test releases them.
class FakeKeyStore final : public ApiKeyStore
{
public:
    // A held read waits on the promise's future until release() finishes it. The failGet check
    // comes only afterwards, so a held read can still fail. An absent name gives an empty
    // optional, while an empty stored text gives a present empty key.
    QCoro::Task<std::optional<QString>> getApiKey(QString provider) override
    {
        if (gatedProvider == provider && gate) {
            QFuture<void> opened = gate->future();
            co_await opened;
        }
        if (failGet)
            throw std::runtime_error("disk I/O error");
        const auto it = keys.find(provider);
        co_return it == keys.end() ? Key() : Key(*it);
    }
    // Throws before touching the map, so a refused set leaves the old value in place, as a real
    // database would.
    QCoro::Task<void> setApiKey(QString provider, QString key) override
    {
        if (failSet)
            throw std::runtime_error("database is locked");
        keys.insert(provider, key);
        co_return;
    }
    // Same rule as for setApiKey: on failure the map keeps the key.
    QCoro::Task<void> deleteApiKey(QString provider) override
    {
        if (failDelete)
            throw std::runtime_error("database is locked");
        keys.remove(provider);
        co_return;
    }

    /// Holds reads of `provider` until release().
    void holdReadsOf(const QString &provider)
    {
        // Only reads of this one provider wait. The other providers are answered at once, so a
        // load can stop partway through.
        gatedProvider = provider;
        gate = std::make_shared<QPromise<void>>();
        // Started but not finished, the future stays pending until release().
        gate->start();
    }
    // Call only after holdReadsOf, which creates the gate.
    void release() { gate->finish(); }

    // Provider name to stored text. Tests fill this directly to set what the database holds.
    QMap<QString, QString> keys;
    bool failGet = false;
    bool failSet = false;
    bool failDelete = false;
    QString gatedProvider;
    std::shared_ptr<QPromise<void>> gate;
};

// One custom-model row for a Google model, with badge EXPERIMENTAL and the given id. The values
// follow the aggregate's member order.
AIModel customRow(std::int64_t id, const QString &name, const QString &code)
{
    return AIModel{name, u"d"_s, AIBrand::google, code, 1000, u"EXPERIMENTAL"_s, id};
}

// Builds expected entries in the order gemini, openai, anthropic, xai. Comparisons with
// state().entries() therefore also check that the map keeps this order.
QList<ApiKeyMap::Entry> entries(Key gemini, Key openai, Key anthropic, Key xai)
{
    return {
        {u"gemini"_s, gemini}, {u"openai"_s, openai}, {u"anthropic"_s, anthropic}, {u"xai"_s, xai}};
}

// Turns a protected preference text back into the key, waiting synchronously. The provider name
// defaults to a fixed test value.
Key revealed(const QString &stored, const QString &provider = u"test"_s)
{
    return await(revealApiKey(provider, stored));
}
} // namespace

class CustomModelProviderTest : public QObject
{
    Q_OBJECT

    std::unique_ptr<test::FakePlatform> m_platform;
    // Shared with each notifier, so the test can change the stored keys and failure flags after
    // the notifier exists.
    std::shared_ptr<FakeKeyStore> m_keys;

    test::FakePreferenceStore &prefs() { return m_platform->preferences(); }
    Key pref(const QString &name) { return prefs().getString(name); }

private Q_SLOTS:
    // Each test gets a new platform with its preferences and a new in-memory credential store
    // under "keychain", which protection and reveal use. It also gets a new key store.
    void init()
    {
        m_platform = std::make_unique<test::FakePlatform>();
        platform::registry().add<platform::CredentialStore>(
            u"keychain"_s, std::make_shared<test::MemoryCredentialStore>());
        m_keys = std::make_shared<FakeKeyStore>();
    }
    void cleanup() { m_platform.reset(); }

    // Database keys become the state as they are, and an empty text counts as present: anthropic
    // logs true. Copies for the present keys reach the preferences later, hence QTRY. They are
    // written protected and reveal back to the same text. Absent keys get no copy, and the secret
    // never reaches the console.
    void load_databaseKeys_publishedAndCopiedProtected()
    {
        ConsoleCapture console;
        m_keys->keys = {{u"gemini"_s, u"g-secret-1"_s}, {u"anthropic"_s, QString()}};
        auto notifier = std::make_shared<ApiKeyNotifier>(m_keys);
        await(notifier->_loadApiKeys());

        QCOMPARE(notifier->state().entries(),
                 entries(u"g-secret-1"_s, std::nullopt, QString(), std::nullopt));
        QVERIFY(console.contains(u"[ApiKeyNotifier] Loaded keys from database - Gemini: true, "
                                 "OpenAI: false, Anthropic: true, xAI: false"_s));
        QTRY_VERIFY(pref(u"gemini"_s) && pref(u"anthropic"_s));
        QVERIFY(isProtectedApiKey(*pref(u"gemini"_s)));
        QCOMPARE(revealed(*pref(u"gemini"_s)), Key(u"g-secret-1"_s));
        QCOMPARE(revealed(*pref(u"anthropic"_s)), Key(QString()));
        QVERIFY(!pref(u"openai"_s) && !pref(u"xai"_s));
        QVERIFY(console.matching(u"g-secret-1"_s).isEmpty());
    }

    // With nothing in the database, every brand is none. An existing clear-text preference copy is
    // neither removed nor rewritten: processEvents gives queued writes a chance to run first.
    void load_emptyDatabase_allNoneAndCopiesUntouched()
    {
        prefs().setString(u"openai"_s, u"old-clear"_s);
        auto notifier = std::make_shared<ApiKeyNotifier>(m_keys);
        await(notifier->_loadApiKeys());
        QCoreApplication::processEvents();
        QCOMPARE(notifier->state().entries(),
                 entries(std::nullopt, std::nullopt, std::nullopt, std::nullopt));
        QCOMPARE(prefs().keys(), QStringList{u"openai"_s});
        QCOMPARE(pref(u"openai"_s), Key(u"old-clear"_s));
    }

    // When the database read throws, the load falls back to the preference copies. A protected
    // copy is revealed to its key, and a clear-text copy is taken as it is. The error is logged
    // once, and the fallback writes nothing back. Neither secret is logged.
    void load_databaseFails_takesPreferenceCopies()
    {
        ConsoleCapture console;
        prefs().setString(u"gemini"_s, await(protectApiKey(u"g-secret-2"_s)));
        prefs().setString(u"xai"_s, u"x-clear"_s);
        m_keys->failGet = true;
        auto notifier = std::make_shared<ApiKeyNotifier>(m_keys);
        await(notifier->_loadApiKeys());

        QCOMPARE(notifier->state().entries(),
                 entries(u"g-secret-2"_s, std::nullopt, std::nullopt, u"x-clear"_s));
        QCOMPARE(console.matching(u"[ApiKeyNotifier] Error loading from database: disk I/O error"_s)
                     .size(),
                 1);
        QVERIFY(console.contains(u"[ApiKeyNotifier] Loaded keys from preferences - Gemini: true, "
                                 "OpenAI: false, Anthropic: false, xAI: true"_s));
        QCOMPARE(pref(u"xai"_s), Key(u"x-clear"_s)); // nothing written in the fallback
        QVERIFY(console.matching(u"g-secret-2"_s).isEmpty());
        QVERIFY(console.matching(u"x-clear"_s).isEmpty());
    }

    // Rows: the load succeeds from the database, or falls back to the preferences.
    void load_extraNameFromBefore_dropped_data()
    {
        QTest::addColumn<bool>("databaseFails");
        QTest::addRow("from the database") << false;
        QTest::addRow("from the preference copies") << true;
    }
    // A name outside the four brands, left in a preloaded map, disappears after the load whichever
    // source answers. The preloaded gemini value is also replaced by none, because neither source
    // holds one.
    void load_extraNameFromBefore_dropped()
    {
        QFETCH(bool, databaseFails);
        m_keys->failGet = databaseFails;
        auto notifier = std::make_shared<ApiKeyNotifier>(m_keys);
        QList<ApiKeyMap::Entry> preloaded =
            entries(u"g"_s, std::nullopt, std::nullopt, std::nullopt);
        preloaded.append({u"other"_s, u"x"_s});
        notifier->initializeWithKeys(ApiKeyMap(preloaded));
        await(notifier->_loadApiKeys());
        QCOMPARE(notifier->state().entries(),
                 entries(std::nullopt, std::nullopt, std::nullopt, std::nullopt));
    }

    // A clear-text preference copy of a key the database holds is rewritten in protected form. The
    // rewrite is asynchronous, hence QTRY.
    void load_clearTextCopy_rewrittenProtected()
    {
        prefs().setString(u"openai"_s, u"o-secret"_s);
        m_keys->keys = {{u"openai"_s, u"o-secret"_s}};
        auto notifier = std::make_shared<ApiKeyNotifier>(m_keys);
        await(notifier->_loadApiKeys());
        QTRY_VERIFY(isProtectedApiKey(pref(u"openai"_s).value_or(QString())));
        QCOMPARE(revealed(*pref(u"openai"_s)), Key(u"o-secret"_s));
    }

    // Only the credential store is registered again, so no preference store exists. The load then
    // ends without applying the database value, and the preloaded map stays as it was.
    void load_noPreferenceStore_endsAndKeepsValue()
    {
        platform::registry().clear();
        platform::registry().add<platform::CredentialStore>(
            u"keychain"_s, std::make_shared<test::MemoryCredentialStore>());
        m_keys->keys = {{u"openai"_s, u"from-db"_s}};
        auto notifier = std::make_shared<ApiKeyNotifier>(m_keys);
        const ApiKeyMap preloaded(entries(std::nullopt, u"pre"_s, std::nullopt, std::nullopt));
        notifier->initializeWithKeys(preloaded);
        await(notifier->_loadApiKeys());
        QCOMPARE(notifier->state(), preloaded);
    }

    // Replaces the whole state with the given map and logs a single line. No store is read or
    // written.
    void initializeWithKeys_map_replacesValue()
    {
        ConsoleCapture console;
        auto notifier = std::make_shared<ApiKeyNotifier>(m_keys);
        const ApiKeyMap keys(entries(u"a"_s, std::nullopt, u"c"_s, std::nullopt));
        notifier->initializeWithKeys(keys);
        QCOMPARE(notifier->state(), keys);
        QCOMPARE(console.lines(),
                 QStringList{u"[ApiKeyNotifier] Initializing with preloaded keys map"_s});
    }

    // A set that reaches the database reports KeyStoredIn::database. It updates memory, the
    // database and a protected preference copy, logging three lines in that order.
    void setApiKey_stores_memoryDatabaseAndProtectedCopy()
    {
        auto notifier = std::make_shared<ApiKeyNotifier>(m_keys);
        ConsoleCapture console;
        QCOMPARE(await(notifier->setApiKey(u"sk-new-1"_s, u"openai"_s)), KeyStoredIn::database);
        QCOMPARE(notifier->state().value(u"openai"_s), Key(u"sk-new-1"_s));
        QCOMPARE(m_keys->keys.value(u"openai"_s), u"sk-new-1"_s);
        QVERIFY(isProtectedApiKey(*pref(u"openai"_s)));
        QCOMPARE(revealed(*pref(u"openai"_s)), Key(u"sk-new-1"_s));
        QCOMPARE(console.lines(),
                 (QStringList{u"[ApiKeyNotifier] Setting new openai API key"_s,
                              u"[ApiKeyNotifier] Updated in-memory state for openai API key"_s,
                              u"[ApiKeyNotifier] Successfully set openai API key in database and "
                              "preferences"_s}));
    }

    // An empty key is kept as a present value, not as none. A reload therefore reports xAI as
    // true, since the key store now holds an empty text for it.
    void setApiKey_emptyText_storedAsPresent()
    {
        auto notifier = std::make_shared<ApiKeyNotifier>(m_keys);
        await(notifier->setApiKey(QString(), u"xai"_s));
        QCOMPARE(notifier->state().value(u"xai"_s), Key(QString()));
        ConsoleCapture console;
        await(notifier->_loadApiKeys());
        QVERIFY(console.matching(u"xAI: true"_s).size() == 1);
    }

    // The database refuses the set, so the key goes to memory and to the protected preference
    // copy, and the result is preferencesOnly. mid(2) skips the two lines that every set logs
    // first.
    void setApiKey_databaseFails_preferencesOnly()
    {
        m_keys->failSet = true;
        auto notifier = std::make_shared<ApiKeyNotifier>(m_keys);
        ConsoleCapture console;
        QCOMPARE(await(notifier->setApiKey(u"sk-new-2"_s, u"anthropic"_s)),
                 KeyStoredIn::preferencesOnly);
        QCOMPARE(notifier->state().value(u"anthropic"_s), Key(u"sk-new-2"_s));
        QCOMPARE(revealed(*pref(u"anthropic"_s)), Key(u"sk-new-2"_s));
        QCOMPARE(console.lines().mid(2),
                 (QStringList{u"[ApiKeyNotifier] Error setting anthropic API key in database: "
                              "database is locked"_s,
                              u"[ApiKeyNotifier] Saved anthropic API key to preferences only"_s}));
    }

    // With the registry cleared there is neither a preference store nor a credential store.
    // Together with the refused database write, the result is nowhere. Memory still takes the key,
    // and the error line never contains the secret.
    void setApiKey_bothStoresFail_keptInMemory()
    {
        platform::registry().clear(); // neither preferences nor credential store
        m_keys->failSet = true;
        auto notifier = std::make_shared<ApiKeyNotifier>(m_keys);
        ConsoleCapture console;
        QCOMPARE(await(notifier->setApiKey(u"sk-new-3"_s, u"gemini"_s)), KeyStoredIn::nowhere);
        QCOMPARE(notifier->state().value(u"gemini"_s), Key(u"sk-new-3"_s));
        QCOMPARE(
            console.matching(u"[ApiKeyNotifier] Failed to save gemini API key anywhere: "_s).size(),
            1);
        QVERIFY(console.matching(u"sk-new-3"_s).isEmpty());
    }

    // Deleting leaves the brand in the map with none, so contains() stays true. The key is removed
    // from the database and the preference copy is removed too.
    void deleteApiKey_keepsNameWithNone()
    {
        m_keys->keys = {{u"openai"_s, u"o"_s}};
        prefs().setString(u"openai"_s, u"copy"_s);
        auto notifier = std::make_shared<ApiKeyNotifier>(m_keys);
        notifier->initializeWithKeys(
            ApiKeyMap(entries(u"g"_s, u"o"_s, std::nullopt, std::nullopt)));
        ConsoleCapture console;
        await(notifier->deleteApiKey(u"openai"_s));
        QCOMPARE(notifier->state().entries(),
                 entries(u"g"_s, std::nullopt, std::nullopt, std::nullopt));
        QVERIFY(notifier->state().contains(u"openai"_s));
        QVERIFY(!m_keys->keys.contains(u"openai"_s));
        QVERIFY(!pref(u"openai"_s));
        QCOMPARE(
            console.lines(),
            (QStringList{u"[ApiKeyNotifier] Deleting openai API key"_s,
                         u"[ApiKeyNotifier] Updated in-memory state for openai API key removal"_s,
                         u"[ApiKeyNotifier] Successfully deleted openai API key from database "
                         "and preferences"_s}));
    }

    // A refused database delete still removes the preference copy and reports preferences only.
    void deleteApiKey_databaseFails_preferencesOnly()
    {
        m_keys->failDelete = true;
        prefs().setString(u"xai"_s, u"copy"_s);
        auto notifier = std::make_shared<ApiKeyNotifier>(m_keys);
        ConsoleCapture console;
        await(notifier->deleteApiKey(u"xai"_s));
        QVERIFY(!pref(u"xai"_s));
        QCOMPARE(console.lines().mid(2),
                 (QStringList{u"[ApiKeyNotifier] Error deleting xai API key from database: "
                              "database is locked"_s,
                              u"[ApiKeyNotifier] Deleted xai API key from preferences only"_s}));
    }

    // The database did not take the change, so it still holds the older state: a later load
    // keeps what memory holds until a change reaches the database again.
    void load_changeDatabaseRefused_memoryKept_data()
    {
        QTest::addColumn<bool>("deleting");
        QTest::addRow("set") << false;
        QTest::addRow("delete") << true;
    }
    // The database holds o-old and refuses the change, so a reload keeps the changed value (o-new,
    // or none) instead of bringing o-old back. The preference copy must match that value. Once a
    // set reaches the database again, a later load takes whatever the database holds
    // (o-elsewhere).
    void load_changeDatabaseRefused_memoryKept()
    {
        QFETCH(bool, deleting);
        m_keys->keys = {{u"openai"_s, u"o-old"_s}};
        m_keys->failSet = m_keys->failDelete = true;
        auto notifier = std::make_shared<ApiKeyNotifier>(m_keys);
        await(notifier->_loadApiKeys());
        const Key kept = deleting ? Key() : Key(u"o-new"_s);
        if (deleting)
            await(notifier->deleteApiKey(u"openai"_s));
        else
            await(notifier->setApiKey(u"o-new"_s, u"openai"_s));
        await(notifier->_loadApiKeys());
        QCOMPARE(notifier->state().value(u"openai"_s), kept);
        // Several event-loop passes let any queued preference write run before the copy is
        // checked.
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
        const auto copy = pref(u"openai"_s); // the load copies no older key over it
        QCOMPARE(copy ? revealed(*copy) : Key(), kept);

        m_keys->failSet = m_keys->failDelete = false;
        await(notifier->setApiKey(u"o-stored"_s, u"openai"_s));
        m_keys->keys.insert(u"openai"_s, u"o-elsewhere"_s);
        await(notifier->_loadApiKeys());
        QCOMPARE(notifier->state().value(u"openai"_s), Key(u"o-elsewhere"_s));
    }

    // A load is stopped partway, after gemini and openai have been read as g-old and o-old.
    // Changes are made while it waits. When the load finishes, its earlier reads must not undo
    // them: openai stays o-new and gemini stays deleted, in both the state and the preference
    // copies.
    void changeDuringLoad_notUndoneByLoad()
    {
        m_keys->keys = {{u"gemini"_s, u"g-old"_s}, {u"openai"_s, u"o-old"_s}};
        m_keys->holdReadsOf(u"xai"_s); // the load has read the others when it stops here
        auto notifier = std::make_shared<ApiKeyNotifier>(m_keys);
        auto load = notifier->_loadApiKeys();

        await(notifier->setApiKey(u"o-new"_s, u"openai"_s));
        await(notifier->deleteApiKey(u"gemini"_s));
        m_keys->release();
        // The task is moved into await so it runs to the end here, after the changes.
        await(std::move(load));

        QCOMPARE(notifier->state().entries(),
                 entries(std::nullopt, u"o-new"_s, std::nullopt, std::nullopt));
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
        QCOMPARE(revealed(*pref(u"openai"_s)), Key(u"o-new"_s));
        QVERIFY(!pref(u"gemini"_s));
    }

    // The per-brand key providers derive from apiKeyProvider, here built over this test's key
    // store. A change notifies only the watchers of the brand whose value changed: setting
    // anthropic touches neither watcher, setting openai to its current text "o" fires nothing, and
    // deleting openai fires once.
    void keyProviders_change_notifyOnlyTheirOwnWatchers()
    {
        auto keys = m_keys;
        // The lambda holds its own copy of the shared pointer, so the key store lives as long as
        // the container needs it.
        state::Container c({apiKeyProvider.overrideWith(
            [keys](state::Ref &) { return std::make_shared<ApiKeyNotifier>(keys); })});
        c.notifier(apiKeyProvider)
            .initializeWithKeys(ApiKeyMap(entries(u"g"_s, u"o"_s, std::nullopt, std::nullopt)));
        int geminiCalls = 0;
        int openAICalls = 0;
        auto s1 = c.listen(geminiApiKeyProvider, [&](const Key &, const Key &) { ++geminiCalls; });
        auto s2 = c.listen(openAIApiKeyProvider, [&](const Key &, const Key &) { ++openAICalls; });
        await(c.notifier(apiKeyProvider).setApiKey(u"a"_s, u"anthropic"_s));
        QCOMPARE(c.read(anthropicApiKeyProvider), Key(u"a"_s));
        await(c.notifier(apiKeyProvider).setApiKey(u"o"_s, u"openai"_s)); // same text
        QCOMPARE(geminiCalls, 0);
        QCOMPARE(openAICalls, 0);
        await(c.notifier(apiKeyProvider).deleteApiKey(u"openai"_s));
        QCOMPARE(openAICalls, 1);
        QCOMPARE(c.read(openAIApiKeyProvider), Key());
        QCOMPARE(c.read(xAIApiKeyProvider), Key());
        QCOMPARE(geminiCalls, 0);
    }

    // create() starts the load itself, without an await, so the test waits for the state with
    // QTRY. The log gives the count, then one line per model with name and code in store order.
    void customModels_creation_loadsAndLogs()
    {
        auto store = std::make_shared<test::FakeModelStore>();
        store->rows = {customRow(3, u"Mine"_s, u"gemini-x"_s), customRow(7, u"Two"_s, u"y"_s)};
        ConsoleCapture console;
        auto notifier = CustomModelsNotifier::create(store);
        QTRY_COMPARE(notifier->state().size(), 2);
        QCOMPARE(notifier->state().at(0)->id, std::optional<std::int64_t>(3));
        QCOMPARE(console.lines(),
                 (QStringList{u"[CustomModelsNotifier] Initializing and loading models"_s,
                              u"[CustomModelsNotifier] Loaded 2 custom models"_s,
                              u"[CustomModelsNotifier] Loaded model: Mine (gemini-x)"_s,
                              u"[CustomModelsNotifier] Loaded model: Two (y)"_s}));
    }

    // An update for an id the store lacks (9) logs a failure and leaves the state unchanged. With
    // the right id (3) it reports success and the list reloads asynchronously.
    void customModels_update_reloadsOrReportsFailure()
    {
        auto store = std::make_shared<test::FakeModelStore>();
        store->rows = {customRow(3, u"Mine"_s, u"gemini-x"_s)};
        auto notifier = std::make_shared<CustomModelsNotifier>(store);
        await(notifier->_loadModels());
        const auto before = notifier->state();

        ConsoleCapture console;
        await(notifier->updateModel(customRow(3, u"Renamed"_s, u"gemini-z"_s), 9));
        QCOMPARE(console.lines(),
                 (QStringList{u"[CustomModelsNotifier] Updating model ID 9: Renamed (gemini-z)"_s,
                              u"[CustomModelsNotifier] Failed to update model"_s}));
        QCOMPARE(notifier->state(), before);

        await(notifier->updateModel(customRow(3, u"Renamed"_s, u"gemini-z"_s), 3));
        QVERIFY(console.contains(u"[CustomModelsNotifier] Model updated successfully"_s));
        QTRY_COMPARE(notifier->state().constFirst()->name, u"Renamed"_s);
    }

    // Deleting a missing id (4) logs a failure and keeps the one row. Deleting id 3 succeeds, and
    // the list empties after the reload.
    void customModels_delete_reloadsOrReportsFailure()
    {
        auto store = std::make_shared<test::FakeModelStore>();
        store->rows = {customRow(3, u"Mine"_s, u"gemini-x"_s)};
        auto notifier = std::make_shared<CustomModelsNotifier>(store);
        await(notifier->_loadModels());
        ConsoleCapture console;
        await(notifier->deleteModel(4));
        QCOMPARE(console.lines(),
                 (QStringList{u"[CustomModelsNotifier] Deleting model with ID: 4"_s,
                              u"[CustomModelsNotifier] Failed to delete model"_s}));
        QCOMPARE(notifier->state().size(), 1);
        await(notifier->deleteModel(3));
        QVERIFY(console.contains(u"[CustomModelsNotifier] Model deleted successfully"_s));
        QTRY_COMPARE(notifier->state().size(), 0);
    }

    void customModels_writeFailsUnawaited_reachesConsole_data()
    {
        QTest::addColumn<bool>("remove");
        QTest::addColumn<QString>("line");
        QTest::addRow("update")
            << false << u"[CustomModelsNotifier] Error updating model: database is locked"_s;
        QTest::addRow("delete")
            << true << u"[CustomModelsNotifier] Error deleting model: database is locked"_s;
    }
    // With writes failing, the error line must appear while no one awaits the task. The state
    // stays as loaded.
    void customModels_writeFailsUnawaited_reachesConsole()
    {
        QFETCH(bool, remove);
        QFETCH(QString, line);
        auto store = std::make_shared<test::FakeModelStore>();
        store->rows = {customRow(3, u"Mine"_s, u"gemini-x"_s)};
        auto notifier = std::make_shared<CustomModelsNotifier>(store);
        await(notifier->_loadModels());
        const auto before = notifier->state();
        store->failWrites = true;
        ConsoleCapture console;
        // Nobody waits for the task, as with the dialogs: the line must come from the operation.
        auto started = remove ? notifier->deleteModel(3)
                              : notifier->updateModel(customRow(3, u"New"_s, u"g"_s), 3);
        // Waits for the line before awaiting, so the line cannot come from the await itself.
        QTRY_COMPARE(console.matching(line).size(), 1);
        // Ends the task before the notifier and store go out of scope.
        await(std::move(started));
        QCOMPARE(notifier->state(), before);
    }

    // A failing load leaves the list empty, and the store's error text reaches the console once.
    void customModels_loadFails_listStaysEmpty()
    {
        auto store = std::make_shared<test::FakeModelStore>();
        store->failLoad = true;
        ConsoleCapture console;
        auto notifier = CustomModelsNotifier::create(store);
        QTRY_COMPARE(console.matching(u"no such table: custom_models"_s).size(), 1);
        QCOMPARE(notifier->state().size(), 0);
    }
};

QTEST_GUILESS_MAIN(CustomModelProviderTest)
#include "custom_model_provider_test.moc"
