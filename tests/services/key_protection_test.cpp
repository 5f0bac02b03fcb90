/*
 * Tests API-key sealing. protectApiKey turns a clear key into a value that isProtectedApiKey
 * recognises, and revealApiKey opens it again, using a 32-byte secret kept in the CredentialStore
 * registered as "keychain" under apiKeySecretService() and apiKeySecretAccount(). Each test builds
 * a FakePlatform, registers a real keychain or a memory, unreachable or lockable fake, and awaits
 * the coroutines with test::await. resetKeyProtectionForTesting, called in init and again mid-test
 * to act as a restart, clears the cached secret, so later calls must go back to the store. The
 * checks cover round trips, what reaches preference files and the console, and stores that are
 * locked, reset or hold the wrong secret.
 */
#include "platform/keychain_credential_store.h"
#include "platform/settings_preference_store.h"
#include "services/database.h"
#include "services/key_protection.h"
#include "support/await.h"
#include "support/console_capture.h"
#include "support/fake_credential_stores.h"
#include "support/fake_platform.h"
#include "support/file_access.h"

#include <QCoroTask>
#include <QSqlQuery>
#include <QtTest>

#include <QRandomGenerator>

using namespace quillmere;
using namespace Qt::StringLiterals;

namespace {

// Registers a new system keychain store under "keychain", where the code under test looks for it,
// and returns it so the test can read and write entries directly.
std::shared_ptr<platform::CredentialStore> useKeychain()
{
    auto store = std::make_shared<platform::KeychainCredentialStore>();
    platform::registry().add<platform::CredentialStore>(QStringLiteral("keychain"), store);
    return store;
}

// Returns 32 random bytes, written as eight 32-bit words from the system generator; that is the
// size a generated secret must have, so the result can replace the stored secret.
QByteArray randomSecret()
{
    QByteArray secret(32, Qt::Uninitialized);
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32 *>(secret.data()), 8);
    return secret;
}

// A fixed clear key whose bytes, and a slice of them, are searched for in files and console
// output.
const QString kKey = QStringLiteral("sk-test-0123456789abcdef");

} // namespace

class KeyProtectionTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Gives the tests their own account name for the stored secret.
    void initTestCase() { setApiKeySecretAccountForTesting(QStringLiteral("key-protection-test")); }
    // Clears cached key-protection state before each test function so none reuses a secret loaded
    // by another.
    void init() { resetKeyProtectionForTesting(); }

    // Checks the keychain store alone: a written secret reads back byte for byte, and a missing
    // entry gives an empty optional.
    void keychain_writeThenRead_returnsSecret()
    {
        test::FakePlatform platform;
        auto store = useKeychain();
        const QByteArray secret = randomSecret();
        test::await(
            store->writeSecret(QStringLiteral("quillmere-test"), QStringLiteral("probe"), secret));
        QCOMPARE(test::await(
                     store->readSecret(QStringLiteral("quillmere-test"), QStringLiteral("probe"))),
                 std::optional<QByteArray>(secret));
        QCOMPARE(test::await(store->readSecret(QStringLiteral("quillmere-test"),
                                               QStringLiteral("no-such-entry"))),
                 std::optional<QByteArray>());
    }

    // Empty and non-ASCII keys must survive sealing as well as a plain ASCII key.
    void protectApiKey_roundTrip_revealsPlainKeyAndHidesIt_data()
    {
        QTest::addColumn<QString>("plain");
        QTest::addRow("ascii") << kKey;
        QTest::addRow("empty") << QString();
        QTest::addRow("non-ascii") << QStringLiteral("clé-🔑-ключ");
    }
    void protectApiKey_roundTrip_revealsPlainKeyAndHidesIt()
    {
        QFETCH(QString, plain);
        test::FakePlatform platform;
        useKeychain();
        const QString sealed = test::await(protectApiKey(plain));
        QVERIFY(isProtectedApiKey(sealed));
        QVERIFY(!isProtectedApiKey(plain));
        // Every string contains the empty string, so the containment check is skipped for the
        // empty row.
        if (!plain.isEmpty())
            QVERIFY(!sealed.contains(plain));
        QCOMPARE(test::await(revealApiKey(QStringLiteral("openai"), sealed)),
                 std::optional<QString>(plain));
        // A fresh nonce each time: equal keys do not give equal stored values.
        QVERIFY(test::await(protectApiKey(plain)) != sealed);
    }

    // The first seal must store a 32-byte secret, and a later reveal after a reset must read it
    // back without replacing it.
    void protectApiKey_secretCreatedOnce_storedUnderServiceAndAccount()
    {
        test::FakePlatform platform;
        auto store = useKeychain();
        const QString sealed = test::await(protectApiKey(kKey));
        const auto secret =
            test::await(store->readSecret(apiKeySecretService(), apiKeySecretAccount()));
        QVERIFY(secret.has_value());
        QCOMPARE(secret->size(), 32);
        // A new process (no cache) reads the same secret instead of making another.
        resetKeyProtectionForTesting();
        QCOMPARE(test::await(revealApiKey(QStringLiteral("gemini"), sealed)),
                 std::optional<QString>(kKey));
        // The entry is unchanged after the reveal, so no second secret was written.
        QCOMPARE(test::await(store->readSecret(apiKeySecretService(), apiKeySecretAccount())),
                 secret);
    }

    void protectedCopy_inPreferenceFile_neverHoldsKeyBytes()
    {
        test::FakePlatform platform;
        useKeychain();
        const QString file = platform.dir() + QStringLiteral("/prefs.ini");
        {
            platform::SettingsPreferenceStore prefs(file);
            prefs.setString(QStringLiteral("openai"), test::await(protectApiKey(kKey)));
        }
        QFile f(file);
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QByteArray bytes = f.readAll();
        QVERIFY(!bytes.contains(kKey.toUtf8()));
        // mid(3, 12) takes the twelve characters after "sk-", so not even a slice of the key may
        // appear in clear.
        QVERIFY(!bytes.contains(kKey.mid(3, 12).toUtf8()));
        // A second store opened on the same file must find the sealed value and open it.
        platform::SettingsPreferenceStore reopened(file);
        const auto stored = reopened.getString(QStringLiteral("openai"));
        QVERIFY(stored && isProtectedApiKey(*stored));
        QCOMPARE(test::await(revealApiKey(QStringLiteral("openai"), *stored)),
                 std::optional<QString>(kKey));
    }

    // A value that is not sealed comes back as it is, even though every call to this store would
    // fail.
    void revealApiKey_clearText_returnedUnchanged()
    {
        test::FakePlatform platform;
        platform::registry().add<platform::CredentialStore>(
            QStringLiteral("keychain"), std::make_shared<test::UnreachableCredentialStore>());
        QCOMPARE(test::await(revealApiKey(QStringLiteral("xai"), kKey)),
                 std::optional<QString>(kKey));
    }

    void revealApiKey_unreadable_givesNothingAndNamesOnlyProvider_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addRow("wrong secret") << "wrong-secret";
        QTest::addRow("store unreachable") << "unreachable";
        QTest::addRow("tampered value") << "tampered";
        QTest::addRow("truncated value") << "truncated";
    }
    // Each row spoils the reveal another way; all must give an empty optional and exactly one
    // console line naming the provider, showing neither the key nor the sealed value.
    void revealApiKey_unreadable_givesNothingAndNamesOnlyProvider()
    {
        QFETCH(QString, how);
        test::FakePlatform platform;
        auto store = useKeychain();
        QString sealed = test::await(protectApiKey(kKey));
        resetKeyProtectionForTesting();
        if (how == QLatin1String("wrong-secret")) {
            test::await(
                store->writeSecret(apiKeySecretService(), apiKeySecretAccount(), randomSecret()));
        } else if (how == QLatin1String("unreachable")) {
            platform::registry().add<platform::CredentialStore>(
                QStringLiteral("keychain"), std::make_shared<test::UnreachableCredentialStore>());
        } else if (how == QLatin1String("tampered")) {
            // The box is the base64 text after the last colon; flipping the low bit of its last
            // byte and re-encoding keeps the shape but the box no longer opens.
            const qsizetype boxStart = sealed.lastIndexOf(u':') + 1;
            QByteArray box = QByteArray::fromBase64(sealed.mid(boxStart).toLatin1());
            box[box.size() - 1] = char(box.at(box.size() - 1) ^ 1);
            sealed = sealed.left(boxStart) + QString::fromLatin1(box.toBase64());
        } else {
            // Keeping only the first 20 characters cuts the value short.
            sealed = sealed.left(20);
        }
        test::ConsoleCapture console;
        QCOMPARE(test::await(revealApiKey(QStringLiteral("anthropic"), sealed)),
                 std::optional<QString>());
        const QStringList lines = console.matching(QStringLiteral("anthropic"));
        QCOMPARE(lines.size(), 1);
        QVERIFY(!lines.first().contains(kKey));
        QVERIFY(!lines.first().contains(sealed));
    }

    // Sealing must throw, not fall back to returning the clear key, both when the store fails and
    // when no store is registered at all.
    void protectApiKey_storeUnreachable_failsWithoutClearText()
    {
        test::FakePlatform platform;
        platform::registry().add<platform::CredentialStore>(
            QStringLiteral("keychain"), std::make_shared<test::UnreachableCredentialStore>());
        QVERIFY_THROWS_EXCEPTION(KeyProtectionError, test::await(protectApiKey(kKey)));
        platform::registry().clear();
        QVERIFY_THROWS_EXCEPTION(KeyProtectionError, test::await(protectApiKey(kKey)));
    }

    void revealApiKey_firstFormWithoutKeyId_stillOpens()
    {
        test::FakePlatform platform;
        useKeychain();
        const QString sealed = test::await(protectApiKey(kKey));
        // Values written by earlier versions carry no key id: "qmsb1:" and the box.
        const QString firstForm =
            QStringLiteral("qmsb1:") + sealed.mid(sealed.lastIndexOf(u':') + 1);
        QVERIFY(isProtectedApiKey(firstForm));
        QCOMPARE(test::await(revealApiKey(QStringLiteral("openai"), firstForm)),
                 std::optional<QString>(kKey));
    }

    void lockedStore_neverReplacesSecret_keysReadableOnceUnlocked_data()
    {
        QTest::addColumn<QString>("sealedIn");
        QTest::addRow("database") << "database";
        QTest::addRow("preference copy") << "preferences";
    }
    // Runs once through the database's setApiKey and getApiKey and once through a sealed value in
    // preferences; a locked store must fail reads and saves without ever writing a new secret over
    // the old one.
    void lockedStore_neverReplacesSecret_keysReadableOnceUnlocked()
    {
        QFETCH(QString, sealedIn);
        test::FakePlatform platform;
        AppDatabase::resetInstanceForTesting();
        auto store = std::make_shared<test::LockableCredentialStore>();
        platform::registry().add<platform::CredentialStore>(QStringLiteral("keychain"), store);
        auto database = AppDatabase::instance();
        if (sealedIn == QLatin1String("database"))
            test::await(database->setApiKey(QStringLiteral("openai"), kKey));
        else
            platform.preferences().setString(QStringLiteral("openai"),
                                             test::await(protectApiKey(kKey)));
        // The first seal wrote exactly one secret; that copy and count are checked again after the
        // locked phase.
        const auto secret = store->secrets;
        QCOMPARE(store->writes, 1);

        // The next start: the user dismissed the unlock prompt.
        resetKeyProtectionForTesting();
        store->locked = true;
        test::ConsoleCapture console;
        // The database row needs no sealed value here because getApiKey reads its own stored one.
        const QString sealed = sealedIn == QLatin1String("database")
                                   ? QString()
                                   : *platform.preferences().getString(QStringLiteral("openai"));
        const auto read = sealedIn == QLatin1String("database")
                              ? test::await(database->getApiKey(QStringLiteral("openai")))
                              : test::await(revealApiKey(QStringLiteral("openai"), sealed));
        // The locked store gives nothing, and the console reports the lock in exactly one line.
        QCOMPARE(read, std::optional<QString>());
        QCOMPARE(console.matching(QStringLiteral("locked")).size(), 1);
        // Saving while locked throws instead of making a new secret, so the write count and the
        // stored secret stay as they were.
        QVERIFY_THROWS_EXCEPTION(KeyProtectionError,
                                 test::await(database->setApiKey(QStringLiteral("xai"), kKey)));
        QVERIFY_THROWS_EXCEPTION(KeyProtectionError, test::await(protectApiKey(kKey)));
        QCOMPARE(store->writes, 1);
        QCOMPARE(store->secrets, secret);

        // Unlocked later, and the user turns to the keys: the same secret opens them, and new
        // keys are sealed with it.
        store->locked = false;
        // retryKeyStore comes before the reads, which then open the old key with the secret
        // already stored.
        retryKeyStore();
        const auto reread = sealedIn == QLatin1String("database")
                                ? test::await(database->getApiKey(QStringLiteral("openai")))
                                : test::await(revealApiKey(QStringLiteral("openai"), sealed));
        QCOMPARE(reread, std::optional<QString>(kKey));
        test::await(database->setApiKey(QStringLiteral("xai"), kKey));
        QCOMPARE(test::await(database->getApiKey(QStringLiteral("xai"))),
                 std::optional<QString>(kKey));
        // Still one write: the new key was sealed with the existing secret.
        QCOMPARE(store->writes, 1);
        // Leaves no database singleton behind for later tests.
        AppDatabase::resetInstanceForTesting();
    }

    // After another secret replaces the one used for sealing, the reveal gives nothing and the
    // console names that cause in exactly one line.
    void revealApiKey_sealedWithAnotherSecret_givesNothingAndSaysSo()
    {
        test::FakePlatform platform;
        auto store = std::make_shared<test::MemoryCredentialStore>();
        platform::registry().add<platform::CredentialStore>(QStringLiteral("keychain"), store);
        const QString sealed = test::await(protectApiKey(kKey));
        resetKeyProtectionForTesting();
        test::await(
            store->writeSecret(apiKeySecretService(), apiKeySecretAccount(), randomSecret()));
        test::ConsoleCapture console;
        QCOMPARE(test::await(revealApiKey(QStringLiteral("gemini"), sealed)),
                 std::optional<QString>());
        QCOMPARE(console.matching(QStringLiteral("sealed with another secret")).size(), 1);
    }

    void protectApiKey_concurrentFirstUse_sharesOneSecret()
    {
        test::FakePlatform platform;
        auto store = useKeychain();
        // A previous test's secret would hide a race: start from a store entry we control.
        test::await(
            store->writeSecret(apiKeySecretService(), apiKeySecretAccount(), randomSecret()));
        resetKeyProtectionForTesting();
        // QCoro tasks begin running when created, so both seals start before either is awaited and
        // both begin with no cached secret.
        auto a = protectApiKey(QStringLiteral("a"));
        auto b = protectApiKey(QStringLiteral("b"));
        const QString sa = test::await(std::move(a));
        const QString sb = test::await(std::move(b));
        // After another reset only the secret in the store is available, so both values opening
        // proves both seals used it.
        resetKeyProtectionForTesting();
        QCOMPARE(test::await(revealApiKey(QStringLiteral("gemini"), sa)),
                 std::optional<QString>(QStringLiteral("a")));
        QCOMPARE(test::await(revealApiKey(QStringLiteral("gemini"), sb)),
                 std::optional<QString>(QStringLiteral("b")));
    }

    // A lock for making the secret that no live process holds (empty, or naming another host)
    // is taken over instead of failing every save after ten seconds.
    void secretLock_abandoned_secretMadeWithoutWaiting_data()
    {
        QTest::addColumn<QByteArray>("lockContents");
        QTest::addRow("empty") << QByteArray();
        // This row's lock file holds data that a process on another host would write.
        QTest::addRow("another host") << QByteArray("4242\nQuillmere\nelsewhere.example\n");
    }
    void secretLock_abandoned_secretMadeWithoutWaiting()
    {
        QFETCH(QByteArray, lockContents);
        test::FakePlatform platform;
        auto store = std::make_shared<test::MemoryCredentialStore>();
        platform::registry().add<platform::CredentialStore>(QStringLiteral("keychain"), store);
        // Leaves a lock file beside the database file in the platform directory before sealing
        // starts.
        QVERIFY(test::leaveOldFile(QDir(platform.dir()).filePath(u"prompts.sqlite.secret-lock"_s),
                                   lockContents));
        // The seal must finish and open, which can happen only if the lock is taken over.
        const QString sealed = test::await(protectApiKey(kKey));
        QCOMPARE(test::await(revealApiKey(QStringLiteral("openai"), sealed)),
                 std::optional<QString>(kKey));
    }

    // A keyring reset: the store is unlocked but its entry is gone. The sealed keys stay as they
    // are (they can never be opened), the console says so once, a new secret is made and a key
    // saved now opens after a restart.
    void storeReset_entryGone_newSecretKeySavedOpensAfterRestart()
    {
        test::FakePlatform platform;
        AppDatabase::resetInstanceForTesting();
        auto store = std::make_shared<test::MemoryCredentialStore>();
        platform::registry().add<platform::CredentialStore>(QStringLiteral("keychain"), store);
        auto database = AppDatabase::instance();
        test::await(database->setApiKey(QStringLiteral("openai"), kKey));
        // Reads the raw api_key column for a provider through database->run; a missing row gives a
        // null QVariant and so an empty string.
        const auto storedValue = [&](const QString &provider) {
            return test::await(database->run([provider](QSqlDatabase &c) {
                       QSqlQuery q(c);
                       q.prepare(u"SELECT api_key FROM api_keys WHERE provider = ?"_s);
                       q.addBindValue(provider);
                       return q.exec() && q.next() ? q.value(0) : QVariant();
                   }))
                .toString();
        };
        const QString oldSealed = storedValue(QStringLiteral("openai"));

        // Removes the secret's entry while the store stays unlocked.
        store->forget();
        resetKeyProtectionForTesting(); // the next start
        test::ConsoleCapture console;
        // The old key cannot be opened once its secret is gone.
        QCOMPARE(test::await(database->getApiKey(QStringLiteral("openai"))),
                 std::optional<QString>());
        retryKeyStore(); // the user saves a key
        test::await(database->setApiKey(QStringLiteral("xai"), u"xai-new"_s));
        test::await(database->setApiKey(QStringLiteral("gemini"), u"gemini-new"_s));
        // Two saves after the reset, yet the console says once that old keys can never be opened
        // again.
        QCOMPARE(console.matching(u"can never be opened again"_s).size(), 1);
        // The old sealed value is left untouched in the table.
        QCOMPARE(storedValue(QStringLiteral("openai")), oldSealed);
        QVERIFY(storedValue(QStringLiteral("xai")).left(22) != oldSealed.left(22));

        // Another restart: the new key opens with the new stored secret, while the old one still
        // gives nothing.
        resetKeyProtectionForTesting();
        QCOMPARE(test::await(database->getApiKey(QStringLiteral("xai"))),
                 std::optional<QString>(u"xai-new"_s));
        QCOMPARE(test::await(database->getApiKey(QStringLiteral("openai"))),
                 std::optional<QString>());
        // The clear key never appears in console output during any of this.
        QVERIFY(console.matching(kKey).isEmpty());
        AppDatabase::resetInstanceForTesting();
    }
};

QTEST_GUILESS_MAIN(KeyProtectionTest)
#include "key_protection_test.moc"
