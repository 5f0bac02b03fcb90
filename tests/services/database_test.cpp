#include "platform/keychain_credential_store.h"
#include "services/database.h"
#include "services/key_protection.h"
#include "support/await.h"
#include "support/fake_credential_stores.h"
#include "support/fake_platform.h"

#include <QFile>
#include <QRandomGenerator>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QtTest>

using namespace quillmere;

namespace {

using Rows = QList<QVariantList>;

Rows queryOn(QSqlDatabase &db, const QString &sql, const QVariantList &args = {})
{
    QSqlQuery q(db);
    if (!q.prepare(sql))
        throw DatabaseError(q.lastError().text().toStdString());
    for (const QVariant &a : args)
        q.addBindValue(a);
    if (!q.exec())
        throw DatabaseError(q.lastError().text().toStdString());
    Rows rows;
    while (q.next()) {
        QVariantList row;
        for (int i = 0; i < q.record().count(); ++i)
            row << q.value(i);
        rows << row;
    }
    return rows;
}

/// A direct connection to a database file, for building old files and inspecting results.
class RawFile
{
public:
    explicit RawFile(const QString &path)
        : m_name(QStringLiteral("raw-") + QString::number(++s_counter))
    {
        m_db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_name);
        m_db.setDatabaseName(path);
        if (!m_db.open())
            qFatal("cannot open fixture file");
    }
    ~RawFile()
    {
        m_db.close();
        m_db = QSqlDatabase();
        QSqlDatabase::removeDatabase(m_name);
    }
    Rows query(const QString &sql, const QVariantList &args = {})
    {
        return queryOn(m_db, sql, args);
    }

private:
    static inline int s_counter = 0;
    QString m_name;
    QSqlDatabase m_db;
};

// Runs raw SQL on the application's own connection, in issue order with its statements.
Rows onConnection(AppDatabase &db, const QString &sql, const QVariantList &args = {})
{
    return test::await(db.run([sql, args](QSqlDatabase &c) {
               return QVariant::fromValue(queryOn(c, sql, args));
           }))
        .value<Rows>();
}

QStringList column0(const Rows &rows)
{
    QStringList out;
    for (const auto &r : rows)
        out << r.value(0).toString();
    return out;
}

const QStringList kAllTables = {QStringLiteral("custom_prompts"), QStringLiteral("custom_models"),
                                QStringLiteral("api_keys"), QStringLiteral("chat_conversations"),
                                QStringLiteral("chat_messages")};

CustomPrompt prompt(QString name, QString text = QStringLiteral("Explain {file_contents}"),
                    CustomPromptType type = CustomPromptType::analysis)
{
    return CustomPrompt(std::move(name), std::move(text), type);
}

} // namespace

class DatabaseTest : public QObject
{
    Q_OBJECT

    std::unique_ptr<test::FakePlatform> m_platform;
    QString m_file;

    AppDatabase &db() { return *AppDatabase::instance(); }
    QStringList tables()
    {
        RawFile raw(m_file);
        return column0(raw.query(
            QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT "
                           "LIKE 'sqlite_%' ORDER BY rowid")));
    }
    int userVersion()
    {
        RawFile raw(m_file);
        return raw.query(QStringLiteral("PRAGMA user_version")).value(0).value(0).toInt();
    }
    void insertModel(const QString &name, int experimental)
    {
        onConnection(db(),
                     QStringLiteral("INSERT INTO custom_models (name, description, model_code, "
                                    "context_window, is_experimental, created_at, updated_at) "
                                    "VALUES (?, 'd', 'gemini-x', 1000, ?, 100, 100)"),
                     {name, experimental});
    }

private Q_SLOTS:
    void initTestCase() { setApiKeySecretAccountForTesting(QStringLiteral("database-test")); }
    void init()
    {
        AppDatabase::resetInstanceForTesting();
        resetKeyProtectionForTesting();
        m_platform = std::make_unique<test::FakePlatform>();
        platform::registry().add<platform::CredentialStore>(
            QStringLiteral("keychain"), std::make_shared<platform::KeychainCredentialStore>());
        m_file = m_platform->dir() + QStringLiteral("/prompts.sqlite");
    }
    void cleanup()
    {
        AppDatabase::resetInstanceForTesting();
        m_platform.reset();
    }

    // --- file, schema, migration ------------------------------------------------------------

    void instance_beforeFirstStatement_touchesNoFile()
    {
        QCOMPARE(AppDatabase::instance().get(), AppDatabase::instance().get());
        QVERIFY(!QFile::exists(m_file));
        test::await(db().getAllPrompts());
        QVERIFY(QFile::exists(m_file));
    }

    void open_newFile_createsFiveTablesInOrderAtVersion4()
    {
        test::await(db().getAllPrompts());
        QCOMPARE(tables(), kAllTables);
        QCOMPARE(userVersion(), 4);
    }

    void createTableStatement_eachTable_isExactAndStoredAsWritten_data()
    {
        QTest::addColumn<int>("index");
        QTest::addColumn<QString>("statement");
        QTest::addRow("custom_prompts")
            << 0
            << "CREATE TABLE IF NOT EXISTS \"custom_prompts\" (\"id\" INTEGER NOT NULL PRIMARY KEY "
               "AUTOINCREMENT, \"name\" TEXT NOT NULL, \"prompt\" TEXT NOT NULL, \"type\" TEXT NOT "
               "NULL, \"created_at\" INTEGER NOT NULL, \"updated_at\" INTEGER NOT NULL);";
        QTest::addRow("custom_models")
            << 1
            << "CREATE TABLE IF NOT EXISTS \"custom_models\" (\"id\" INTEGER NOT NULL PRIMARY KEY "
               "AUTOINCREMENT, \"name\" TEXT NOT NULL, \"description\" TEXT NOT NULL, "
               "\"model_code\" TEXT NOT NULL, \"context_window\" INTEGER NOT NULL, "
               "\"is_experimental\" INTEGER NOT NULL DEFAULT 0 CHECK (\"is_experimental\" IN (0, "
               "1)), \"created_at\" INTEGER NOT NULL, \"updated_at\" INTEGER NOT NULL);";
        QTest::addRow("api_keys")
            << 2
            << "CREATE TABLE IF NOT EXISTS \"api_keys\" (\"id\" INTEGER NOT NULL PRIMARY KEY "
               "AUTOINCREMENT, \"provider\" TEXT NOT NULL, \"api_key\" TEXT NOT NULL, "
               "\"updated_at\" INTEGER NOT NULL);";
        QTest::addRow("chat_conversations")
            << 3
            << "CREATE TABLE IF NOT EXISTS \"chat_conversations\" (\"id\" INTEGER NOT NULL "
               "PRIMARY KEY AUTOINCREMENT, \"title\" TEXT NOT NULL, \"model_code\" TEXT NOT NULL, "
               "\"created_at\" INTEGER NOT NULL, \"updated_at\" INTEGER NOT NULL);";
        QTest::addRow("chat_messages")
            << 4
            << "CREATE TABLE IF NOT EXISTS \"chat_messages\" (\"id\" INTEGER NOT NULL PRIMARY KEY "
               "AUTOINCREMENT, \"conversation_id\" INTEGER NOT NULL REFERENCES chat_conversations "
               "(id), \"role\" TEXT NOT NULL, \"content\" TEXT NOT NULL, \"timestamp\" INTEGER "
               "NOT NULL, \"token_count\" INTEGER NULL);";
    }
    void createTableStatement_eachTable_isExactAndStoredAsWritten()
    {
        QFETCH(int, index);
        QFETCH(QString, statement);
        const TableInfo *table = db().allTables().at(size_t(index));
        QCOMPARE(table->createTableStatement(), statement);
        test::await(db().getAllPrompts());
        RawFile raw(m_file);
        // SQLite keeps the text but drops "IF NOT EXISTS" and the final semicolon.
        QString stored = statement;
        stored.replace(QStringLiteral("IF NOT EXISTS "), QString());
        stored.chop(1);
        QCOMPARE(raw.query(QStringLiteral("SELECT sql FROM sqlite_master WHERE name = ?"),
                           {table->sqlName()})
                     .value(0)
                     .value(0)
                     .toString(),
                 stored);
    }

    void open_oldFile_migratesByUserVersion_data()
    {
        QTest::addColumn<int>("version");
        QTest::addColumn<QStringList>("existing");
        QTest::addColumn<QStringList>("expected");
        const QStringList promptsOnly{QStringLiteral("custom_prompts")};
        QTest::addRow("version 0 with prompts") << 0 << promptsOnly << kAllTables;
        QTest::addRow("version 1") << 1 << promptsOnly << kAllTables;
        QTest::addRow("version 1, models already there") << 1 << kAllTables.mid(0, 2) << kAllTables;
        QTest::addRow("version 3") << 3 << kAllTables.mid(0, 3) << kAllTables;
        QTest::addRow("version 4 unchanged") << 4 << promptsOnly << promptsOnly;
        QTest::addRow("version 6 gains nothing") << 6 << promptsOnly << promptsOnly;
    }
    void open_oldFile_migratesByUserVersion()
    {
        QFETCH(int, version);
        QFETCH(QStringList, existing);
        QFETCH(QStringList, expected);
        const QString oldPrompts = QStringLiteral(
            "CREATE TABLE custom_prompts (id INTEGER NOT NULL PRIMARY KEY AUTOINCREMENT, name TEXT "
            "NOT NULL, prompt TEXT NOT NULL, type TEXT NOT NULL, created_at INTEGER NOT NULL, "
            "updated_at INTEGER NOT NULL)");
        {
            RawFile raw(m_file);
            raw.query(oldPrompts);
            raw.query(QStringLiteral("INSERT INTO custom_prompts (name, prompt, type, created_at, "
                                     "updated_at) VALUES ('Old', 'Keep me', 'improver', 10, 20)"));
            for (int i = 1; i < existing.size(); ++i)
                raw.query(db().allTables().at(size_t(i))->createTableStatement());
            raw.query(QStringLiteral("PRAGMA user_version = ") + QString::number(version));
        }
        const CustomPromptList prompts = test::await(db().getAllPrompts());
        QCOMPARE(prompts.size(), 1);
        QCOMPARE(prompts.first()->name, QStringLiteral("Old"));
        QCOMPARE(prompts.first()->type, CustomPromptType::improver);
        QCOMPARE(tables(), expected);
        QCOMPARE(userVersion(), 4);
        // An existing table is never rewritten.
        RawFile raw(m_file);
        QCOMPARE(raw.query(QStringLiteral("SELECT sql FROM sqlite_master WHERE name = "
                                          "'custom_prompts'"))
                     .value(0)
                     .value(0)
                     .toString(),
                 oldPrompts);
    }

    void open_noDocumentsFolder_failsThenRetriesOnNextStatement()
    {
        platform::registry().clear();
        QVERIFY_THROWS_EXCEPTION(DatabaseError, test::await(db().getAllPrompts()));
        platform::registry().add<platform::AppDirectories>(
            QStringLiteral("app_directories"),
            std::make_shared<test::FakeAppDirectories>(m_platform->dir()));
        QCOMPARE(test::await(db().getAllPrompts()).size(), 0);
        QCOMPARE(userVersion(), 4);
    }

    // --- checks and encodings ---------------------------------------------------------------

    void createPrompt_lengthRules_failWithExactLines_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("lines"); // empty: accepted
        const QString astral = QString::fromUcs4(U"\U0001F600");
        QTest::addRow("name 100 units") << QString(100, u'a') << "p"
                                        << "";
        QTest::addRow("name 101 units") << QString(101, u'a') << "p"
                                        << "• name: Must at most be 100 characters long.\n";
        QTest::addRow("astral counts two, 100") << QString(98, u'a') + astral << "p"
                                                << "";
        QTest::addRow("astral counts two, 101") << QString(99, u'a') + astral << "p"
                                                << "• name: Must at most be 100 characters long.\n";
        QTest::addRow("empty name") << ""
                                    << "p"
                                    << "• name: Must at least be 1 characters long.\n";
        QTest::addRow("empty prompt") << "n"
                                      << ""
                                      << "• prompt: Must at least be 1 characters long.\n";
        QTest::addRow("long prompt") << "n" << QString(100000, u'x') << "";
        QTest::addRow("both, in column order") << ""
                                               << ""
                                               << "• name: Must at least be 1 characters long.\n"
                                                  "• prompt: Must at least be 1 characters long.\n";
    }
    void createPrompt_lengthRules_failWithExactLines()
    {
        QFETCH(QString, name);
        QFETCH(QString, text);
        QFETCH(QString, lines);
        if (lines.isEmpty()) {
            const qint64 id = test::await(db().createPrompt(prompt(name, text)));
            const auto all = test::await(db().getAllPrompts());
            QCOMPARE(all.size(), 1);
            QCOMPARE(all.first()->id, std::optional<qint64>(id));
            QCOMPARE(all.first()->name, name);
            return;
        }
        try {
            test::await(db().createPrompt(prompt(name, text)));
            QFAIL("no validation error");
        } catch (const DataValidationError &e) {
            QVERIFY2(e.message().startsWith(QStringLiteral("Sorry, CustomPromptsCompanion(")),
                     qPrintable(e.message()));
            QVERIFY(e.message().endsWith(QStringLiteral(" cannot be used for that because: \n")
                                         + lines));
            QCOMPARE(QString::fromUtf8(e.what()),
                     QStringLiteral("DataValidationError: ") + e.message());
        }
        QCOMPARE(test::await(db().getAllPrompts()).size(), 0);
    }

    void validateIntegrity_missingType_failsAsRequired()
    {
        auto row =
            CustomPromptsCompanion::insert(QStringLiteral("n"), QStringLiteral("p"),
                                           CustomPromptType::analysis, QDateTime(), QDateTime());
        row.type.reset();
        try {
            db().customPrompts().validateIntegrity(row);
            QFAIL("no validation error");
        } catch (const DataValidationError &e) {
            QVERIFY(e.message().endsWith(
                QStringLiteral("because: \n• type: This value was required, but isn't present\n")));
        }
        QVERIFY(!QFile::exists(m_file));
    }

    void dateTime_fractionOfSecond_isDroppedOnWrite_data()
    {
        QTest::addColumn<QDate>("date");
        QTest::addColumn<QTime>("time");
        QTest::addColumn<QTime>("expected");
        QTest::addRow("noon") << QDate(2024, 5, 6) << QTime(12, 0, 0, 900) << QTime(12, 0, 0);
        QTest::addRow("before 1970")
            << QDate(1969, 12, 31) << QTime(23, 59, 59, 500) << QTime(23, 59, 59);
    }
    void dateTime_fractionOfSecond_isDroppedOnWrite()
    {
        QFETCH(QDate, date);
        QFETCH(QTime, time);
        QFETCH(QTime, expected);
        const QDateTime written(date, time);
        test::await(db().createPrompt(CustomPrompt(QStringLiteral("n"), QStringLiteral("p"),
                                                   CustomPromptType::analysis, std::nullopt,
                                                   written, written)));
        const auto read = test::await(db().getAllPrompts()).first();
        QCOMPARE(read->createdAt, QDateTime(date, expected));
        QCOMPARE(read->updatedAt.time(), expected);
        QCOMPARE(read->createdAt.timeSpec(), Qt::LocalTime);
    }

    void getAllPrompts_typeNotExactName_failsWholeList_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addRow("capitalised") << "Analysis";
        QTest::addRow("unknown") << "summary";
    }
    void getAllPrompts_typeNotExactName_failsWholeList()
    {
        QFETCH(QString, type);
        test::await(db().createPrompt(prompt(QStringLiteral("good"))));
        onConnection(db(),
                     QStringLiteral("INSERT INTO custom_prompts (name, prompt, type, created_at, "
                                    "updated_at) VALUES ('bad', 'p', ?, 1, 1)"),
                     {type});
        QVERIFY_THROWS_EXCEPTION(DatabaseError, test::await(db().getAllPrompts()));
    }

    void getAllCustomModels_nullInNotNullColumn_failsRead()
    {
        {
            RawFile raw(m_file);
            raw.query(QStringLiteral(
                "CREATE TABLE custom_models (id INTEGER PRIMARY KEY AUTOINCREMENT, name TEXT, "
                "description TEXT, model_code TEXT, context_window INTEGER, is_experimental "
                "INTEGER, created_at INTEGER, updated_at INTEGER)"));
            raw.query(QStringLiteral("INSERT INTO custom_models (name, description, model_code, "
                                     "context_window, is_experimental, created_at, updated_at) "
                                     "VALUES (NULL, 'd', 'c', 1, 0, 1, 1)"));
            raw.query(QStringLiteral("PRAGMA user_version = 4"));
        }
        QVERIFY_THROWS_EXCEPTION(DatabaseError, test::await(db().getAllCustomModels()));
    }

    void getAllCustomModels_booleanEncoding_anyNonZeroIsTrue()
    {
        {
            RawFile raw(m_file);
            raw.query(QStringLiteral(
                "CREATE TABLE custom_models (id INTEGER PRIMARY KEY AUTOINCREMENT, name TEXT, "
                "description TEXT, model_code TEXT, context_window INTEGER, is_experimental "
                "INTEGER, created_at INTEGER, updated_at INTEGER)"));
            raw.query(QStringLiteral("INSERT INTO custom_models (name, description, model_code, "
                                     "context_window, is_experimental, created_at, updated_at) "
                                     "VALUES ('m', 'd', 'c', 1, 7, 1, 1)"));
            raw.query(QStringLiteral("PRAGMA user_version = 4"));
        }
        QCOMPARE(test::await(db().getAllCustomModels()).first()->badge,
                 std::optional<QString>(QStringLiteral("EXPERIMENTAL")));
    }

    // --- prompts ----------------------------------------------------------------------------

    void getAllPrompts_afterCreates_ascendingIdsWithFields()
    {
        const qint64 a = test::await(db().createPrompt(prompt(QStringLiteral("A"))));
        const qint64 b = test::await(db().createPrompt(prompt(
            QStringLiteral("B"), QStringLiteral("Q: {question}"), CustomPromptType::improver)));
        QVERIFY(b > a);
        const auto all = test::await(db().getAllPrompts());
        QCOMPARE(all.size(), 2);
        QCOMPARE(all.at(0)->id, std::optional<qint64>(a));
        QCOMPARE(all.at(1)->name, QStringLiteral("B"));
        QCOMPARE(all.at(1)->prompt, QStringLiteral("Q: {question}"));
        QCOMPARE(all.at(1)->type, CustomPromptType::improver);
        QCOMPARE(onConnection(db(), QStringLiteral("SELECT type FROM custom_prompts ORDER BY id")),
                 (Rows{{QStringLiteral("analysis")}, {QStringLiteral("improver")}}));
    }

    void updatePrompt_withoutId_returnsFalseWithoutStatement()
    {
        QVERIFY(!test::await(db().updatePrompt(prompt(QStringLiteral("x")))));
        QVERIFY(!QFile::exists(m_file)); // not even opened
    }

    void updatePrompt_unknownId_returnsFalse()
    {
        test::await(db().createPrompt(prompt(QStringLiteral("x"))));
        CustomPrompt p = prompt(QStringLiteral("y"));
        p.id = 999;
        QVERIFY(!test::await(db().updatePrompt(p)));
    }

    void updatePrompt_existing_writesNowAsUpdatedAtAndKeepsCreatedAt()
    {
        const QDateTime old = QDateTime::currentDateTime().addDays(-30);
        const QDateTime created = old.addDays(-1);
        const qint64 id = test::await(db().createPrompt(prompt(QStringLiteral("x"))));
        CustomPrompt p(QStringLiteral("renamed"), QStringLiteral("new text"),
                       CustomPromptType::improver, id, created, old);
        const qint64 before = QDateTime::currentSecsSinceEpoch();
        QVERIFY(test::await(db().updatePrompt(p)));
        const auto rows =
            onConnection(db(),
                         QStringLiteral("SELECT name, prompt, type, created_at, updated_at FROM "
                                        "custom_prompts WHERE id = ?"),
                         {id});
        QCOMPARE(rows.size(), 1);
        QCOMPARE(rows[0][0].toString(), QStringLiteral("renamed"));
        QCOMPARE(rows[0][1].toString(), QStringLiteral("new text"));
        QCOMPARE(rows[0][2].toString(), QStringLiteral("improver"));
        QCOMPARE(rows[0][3].toLongLong(), created.toSecsSinceEpoch());
        QVERIFY(rows[0][4].toLongLong() >= before);
    }

    void updatePrompt_tooLongName_failsAndKeepsRow()
    {
        const qint64 id = test::await(db().createPrompt(prompt(QStringLiteral("x"))));
        CustomPrompt p = prompt(QString(101, u'n'));
        p.id = id;
        QVERIFY_THROWS_EXCEPTION(DataValidationError, test::await(db().updatePrompt(p)));
        QCOMPARE(test::await(db().getAllPrompts()).first()->name, QStringLiteral("x"));
    }

    void deletePrompt_storedAndMissing_returnsRowCount()
    {
        const qint64 id = test::await(db().createPrompt(prompt(QStringLiteral("x"))));
        QCOMPARE(test::await(db().deletePrompt(id + 1)), 0);
        QCOMPARE(test::await(db().deletePrompt(id)), 1);
        QCOMPARE(test::await(db().getAllPrompts()).size(), 0);
    }

    void statements_issuedWithoutWaiting_runInIssueOrder()
    {
        auto create = db().createPrompt(prompt(QStringLiteral("first")));
        auto list = db().getAllPrompts();
        auto remove = db().deletePrompt(1);
        auto after = db().getAllPrompts();
        QCOMPARE(test::await(std::move(create)), qint64(1));
        QCOMPARE(test::await(std::move(list)).size(), 1);
        QCOMPARE(test::await(std::move(remove)), 1);
        QCOMPARE(test::await(std::move(after)).size(), 0);
    }

    // --- API keys ---------------------------------------------------------------------------

    void setApiKey_twice_leavesOneRowWithSecondValue()
    {
        test::await(db().setApiKey(QStringLiteral("openai"), QStringLiteral("sk-first")));
        test::await(db().setApiKey(QStringLiteral("openai"), QStringLiteral("sk-second")));
        QCOMPARE(onConnection(db(), QStringLiteral("SELECT COUNT(*) FROM api_keys WHERE provider "
                                                   "= 'openai'"))[0][0]
                     .toInt(),
                 1);
        QCOMPARE(test::await(db().getApiKey(QStringLiteral("openai"))),
                 std::optional<QString>(QStringLiteral("sk-second")));
        QCOMPARE(test::await(db().getApiKey(QStringLiteral("OpenAI"))), std::optional<QString>());
    }

    void setApiKey_emptyKey_storedAndReadAsEmpty()
    {
        test::await(db().setApiKey(QStringLiteral("gemini"), QString()));
        QCOMPARE(test::await(db().getApiKey(QStringLiteral("gemini"))),
                 std::optional<QString>(QString()));
    }

    void setApiKey_keys_neverInDatabaseFileInClear()
    {
        const QStringList keys{QStringLiteral("AIzaSyD-gemini-secret-123"),
                               QStringLiteral("sk-openai-secret-456"),
                               QStringLiteral("sk-ant-secret-789"), QStringLiteral("xai-secret-0")};
        const QStringList providers{QStringLiteral("gemini"), QStringLiteral("openai"),
                                    QStringLiteral("anthropic"), QStringLiteral("xai")};
        for (int round = 0; round < 2; ++round)
            for (int i = 0; i < 4; ++i)
                test::await(db().setApiKey(providers[i], keys[i]));
        const auto stored = onConnection(db(), QStringLiteral("SELECT api_key FROM api_keys"));
        QCOMPARE(stored.size(), 4);
        for (const auto &row : stored)
            QVERIFY(isProtectedApiKey(row[0].toString()));
        AppDatabase::resetInstanceForTesting(); // flush and close
        for (const QString &suffix : {QString(), QStringLiteral("-journal")}) {
            QFile f(m_file + suffix);
            if (!f.open(QIODevice::ReadOnly))
                continue;
            const QByteArray bytes = f.readAll();
            for (const QString &key : keys) {
                QVERIFY(!bytes.contains(key.toUtf8()));
                QVERIFY(!bytes.contains(
                    QByteArray(reinterpret_cast<const char *>(key.utf16()), key.size() * 2)));
            }
        }
    }

    void getApiKey_clearTextRow_returnedThenUpgradedOnSet()
    {
        test::await(db().getAllPrompts());
        onConnection(db(), QStringLiteral("INSERT INTO api_keys (provider, api_key, updated_at) "
                                          "VALUES ('anthropic', 'sk-ant-plain', 1)"));
        QCOMPARE(test::await(db().getApiKey(QStringLiteral("anthropic"))),
                 std::optional<QString>(QStringLiteral("sk-ant-plain")));
        test::await(db().setApiKey(QStringLiteral("anthropic"), QStringLiteral("sk-ant-plain")));
        const auto rows = onConnection(db(), QStringLiteral("SELECT api_key FROM api_keys"));
        QCOMPARE(rows.size(), 1);
        QVERIFY(isProtectedApiKey(rows[0][0].toString()));
        QCOMPARE(test::await(db().getApiKey(QStringLiteral("anthropic"))),
                 std::optional<QString>(QStringLiteral("sk-ant-plain")));
    }

    void getApiKey_wrongSecret_readsAsNoKey()
    {
        test::await(db().setApiKey(QStringLiteral("xai"), QStringLiteral("xai-key")));
        auto store = platform::get<platform::CredentialStore>();
        // Random, so it differs from whatever an earlier run left in the keyring.
        QByteArray other(32, Qt::Uninitialized);
        QRandomGenerator::system()->fillRange(reinterpret_cast<quint32 *>(other.data()), 8);
        test::await(store->writeSecret(apiKeySecretService(), apiKeySecretAccount(), other));
        resetKeyProtectionForTesting();
        QCOMPARE(test::await(db().getApiKey(QStringLiteral("xai"))), std::optional<QString>());
    }

    void getApiKey_twoRowsForProvider_fails()
    {
        test::await(db().getAllPrompts());
        onConnection(db(), QStringLiteral("INSERT INTO api_keys (provider, api_key, updated_at) "
                                          "VALUES ('xai', 'a', 1), ('xai', 'b', 1)"));
        QVERIFY_THROWS_EXCEPTION(DatabaseError, test::await(db().getApiKey(QStringLiteral("xai"))));
    }

    void setApiKey_insertFails_rollsBackAndKeepsOldRow()
    {
        test::await(db().setApiKey(QStringLiteral("openai"), QStringLiteral("sk-old")));
        onConnection(db(), QStringLiteral("CREATE TRIGGER refuse BEFORE INSERT ON api_keys BEGIN "
                                          "SELECT RAISE(ABORT, 'refused'); END"));
        QVERIFY_THROWS_EXCEPTION(
            DatabaseError,
            test::await(db().setApiKey(QStringLiteral("openai"), QStringLiteral("sk-new"))));
        QCOMPARE(test::await(db().getApiKey(QStringLiteral("openai"))),
                 std::optional<QString>(QStringLiteral("sk-old")));
        // The connection is usable again after the rollback.
        onConnection(db(), QStringLiteral("DROP TRIGGER refuse"));
        test::await(db().setApiKey(QStringLiteral("openai"), QStringLiteral("sk-new")));
        QCOMPARE(test::await(db().getApiKey(QStringLiteral("openai"))),
                 std::optional<QString>(QStringLiteral("sk-new")));
    }

    void setApiKey_credentialStoreUnreachable_failsAndWritesNothing()
    {
        test::await(db().setApiKey(QStringLiteral("gemini"), QStringLiteral("g-old")));
        const auto before = onConnection(db(), QStringLiteral("SELECT id, api_key FROM api_keys"));
        resetKeyProtectionForTesting();
        platform::registry().add<platform::CredentialStore>(
            QStringLiteral("keychain"), std::make_shared<test::UnreachableCredentialStore>());
        QVERIFY_THROWS_EXCEPTION(
            KeyProtectionError,
            test::await(db().setApiKey(QStringLiteral("gemini"), QStringLiteral("g-new"))));
        QCOMPARE(onConnection(db(), QStringLiteral("SELECT id, api_key FROM api_keys")), before);
    }

    void apiKey_nullProviderName_storedReadAndDeletedAsEmptyName()
    {
        test::await(db().setApiKey(QString(), QStringLiteral("k")));
        QCOMPARE(test::await(db().getApiKey(QStringLiteral(""))),
                 std::optional<QString>(QStringLiteral("k")));
        test::await(db().deleteApiKey(QString()));
        QCOMPARE(onConnection(db(), QStringLiteral("SELECT COUNT(*) FROM api_keys"))[0][0].toInt(),
                 0);
    }

    void deleteApiKey_missingAndPresent_removesOnlyThatProvider()
    {
        test::await(db().deleteApiKey(QStringLiteral("xai")));
        test::await(db().setApiKey(QStringLiteral("xai"), QStringLiteral("x")));
        test::await(db().setApiKey(QStringLiteral("gemini"), QStringLiteral("g")));
        test::await(db().deleteApiKey(QStringLiteral("xai")));
        QCOMPARE(test::await(db().getApiKey(QStringLiteral("xai"))), std::optional<QString>());
        QCOMPARE(test::await(db().getApiKey(QStringLiteral("gemini"))),
                 std::optional<QString>(QStringLiteral("g")));
    }

    // --- custom models ----------------------------------------------------------------------

    void getAllCustomModels_rows_becomeGoogleModelsWithBadge()
    {
        test::await(db().getAllPrompts());
        insertModel(QStringLiteral("Exp"), 1);
        insertModel(QStringLiteral("Plain"), 0);
        const auto models = test::await(db().getAllCustomModels());
        QCOMPARE(models.size(), 2);
        QCOMPARE(models[0]->name, QStringLiteral("Exp"));
        QCOMPARE(models[0]->brand, AIBrand::google);
        QCOMPARE(models[0]->badge, std::optional<QString>(QStringLiteral("EXPERIMENTAL")));
        QCOMPARE(models[0]->id, std::optional<std::int64_t>(1));
        QCOMPARE(models[0]->contextWindow, std::int64_t(1000));
        QCOMPARE(models[0]->modelCode, QStringLiteral("gemini-x"));
        QCOMPARE(models[1]->badge, std::optional<QString>());
    }

    void updateCustomModel_badge_decidesExperimental_data()
    {
        QTest::addColumn<QString>("badge");
        QTest::addColumn<int>("stored");
        QTest::addRow("EXPERIMENTAL") << "EXPERIMENTAL" << 1;
        QTest::addRow("PREVIEW") << "PREVIEW" << 0;
        QTest::addRow("none") << "" << 0;
    }
    void updateCustomModel_badge_decidesExperimental()
    {
        QFETCH(QString, badge);
        QFETCH(int, stored);
        test::await(db().getAllPrompts());
        insertModel(QStringLiteral("m"), 1 - stored);
        AIModel model;
        model.name = QStringLiteral("Renamed");
        model.description = QStringLiteral("desc");
        model.modelCode = QStringLiteral("gemini-new");
        model.contextWindow = 5000000000LL;
        if (!badge.isEmpty())
            model.badge = badge;
        model.id = 77; // not used
        QVERIFY(test::await(db().updateCustomModel(model, 1)));
        QVERIFY(!test::await(db().updateCustomModel(model, 2)));
        const auto rows = onConnection(
            db(), QStringLiteral("SELECT name, description, model_code, context_window, "
                                 "is_experimental, created_at, updated_at FROM custom_models"));
        QCOMPARE(rows.size(), 1);
        QCOMPARE(rows[0][0].toString(), QStringLiteral("Renamed"));
        QCOMPARE(rows[0][2].toString(), QStringLiteral("gemini-new"));
        QCOMPARE(rows[0][3].toLongLong(), 5000000000LL);
        QCOMPARE(rows[0][4].toInt(), stored);
        QCOMPARE(rows[0][5].toLongLong(), 100LL);
        QVERIFY(rows[0][6].toLongLong() > 100);
    }

    void updateCustomModel_emptyDescription_storedAsEmptyText_data()
    {
        QTest::addColumn<QString>("description");
        QTest::addRow("null string") << QString();
        QTest::addRow("empty string") << QStringLiteral("");
    }
    void updateCustomModel_emptyDescription_storedAsEmptyText()
    {
        QFETCH(QString, description);
        test::await(db().getAllPrompts());
        insertModel(QStringLiteral("m"), 0);
        AIModel model;
        model.name = QStringLiteral("m");
        model.description = description;
        model.modelCode = QStringLiteral("gemini-x");
        QVERIFY(test::await(db().updateCustomModel(model, 1)));
        const auto rows = onConnection(
            db(), QStringLiteral("SELECT description IS NULL, description FROM custom_models"));
        QCOMPARE(rows[0][0].toInt(), 0);
        QCOMPARE(rows[0][1].toString(), QString());
        QCOMPARE(test::await(db().getAllCustomModels()).first()->description, QString());
    }

    void updateCustomModel_emptyCode_failsWithLine()
    {
        AIModel model;
        model.name = QStringLiteral("n");
        try {
            test::await(db().updateCustomModel(model, 1));
            QFAIL("no validation error");
        } catch (const DataValidationError &e) {
            QVERIFY(e.message().endsWith(
                QStringLiteral("because: \n• modelCode: Must at least be 1 characters long.\n")));
        }
    }

    void deleteCustomModel_storedAndMissing_returnsRowCount()
    {
        test::await(db().getAllPrompts());
        insertModel(QStringLiteral("m"), 0);
        QCOMPARE(test::await(db().deleteCustomModel(2)), 0);
        QCOMPARE(test::await(db().deleteCustomModel(1)), 1);
        QCOMPARE(test::await(db().getAllCustomModels()).size(), 0);
    }

    // --- conversations ----------------------------------------------------------------------

    void getAllConversations_newestUpdateFirst()
    {
        test::await(db().getAllPrompts());
        onConnection(db(), QStringLiteral("INSERT INTO chat_conversations (title, model_code, "
                                          "created_at, updated_at) VALUES ('old', 'm', 1, 10), "
                                          "('new', 'm', 2, 30), ('mid', 'm', 3, 20)"));
        const auto all = test::await(db().getAllConversations());
        QCOMPARE(all.size(), 3);
        QCOMPARE(all[0].title, QStringLiteral("new"));
        QCOMPARE(all[1].title, QStringLiteral("mid"));
        QCOMPARE(all[2].title, QStringLiteral("old"));
        QCOMPARE(all[0].updatedAt.toSecsSinceEpoch(), 30);
    }

    void deleteConversation_messagesAndRow_data()
    {
        QTest::addColumn<bool>("withConversation");
        QTest::addColumn<int>("deleted");
        QTest::addRow("conversation with three messages") << true << 1;
        QTest::addRow("messages without conversation") << false << 0;
    }
    void deleteConversation_messagesAndRow()
    {
        QFETCH(bool, withConversation);
        QFETCH(int, deleted);
        test::await(db().getAllPrompts());
        if (withConversation)
            onConnection(db(), QStringLiteral("INSERT INTO chat_conversations (id, title, "
                                              "model_code, created_at, updated_at) VALUES (5, "
                                              "'t', 'm', 1, 1)"));
        onConnection(db(), QStringLiteral("INSERT INTO chat_messages (conversation_id, role, "
                                          "content, timestamp) VALUES (5, 'user', 'a', 1), (5, "
                                          "'model', 'b', 2), (5, 'user', 'c', 3), (6, 'user', "
                                          "'other', 4)"));
        QCOMPARE(test::await(db().deleteConversation(5)), deleted);
        QCOMPARE(column0(onConnection(db(), QStringLiteral("SELECT content FROM chat_messages"))),
                 QStringList{QStringLiteral("other")});
        QCOMPARE(test::await(db().getAllConversations()).size(), 0);
    }

    void deleteConversation_rowOnly_keepsMessagesOfReferenceUnchecked()
    {
        test::await(db().getAllPrompts());
        onConnection(db(), QStringLiteral("INSERT INTO chat_conversations (id, title, model_code, "
                                          "created_at, updated_at) VALUES (1, 't', 'm', 1, 1)"));
        onConnection(db(), QStringLiteral("INSERT INTO chat_messages (conversation_id, role, "
                                          "content, timestamp) VALUES (1, 'user', 'a', 1)"));
        // The reference is declared only: removing the row directly is allowed.
        onConnection(db(), QStringLiteral("DELETE FROM chat_conversations WHERE id = 1"));
        QCOMPARE(
            onConnection(db(), QStringLiteral("SELECT COUNT(*) FROM chat_messages"))[0][0].toInt(),
            1);
    }
};

QTEST_GUILESS_MAIN(DatabaseTest)
#include "database_test.moc"
