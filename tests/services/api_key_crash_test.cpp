/*
 * Checks that API keys written by separate writer processes stay readable and sound when two
 * writers run at once or when a writer is killed abruptly. The first test starts two writer
 * children on one data folder and waits for both to print ready. It then releases them together
 * with go and afterwards reopens the database in this process to read each provider's key. The
 * second test repeatedly starts a writer, waits for a round marker on its output and kills it
 * after a short random delay. It then adds every value that run may have stored to a growing set,
 * and checkFile inspects the SQLite file against that set.
 */
#include "platform/keychain_credential_store.h"
#include "services/database.h"
#include "services/key_protection.h"
#include "support/await.h"
#include "support/fake_credential_stores.h"
#include "support/fake_platform.h"

#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QSet>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QtTest>

using namespace quillmere;

// A writer process is killed with SIGKILL at random moments while it replaces the keys of the
// four providers; after every kill the file must be sound and hold only values really written.
class ApiKeyCrashTest : public QObject
{
    Q_OBJECT

    static void checkFile(QSqlDatabase &db, const QStringList &providers,
                          const QSet<QString> &written)
    {
        // Runs SQLite's integrity check first; any result other than a single row reading ok fails
        // the test.
        QSqlQuery q(db);
        QVERIFY(q.exec(QStringLiteral("PRAGMA integrity_check")));
        QVERIFY(q.next());
        QCOMPARE(q.value(0).toString(), QStringLiteral("ok"));
        // A writer killed while the file was being created may leave no table yet.
        if (!db.tables().contains(QStringLiteral("api_keys")))
            return;
        // A provider outside the given list fails the test, as does a provider with more than one
        // row.
        QVERIFY(
            q.exec(QStringLiteral("SELECT provider, COUNT(*) FROM api_keys GROUP BY provider")));
        while (q.next()) {
            QVERIFY(providers.contains(q.value(0).toString()));
            QVERIFY2(q.value(1).toInt() <= 1, qPrintable(q.value(0).toString()));
        }
        QVERIFY(q.exec(QStringLiteral("SELECT provider, api_key FROM api_keys")));
        while (q.next()) {
            const QString provider = q.value(0).toString();
            const QString stored = q.value(1).toString();
            // Each stored value must still be in protected form, open through revealApiKey and be
            // in written. For example, gemini-7-2 is accepted only once run 7 has reported round
            // 2.
            QVERIFY(isProtectedApiKey(stored));
            const auto plain = test::await(revealApiKey(provider, stored));
            QVERIFY2(plain.has_value(), qPrintable(provider));
            QVERIFY2(plain->startsWith(provider + QLatin1Char('-')), qPrintable(provider));
            QVERIFY2(written.contains(*plain), qPrintable(provider));
        }
    }

private Q_SLOTS:
    // Two windows on one data folder save their first keys at the same moment: one secret is
    // made, and both keys open with it afterwards.
    void setApiKey_twoProcessesFirstKeysAtOnce_everyKeyOpens()
    {
        test::FakePlatform platform;
        QTemporaryDir keyring;
        const QString account = QStringLiteral("first-key-test");
        const QStringList providers{QStringLiteral("gemini"), QStringLiteral("openai")};
        std::vector<std::unique_ptr<QProcess>> writers;
        for (const QString &provider : providers) {
            auto &child = writers.emplace_back(std::make_unique<QProcess>());
            child->setProcessChannelMode(QProcess::ForwardedErrorChannel);
            child->start(
                QStringLiteral(QUILLMERE_KEY_WRITER),
                {QStringLiteral("first-key"), platform.dir(), keyring.path(), account, provider});
            QVERIFY2(child->waitForStarted(), qPrintable(child->errorString()));
        }
        // Every child must announce ready before either receives go, so both first saves start as
        // close together as the pipes allow.
        for (auto &child : writers) {
            while (!child->canReadLine())
                QVERIFY2(child->waitForReadyRead(30000), "writer did not start");
            QCOMPARE(child->readLine(), QByteArray("ready\n"));
        }
        for (auto &child : writers) {
            child->write("go\n");
            QVERIFY(child->waitForBytesWritten(10000));
        }
        // Each writer must exit with code 0 and print exactly saved, with no other output.
        for (auto &child : writers) {
            QVERIFY(child->waitForFinished(30000));
            QCOMPARE(child->exitCode(), 0);
            QCOMPARE(child->readAllStandardOutput(), QByteArray("saved\n"));
        }

        // The next start, in either window.
        setApiKeySecretAccountForTesting(account);
        // Reads use a folder-backed store over the same keyring directory the children were given,
        // so the keys open only with a secret stored there.
        platform::registry().add<platform::CredentialStore>(
            QStringLiteral("keychain"), std::make_shared<test::FolderCredentialStore>(
                                            keyring.path(), std::chrono::milliseconds(0)));
        // Resetting makes the next instance() open the file again; the second reset keeps this
        // instance from reaching later tests.
        AppDatabase::resetInstanceForTesting();
        for (const QString &provider : providers)
            QCOMPARE(test::await(AppDatabase::instance()->getApiKey(provider)),
                     std::optional<QString>(QStringLiteral("key-") + provider));
        AppDatabase::resetInstanceForTesting();
    }

    void setApiKey_killedAtRandomMoments_fileStaysSoundWithWrittenValues()
    {
        test::FakePlatform platform;
        const QString account = QStringLiteral("crash-test");
        setApiKeySecretAccountForTesting(account);
        platform::registry().add<platform::CredentialStore>(
            QStringLiteral("keychain"), std::make_shared<platform::KeychainCredentialStore>());
        test::await(protectApiKey(QStringLiteral("warm-up"))); // the secret exists before any child

        // The seed is logged so a failing sequence of delays can be replayed by fixing it.
        const quint32 seed = QRandomGenerator::global()->generate();
        qInfo("seed %u", seed);
        QRandomGenerator random(seed);
        const QStringList providers{QStringLiteral("gemini"), QStringLiteral("openai"),
                                    QStringLiteral("anthropic"), QStringLiteral("xai")};
        QSet<QString> written; // every value a writer may have stored
        int killsDuringRounds = 0;
        int killsInsideWrites = 0;
        const int kills = 100;

        for (int run = 0; run < kills; ++run) {
            QProcess child;
            child.setProcessChannelMode(QProcess::SeparateChannels);
            child.start(QStringLiteral(QUILLMERE_KEY_WRITER),
                        {platform.dir(), account, QString::number(run)});
            QVERIFY2(child.waitForStarted(), qPrintable(child.errorString()));
            // Most kills land in steady writing; every fourth may also hit the open and migration.
            const QByteArray awaited = run % 4 == 0 ? "round 0" : "round 1";
            QByteArray output;
            while (!output.contains(awaited)) {
                QVERIFY2(child.waitForReadyRead(30000), "writer stopped writing");
                output += child.readAllStandardOutput();
            }
            // bounded(n) yields 0 to n-1, so runs 0, 4, 8 and so on wait up to 79 ms and the rest
            // up to 29 ms.
            QTest::qWait(int(random.bounded(run % 4 == 0 ? 80 : 30)));
            child.kill(); // SIGKILL
            QVERIFY(child.waitForFinished(10000));
            QCOMPARE(child.exitStatus(), QProcess::CrashExit);
            output += child.readAllStandardOutput();

            // Takes the highest round the writer reported before dying. Output ending in round 2
            // gives 2, and -1 means no round line was seen.
            int lastRound = -1;
            for (const QByteArray &line : output.split('\n'))
                if (line.startsWith("round "))
                    lastRound = line.mid(6).toInt();
            QVERIFY(lastRound >= 0);
            if (lastRound > 0)
                ++killsDuringRounds;
            // Rounds 0 through lastRound count as possibly written, since the kill may land inside
            // the last one. With run 5 and lastRound 2, this adds gemini-5-0 through xai-5-2,
            // which is twelve values.
            for (int round = 0; round <= lastRound; ++round)
                for (const QString &p : providers)
                    written.insert(p + QLatin1Char('-') + QString::number(run) + QLatin1Char('-')
                                   + QString::number(round));

            // A journal left behind means the kill interrupted a write; opening rolls it back.
            if (QFileInfo(platform.dir() + QStringLiteral("/prompts.sqlite-journal")).size() > 0)
                ++killsInsideWrites;
            // A connection name unique to each run avoids clashing with a connection left from an
            // earlier run.
            const QString name = QStringLiteral("check-") + QString::number(run);
            {
                // The handle lives only inside this block, so it is gone before removeDatabase
                // releases the connection.
                QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
                db.setDatabaseName(platform.dir() + QStringLiteral("/prompts.sqlite"));
                QVERIFY(db.open());
                checkFile(db, providers, written);
                db.close();
            }
            // A failed QVERIFY inside checkFile returns only from checkFile, so the failure is
            // checked here to stop further runs.
            if (QTest::currentTestFailed())
                return;
            QSqlDatabase::removeDatabase(name);
        }
        // Reports how many kills fell after the first round and how many left a non-empty journal.
        qInfo("%d of %d kills came after the first round, %d interrupted a write",
              killsDuringRounds, kills, killsInsideWrites);
    }
};

// Runs the tests without a GUI application object.
QTEST_GUILESS_MAIN(ApiKeyCrashTest)
#include "api_key_crash_test.moc"
