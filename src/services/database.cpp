/*
 * Stores prompts, custom models, API keys and chat conversations in one SQLite file through Qt
 * SQL, and runs every statement on a single connection thread. Each table class built on TableInfo
 * lists its columns once. That list produces the CREATE TABLE text and drives the checks on
 * partial Companion rows before a write, and the strict readers turn result rows into data
 * records. Each public AppDatabase coroutine wraps its SQL in a job and hands it to
 * Private::submit, which posts it to the connection thread; the first job opens and migrates the
 * file, and the answer resumes the caller on its own thread. instance() hands out one stored
 * shared AppDatabase, built on the first call.
 */
#include "services/database.h"

#include "platform/app_directories.h"
#include "platform/registry.h"
#include "services/key_protection.h"

#include <QDir>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QThread>

#include <atomic>
#include <coroutine>

namespace quillmere {

// ---------------------------------------------------------------------------------------------
// Errors and encodings

DataValidationError::DataValidationError(const QString &message)
    : std::runtime_error(QString(QStringLiteral("DataValidationError: ") + message).toStdString())
    , m_message(message)
{}

namespace {

// Every failure in this file becomes a DatabaseError carrying this text; [[noreturn]] lets callers
// such as readType end without a return after calling it.
[[noreturn]] void fail(const QString &what)
{
    throw DatabaseError(what.toStdString());
}

// Driver and statement errors from Qt SQL are reported by their error text alone.
[[noreturn]] void fail(const QSqlError &error)
{
    fail(error.text());
}

QVariant encode(const QDateTime &t)
{
    // Drop the fraction towards the earlier second; toSecsSinceEpoch() rounds towards zero,
    // which moves a time before 1970 to the next second.
    const qint64 ms = t.toMSecsSinceEpoch();
    // Worked example: -1500 ms divides to -1 with remainder -500, so one more is taken off and -2
    // is stored, the floor; 1500 ms stores 1.
    return QVariant::fromValue<qint64>(ms / 1000 - (ms % 1000 < 0 ? 1 : 0));
}
// Booleans are stored as the integers 0 and 1, the only values the is_experimental CHECK accepts.
QVariant encode(bool b)
{
    return QVariant::fromValue<qint64>(b ? 1 : 0);
}
// Prompt types are stored as their name text; readType maps the text back and rejects unknown
// names.
QVariant encode(CustomPromptType type)
{
    return customPromptTypeName(type);
}
QVariant encode(const QString &s)
{
    // Qt binds a null QString as SQL NULL; an empty text is stored as ''.
    return s.isNull() ? QStringLiteral("") : s;
}
QVariant encode(qint64 n)
{
    return QVariant::fromValue<qint64>(n);
}

// Turns an absent Value into nullopt ("not given") and a present one into its stored encoding, so
// TableInfo::check can tell a missing field from a present one.
template<class T>
std::optional<QVariant> slot(const Value<T> &v)
{
    if (!v)
        return std::nullopt;
    return encode(*v);
}

// Renders one field for a row's toString, e.g. "name: Value(x)" or "name: Value.absent()"; present
// values go through encode, so times appear as epoch seconds and booleans as 0 or 1.
template<class T>
QString show(const char *field, const Value<T> &v)
{
    QString text = QLatin1String(field) + QStringLiteral(": ");
    if (!v)
        return text + QStringLiteral("Value.absent()");
    return text + QStringLiteral("Value(") + encode(*v).toString() + QLatin1Char(')');
}

// Example: kind "ApiKeysCompanion" with two fields gives "ApiKeysCompanion(id: Value.absent(),
// provider: Value(p))".
QString joinFields(const char *kind, const QStringList &fields)
{
    return QLatin1String(kind) + QLatin1Char('(') + fields.join(QStringLiteral(", "))
           + QLatin1Char(')');
}

// Strict readers: NULL in a NOT NULL column, or a value of the wrong kind, fails the read.
QVariant present(const QSqlRecord &row, const QString &column)
{
    // A column the SELECT did not return is an error here rather than a silent null.
    const int index = row.indexOf(column);
    if (index < 0)
        fail(QStringLiteral("Column \"") + column + QStringLiteral("\" missing from result"));
    const QVariant v = row.value(index);
    // NULL is refused because every column read through present() is declared NOT NULL.
    if (v.isNull())
        fail(QStringLiteral("Null value in the non-nullable column \"") + column
             + QStringLiteral("\""));
    return v;
}

qint64 readInt(const QSqlRecord &row, const QString &column)
{
    bool ok = false;
    // The ok flag makes non-numeric text fail instead of quietly reading as 0.
    const qint64 n = present(row, column).toLongLong(&ok);
    if (!ok)
        fail(QStringLiteral("Not an integer in column \"") + column + QStringLiteral("\""));
    return n;
}

std::optional<qint64> readOptionalInt(const QSqlRecord &row, const QString &column)
{
    // NULL gives nullopt; any other value goes through readInt and its checks.
    if (row.value(column).isNull())
        return std::nullopt;
    return readInt(row, column);
}

QString readText(const QSqlRecord &row, const QString &column)
{
    // Only presence is checked: any non-null value is accepted and converted to text.
    return present(row, column).toString();
}

QDateTime readDateTime(const QSqlRecord &row, const QString &column)
{
    // Reverses encode(QDateTime): the stored whole seconds come back with a zero millisecond part.
    return QDateTime::fromSecsSinceEpoch(readInt(row, column));
}

bool readBool(const QSqlRecord &row, const QString &column)
{
    return readInt(row, column) != 0;
}

CustomPromptType readType(const QSqlRecord &row, const QString &column)
{
    const QString name = readText(row, column);
    if (auto type = customPromptTypeFromName(name))
        return *type;
    // A stored name that customPromptTypeFromName does not recognise fails the whole read.
    fail(QStringLiteral("\"") + name
         + QStringLiteral("\" is not a value of CustomPromptType (analysis, improver)"));
}

// The autoincrement key; it is not required in validation, because a row about to be inserted has
// no id yet.
ColumnSpec idColumn()
{
    return {QStringLiteral("id"),
            QStringLiteral("id"),
            QStringLiteral("INTEGER"),
            false,
            {},
            QStringLiteral("PRIMARY KEY AUTOINCREMENT"),
            false,
            std::nullopt,
            std::nullopt};
}

// An ordinary column: NOT NULL, no default or constraint, required when validated, with optional
// length bounds that check() applies to the value's text.
ColumnSpec column(const char *name, const char *field, const char *type,
                  std::optional<int> minLength = std::nullopt,
                  std::optional<int> maxLength = std::nullopt)
{
    return {QLatin1String(name),
            QLatin1String(field),
            QLatin1String(type),
            false,
            {},
            {},
            true,
            minLength,
            maxLength};
}

QString quoted(const QString &identifier)
{
    // Every table and column name in the generated CREATE TABLE text is wrapped in double quotes
    // as an SQL identifier.
    return QLatin1Char('"') + identifier + QLatin1Char('"');
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Partial rows

CustomPromptsCompanion CustomPromptsCompanion::insert(QString name, QString prompt,
                                                      CustomPromptType type, QDateTime createdAt,
                                                      QDateTime updatedAt)
{
    // All fields except id are present, so createPrompt can dereference each of them and
    // validation requires them all.
    CustomPromptsCompanion row;
    row.name = std::move(name);
    row.prompt = std::move(prompt);
    row.type = type;
    row.createdAt = std::move(createdAt);
    row.updatedAt = std::move(updatedAt);
    return row;
}

// Used as the row text in validation messages.
QString CustomPromptsCompanion::toString() const
{
    return joinFields("CustomPromptsCompanion",
                      {show("id", id), show("name", name), show("prompt", prompt),
                       show("type", type), show("createdAt", createdAt),
                       show("updatedAt", updatedAt)});
}

QString CustomModelsCompanion::toString() const
{
    return joinFields("CustomModelsCompanion",
                      {show("id", id), show("name", name), show("description", description),
                       show("modelCode", modelCode), show("contextWindow", contextWindow),
                       show("isExperimental", isExperimental), show("createdAt", createdAt),
                       show("updatedAt", updatedAt)});
}

ApiKeysCompanion ApiKeysCompanion::insert(QString provider, QString apiKey, QDateTime updatedAt)
{
    ApiKeysCompanion row;
    row.provider = std::move(provider);
    row.apiKey = std::move(apiKey);
    row.updatedAt = std::move(updatedAt);
    return row;
}

QString ApiKeysCompanion::toString() const
{
    // The key itself never enters the text, so validation messages show only whether a key is
    // present.
    const QString key = apiKey ? QStringLiteral("apiKey: Value(<hidden>)")
                               : QStringLiteral("apiKey: Value.absent()");
    return joinFields("ApiKeysCompanion", {show("id", id), show("provider", provider), key,
                                           show("updatedAt", updatedAt)});
}

// ---------------------------------------------------------------------------------------------
// Tables

TableInfo::TableInfo(QString sqlName, std::vector<ColumnSpec> columns)
    : m_sqlName(std::move(sqlName))
    , m_columns(std::move(columns))
{}

// Example: idColumn becomes "\"id\" INTEGER NOT NULL PRIMARY KEY AUTOINCREMENT". IF NOT EXISTS
// leaves a table that is already there untouched.
QString TableInfo::createTableStatement() const
{
    QStringList defs;
    for (const ColumnSpec &c : m_columns) {
        QString def = quoted(c.name) + QLatin1Char(' ') + c.sqlType
                      + (c.nullable ? QStringLiteral(" NULL") : QStringLiteral(" NOT NULL"));
        if (!c.defaultLiteral.isEmpty())
            def += QStringLiteral(" DEFAULT ") + c.defaultLiteral;
        if (!c.constraint.isEmpty())
            def += QLatin1Char(' ') + c.constraint;
        defs << def;
    }
    return QStringLiteral("CREATE TABLE IF NOT EXISTS ") + quoted(m_sqlName) + QStringLiteral(" (")
           + defs.join(QStringLiteral(", ")) + QStringLiteral(");");
}

// Values are matched to m_columns by position, so callers pass one entry per column in declaration
// order; a shorter vector makes values.at throw std::out_of_range. A missing value fails only a
// required column, and a present null QVariant skips the length checks. All reasons are gathered
// first, so one error lists every bad field.
void TableInfo::check(const QString &rowText,
                      const std::vector<std::optional<QVariant>> &values) const
{
    QString lines;
    for (size_t i = 0; i < m_columns.size(); ++i) {
        const ColumnSpec &c = m_columns[i];
        const std::optional<QVariant> &value = values.at(i);
        QString reason;
        if (!value) {
            if (c.required)
                reason = QStringLiteral("This value was required, but isn't present");
        } else if (!value->isNull() && (c.minLength || c.maxLength)) {
            // QString::size() counts UTF-16 code units.
            const qsizetype length = value->toString().size();
            // Example: an empty name (length 0, minimum 1) gives "Must at least be 1 characters
            // long."; a 101-unit name against a maximum of 100 gives the "at most" reason.
            if (c.minLength && length < *c.minLength)
                reason = QStringLiteral("Must at least be ") + QString::number(*c.minLength)
                         + QStringLiteral(" characters long.");
            else if (c.maxLength && length > *c.maxLength)
                reason = QStringLiteral("Must at most be ") + QString::number(*c.maxLength)
                         + QStringLiteral(" characters long.");
        }
        if (!reason.isEmpty())
            lines += QStringLiteral("• ") + c.fieldName + QStringLiteral(": ") + reason
                     + QLatin1Char('\n');
    }
    // Nothing is thrown when every column passed; otherwise the message names the row by its
    // toString text and lists one line per bad field.
    if (!lines.isEmpty())
        throw DataValidationError(QStringLiteral("Sorry, ") + rowText
                                  + QStringLiteral(" cannot be used for that because: \n") + lines);
}

// This column order is the order that validateIntegrity's slot list must follow.
CustomPrompts::CustomPrompts()
    : TableInfo(QStringLiteral("custom_prompts"),
                {idColumn(), column("name", "name", "TEXT", 1, 100),
                 column("prompt", "prompt", "TEXT", 1), column("type", "type", "TEXT"),
                 column("created_at", "createdAt", "INTEGER"),
                 column("updated_at", "updatedAt", "INTEGER")})
{}

void CustomPrompts::validateIntegrity(const CustomPromptsCompanion &row) const
{
    // The slots follow the constructor's column order: id, name, prompt, type, createdAt,
    // updatedAt.
    check(row.toString(), {slot(row.id), slot(row.name), slot(row.prompt), slot(row.type),
                           slot(row.createdAt), slot(row.updatedAt)});
}

// Any strict-reader failure throws, which fails the whole SELECT job rather than skipping the row.
CustomPromptData CustomPrompts::map(const QSqlRecord &row) const
{
    return {readInt(row, QStringLiteral("id")),
            readText(row, QStringLiteral("name")),
            readText(row, QStringLiteral("prompt")),
            readType(row, QStringLiteral("type")),
            readDateTime(row, QStringLiteral("created_at")),
            readDateTime(row, QStringLiteral("updated_at"))};
}

// is_experimental has a default of 0 and a CHECK for 0 or 1, and is not required, so a write that
// leaves it out gets 0 from SQLite.
CustomModels::CustomModels()
    : TableInfo(QStringLiteral("custom_models"),
                {idColumn(),
                 column("name", "name", "TEXT", 1, 100),
                 column("description", "description", "TEXT"),
                 column("model_code", "modelCode", "TEXT", 1),
                 column("context_window", "contextWindow", "INTEGER"),
                 {QStringLiteral("is_experimental"), QStringLiteral("isExperimental"),
                  QStringLiteral("INTEGER"), false, QStringLiteral("0"),
                  QStringLiteral("CHECK (\"is_experimental\" IN (0, 1))"), false, std::nullopt,
                  std::nullopt},
                 column("created_at", "createdAt", "INTEGER"),
                 column("updated_at", "updatedAt", "INTEGER")})
{}

namespace {
// Shared by both validators, so the column order is written once.
std::vector<std::optional<QVariant>> slotsOf(const CustomModelsCompanion &row)
{
    return {slot(row.id),        slot(row.name),          slot(row.description),
            slot(row.modelCode), slot(row.contextWindow), slot(row.isExperimental),
            slot(row.createdAt), slot(row.updatedAt)};
}
} // namespace

void CustomModels::validateIntegrity(const CustomModelsCompanion &row) const
{
    check(row.toString(), slotsOf(row));
}

void CustomModels::validatePresent(const CustomModelsCompanion &row) const
{
    // Absent values stand for "unchanged" here, so only present values are checked.
    auto values = slotsOf(row);
    // Each absent slot becomes a present null QVariant, which check() neither requires nor
    // length-checks. Example: an update with an empty name fails, while the missing id and
    // createdAt pass.
    std::vector<std::optional<QVariant>> filled;
    for (const auto &s : values)
        filled.push_back(s ? s : std::optional<QVariant>(QVariant()));
    check(row.toString(), filled);
}

CustomModelData CustomModels::map(const QSqlRecord &row) const
{
    // is_experimental reads as true for any nonzero integer.
    return {readInt(row, QStringLiteral("id")),
            readText(row, QStringLiteral("name")),
            readText(row, QStringLiteral("description")),
            readText(row, QStringLiteral("model_code")),
            readInt(row, QStringLiteral("context_window")),
            readBool(row, QStringLiteral("is_experimental")),
            readDateTime(row, QStringLiteral("created_at")),
            readDateTime(row, QStringLiteral("updated_at"))};
}

// There are no length bounds here; api_key holds the sealed text that setApiKey produces, not the
// raw key.
ApiKeys::ApiKeys()
    : TableInfo(QStringLiteral("api_keys"),
                {idColumn(), column("provider", "provider", "TEXT"),
                 column("api_key", "apiKey", "TEXT"), column("updated_at", "updatedAt", "INTEGER")})
{}

void ApiKeys::validateIntegrity(const ApiKeysCompanion &row) const
{
    check(row.toString(),
          {slot(row.id), slot(row.provider), slot(row.apiKey), slot(row.updatedAt)});
}

ApiKeyData ApiKeys::map(const QSqlRecord &row) const
{
    return {readInt(row, QStringLiteral("id")), readText(row, QStringLiteral("provider")),
            readText(row, QStringLiteral("api_key")),
            readDateTime(row, QStringLiteral("updated_at"))};
}

// The title has a maximum of 200 UTF-16 units and no minimum, so an empty title passes validation.
ChatConversations::ChatConversations()
    : TableInfo(QStringLiteral("chat_conversations"),
                {idColumn(), column("title", "title", "TEXT", std::nullopt, 200),
                 column("model_code", "modelCode", "TEXT"),
                 column("created_at", "createdAt", "INTEGER"),
                 column("updated_at", "updatedAt", "INTEGER")})
{}

ChatConversationData ChatConversations::map(const QSqlRecord &row) const
{
    return {readInt(row, QStringLiteral("id")), readText(row, QStringLiteral("title")),
            readText(row, QStringLiteral("model_code")),
            readDateTime(row, QStringLiteral("created_at")),
            readDateTime(row, QStringLiteral("updated_at"))};
}

// conversation_id points at chat_conversations rows; token_count is the only column declared NULL
// and not required.
ChatMessages::ChatMessages()
    : TableInfo(QStringLiteral("chat_messages"),
                {idColumn(),
                 {QStringLiteral("conversation_id"),
                  QStringLiteral("conversationId"),
                  QStringLiteral("INTEGER"),
                  false,
                  {},
                  QStringLiteral("REFERENCES chat_conversations (id)"),
                  true,
                  std::nullopt,
                  std::nullopt},
                 column("role", "role", "TEXT"),
                 column("content", "content", "TEXT"),
                 column("timestamp", "timestamp", "INTEGER"),
                 {QStringLiteral("token_count"),
                  QStringLiteral("tokenCount"),
                  QStringLiteral("INTEGER"),
                  true,
                  {},
                  {},
                  false,
                  std::nullopt,
                  std::nullopt}})
{}

ChatMessageData ChatMessages::map(const QSqlRecord &row) const
{
    // token_count goes through readOptionalInt, so NULL becomes nullopt instead of failing the
    // row.
    return {readInt(row, QStringLiteral("id")),
            readInt(row, QStringLiteral("conversation_id")),
            readText(row, QStringLiteral("role")),
            readText(row, QStringLiteral("content")),
            readDateTime(row, QStringLiteral("timestamp")),
            readOptionalInt(row, QStringLiteral("token_count"))};
}

// ---------------------------------------------------------------------------------------------
// The connection thread

namespace {

QSqlQuery prepare(QSqlDatabase &db, const QString &sql)
{
    QSqlQuery q(db);
    // A statement that will not prepare, such as one naming a missing table, fails here before
    // anything is bound.
    if (!q.prepare(sql))
        fail(q.lastError());
    return q;
}

void execute(QSqlQuery &q)
{
    if (!q.exec())
        fail(q.lastError());
}

void execute(QSqlDatabase &db, const QString &sql)
{
    QSqlQuery q(db);
    if (!q.exec(sql))
        fail(q.lastError());
}

// Binds args to the ? placeholders in order and returns the executed query, so callers can read
// rows, lastInsertId or numRowsAffected.
QSqlQuery runSql(QSqlDatabase &db, const QString &sql, const QVariantList &args = {})
{
    QSqlQuery q = prepare(db, sql);
    for (const QVariant &a : args)
        q.addBindValue(a);
    execute(q);
    return q;
}

// The rows a SELECT returns, each mapped by its table to the table's row record.
template<class Table>
auto selectRows(QSqlDatabase &db, const Table &table, const QString &sql,
                const QVariantList &args = {})
{
    QSqlQuery q = runSql(db, sql, args);
    // The element type is taken from the table's map, so each table yields its own row record
    // type.
    std::vector<decltype(table.map(q.record()))> out;
    while (q.next())
        out.push_back(table.map(q.record()));
    return out;
}

// Each Private takes the next number, so every AppDatabase registers its own Qt connection name,
// even after resetInstanceForTesting builds a new one while an old one still exists.
std::atomic<int> g_connectionCounter{0};

} // namespace

// Holds the connection thread, the QSqlDatabase and the table objects; only the connection thread
// touches db, and results return through resumer.
struct AppDatabase::Private
{
    // Records the constructing thread as home, then starts the connection thread with worker moved
    // onto it, so jobs posted to worker run there.
    explicit Private(AppDatabase &owner)
        : q(owner)
        , home(QThread::currentThread())
        , connectionName(QStringLiteral("quillmere-db-")
                         + QString::number(g_connectionCounter.fetch_add(1)))
    {
        thread.setObjectName(QStringLiteral("database"));
        worker.moveToThread(&thread);
        thread.start();
    }

    // Must run on a thread other than the connection thread, since the blocking call waits for it.
    // Queued jobs already posted to worker run before the closing lambda, because queued calls run
    // in order.
    ~Private()
    {
        // Let queued statements finish, then close on the thread that owns the connection.
        QMetaObject::invokeMethod(
            &worker,
            [this] {
                db.close();
                // The handle is dropped before removeDatabase, because Qt expects no QSqlDatabase
                // object to still refer to a connection when it is removed.
                db = QSqlDatabase();
                if (QSqlDatabase::contains(connectionName))
                    QSqlDatabase::removeDatabase(connectionName);
                worker.moveToThread(home);
            },
            Qt::BlockingQueuedConnection);
        // The thread is stopped and joined before the QThread member is destroyed.
        thread.quit();
        thread.wait();
    }

    // Where the file is: resolved on the issuing thread while the connection is not open yet.
    struct Location
    {
        QString path;
        QString error;
    };

    // Runs on the issuing thread inside submit. Errors are returned rather than thrown so they
    // reach the caller as the awaited job's exception. Once the connection is open, an empty
    // Location is enough.
    Location locate() const
    {
        if (open.load())
            return {};
        auto dirs = platform::get<platform::AppDirectories>();
        if (!dirs)
            return {{}, QStringLiteral("No application-documents folder is available")};
        const QString dir = dirs->documentsDirectory();
        if (dir.isEmpty())
            return {{}, QStringLiteral("No application-documents folder is available")};
        return {QDir(dir).filePath(QStringLiteral("prompts.sqlite")), {}};
    }

    // Runs on the connection thread.
    QSqlDatabase &_openConnection(const Location &where)
    {
        // Once the connection is open, later jobs skip the Location they carry.
        if (open.load())
            return db;
        if (!where.error.isEmpty())
            fail(where.error);
        if (where.path.isEmpty())
            fail(QStringLiteral("The database location is unknown"));
        // The named connection is registered only once; after a failed migration the next attempt
        // reuses it.
        if (!QSqlDatabase::contains(connectionName))
            db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connectionName);
        db.setDatabaseName(where.path);
        if (!db.open())
            fail(db.lastError());
        // On failure the connection is closed and open stays false, so the next job locates the
        // file again and retries the open and the migration.
        try {
            migrate();
        } catch (...) {
            db.close(); // tried again by the next statement
            throw;
        }
        open.store(true);
        return db;
    }

    void migrate()
    {
        // user_version 0 means a fresh file: onCreate builds every table. Any other version below
        // schemaVersion goes to onUpgrade, and the file is then stamped. Example: a file at
        // version 2 gets api_keys, chat_conversations and chat_messages from onUpgrade when
        // schemaVersion is not 2.
        QSqlQuery version = runSql(db, QStringLiteral("PRAGMA user_version"));
        const int from = version.next() ? version.value(0).toInt() : 0;
        version.finish();
        const MigrationStrategy &strategy = q.migration();
        if (from == 0)
            strategy.onCreate(db);
        else if (from != schemaVersion)
            strategy.onUpgrade(db, from, schemaVersion);
        if (from != schemaVersion)
            execute(db, QStringLiteral("PRAGMA user_version = ") + QString::number(schemaVersion));
    }

    // Runs one job on the connection thread. The job is posted only once the awaiting coroutine
    // has suspended, and the answer always comes back through the issuing thread's event loop, so
    // no operation ever completes inside the call that issued it.
    template<class T>
    struct Job
    {
        Private *d;
        // The job runs on the connection thread with the open connection; it is moved into the
        // posted lambda, leaving this member empty.
        std::function<T(QSqlDatabase &)> work;
        bool inTransaction;
        // Resolved on the issuing thread when the job is made, and read by _openConnection only if
        // the file is not open yet.
        Location where;
        struct Outcome
        {
            std::optional<T> value;
            std::exception_ptr error;
        };
        // Shared between the posted lambda and the awaiter, so the connection thread writes the
        // result into storage the awaiter still reads after resuming.
        std::shared_ptr<Outcome> outcome = std::make_shared<Outcome>();

        // Always suspends, so the job is posted only after the coroutine is suspended and ready to
        // be resumed.
        bool await_ready() const noexcept { return false; }
        void await_suspend(std::coroutine_handle<> waiter)
        {
            // Queued to worker, so perform runs on the connection thread after any earlier jobs,
            // one at a time.
            QMetaObject::invokeMethod(
                &d->worker,
                [d = d, outcome = outcome, work = std::move(work), inTransaction = inTransaction,
                 where = where, waiter] {
                    try {
                        outcome->value.emplace(d->perform(work, inTransaction, where));
                    } catch (...) {
                        outcome->error = std::current_exception();
                    }
                    // Resumption goes through resumer, which stays on the issuing thread, so the
                    // coroutine continues in that thread's event loop and not on the connection
                    // thread.
                    QMetaObject::invokeMethod(
                        &d->resumer, [waiter] { waiter.resume(); }, Qt::QueuedConnection);
                },
                Qt::QueuedConnection);
        }
        T await_resume()
        {
            // An exception from opening, migrating, the job or the commit is rethrown into the
            // awaiting coroutine; otherwise the value is moved out.
            if (outcome->error)
                std::rethrow_exception(outcome->error);
            return std::move(*outcome->value);
        }
    };

    // Opens the connection on first use. In a transaction, any exception, including a failed
    // commit, rolls back and then propagates; the rollback's own result is ignored.
    template<class T>
    T perform(const std::function<T(QSqlDatabase &)> &work, bool inTransaction,
              const Location &where)
    {
        QSqlDatabase &conn = _openConnection(where);
        if (!inTransaction)
            return work(conn);
        if (!conn.transaction())
            fail(conn.lastError());
        try {
            T result = work(conn);
            if (!conn.commit())
                fail(conn.lastError());
            return result;
        } catch (...) {
            conn.rollback();
            throw;
        }
    }

    template<class T>
    QCoro::Task<T> submit(std::function<T(QSqlDatabase &)> job, bool inTransaction)
    {
        // A named awaiter: GCC 12 mishandles the lifetime of temporaries inside co_await.
        Job<T> pending{this, std::move(job), inTransaction, locate()};
        co_return co_await pending;
    }

    AppDatabase &q;
    QThread *const home; // where the worker object returns before it is destroyed
    const QString connectionName;
    QThread thread;
    QObject worker; // lives on the connection thread
    QObject resumer; // lives on the issuing thread
    QSqlDatabase db; // touched only on the connection thread
    // Atomic because locate reads it on the issuing thread while _openConnection sets it on the
    // connection thread.
    std::atomic<bool> open{false};

    // Made once each, by the AppDatabase accessors, on first call.
    std::unique_ptr<CustomPrompts> customPrompts;
    std::unique_ptr<CustomModels> customModels;
    std::unique_ptr<ApiKeys> apiKeys;
    std::unique_ptr<ChatConversations> chatConversations;
    std::unique_ptr<ChatMessages> chatMessages;
    // Filled by the AppDatabase constructor and called by migrate on the connection thread.
    MigrationStrategy migration;
};

// ---------------------------------------------------------------------------------------------
// AppDatabase

namespace {
std::shared_ptr<AppDatabase> &storedInstance()
{
    // Never destroyed: the connection stays open until the process ends.
    static auto *holder = new std::shared_ptr<AppDatabase>();
    return *holder;
}
} // namespace

// Builds the instance on the first call and returns the same pointer afterwards, until
// resetInstanceForTesting clears it.
std::shared_ptr<AppDatabase> AppDatabase::instance()
{
    auto &stored = storedInstance();
    if (!stored)
        stored = std::shared_ptr<AppDatabase>(new AppDatabase());
    return stored;
}

void AppDatabase::resetInstanceForTesting()
{
    // Drops only the stored reference: an old instance lives on while other holders keep it, and
    // the next instance() builds a fresh one with a new connection name.
    storedInstance().reset();
}

AppDatabase::AppDatabase()
    : d(std::make_unique<Private>(*this))
{
    // A fresh file gets every table, in allTables order.
    d->migration.onCreate = [this](QSqlDatabase &db) {
        for (const TableInfo *table : allTables())
            execute(db, table->createTableStatement());
    };
    // Adds the tables each later version introduced. Example: from = 1 passes all three tests and
    // creates custom_models, api_keys, chat_conversations and chat_messages; custom_prompts must
    // already exist.
    d->migration.onUpgrade = [this](QSqlDatabase &db, int from, int) {
        if (from < 2)
            execute(db, customModels().createTableStatement());
        if (from < 3)
            execute(db, apiKeys().createTableStatement());
        if (from < 4) {
            execute(db, chatConversations().createTableStatement());
            execute(db, chatMessages().createTableStatement());
        }
    };
    // The table objects are made here, on the issuing thread, so the connection thread never
    // races to create them.
    allTables();
}

AppDatabase::~AppDatabase() = default;

CustomPrompts &AppDatabase::customPrompts()
{
    // Made on the first call and kept for the lifetime of the database; the same pattern holds for
    // the other table accessors below.
    if (!d->customPrompts)
        d->customPrompts = std::make_unique<CustomPrompts>();
    return *d->customPrompts;
}

CustomModels &AppDatabase::customModels()
{
    if (!d->customModels)
        d->customModels = std::make_unique<CustomModels>();
    return *d->customModels;
}

ApiKeys &AppDatabase::apiKeys()
{
    if (!d->apiKeys)
        d->apiKeys = std::make_unique<ApiKeys>();
    return *d->apiKeys;
}

ChatConversations &AppDatabase::chatConversations()
{
    if (!d->chatConversations)
        d->chatConversations = std::make_unique<ChatConversations>();
    return *d->chatConversations;
}

ChatMessages &AppDatabase::chatMessages()
{
    if (!d->chatMessages)
        d->chatMessages = std::make_unique<ChatMessages>();
    return *d->chatMessages;
}

std::vector<const TableInfo *> AppDatabase::allTables()
{
    // This order is the order in which onCreate issues the CREATE TABLE statements.
    return {&customPrompts(), &customModels(), &apiKeys(), &chatConversations(), &chatMessages()};
}

const MigrationStrategy &AppDatabase::migration() const
{
    return d->migration;
}

QCoro::Task<QVariant> AppDatabase::run(std::function<QVariant(QSqlDatabase &)> job)
{
    // Runs an arbitrary job on the connection thread without a transaction; transaction() below
    // wraps the job so its statements commit together or roll back if it throws.
    co_return co_await d->submit<QVariant>(std::move(job), false);
}

QCoro::Task<QVariant> AppDatabase::transaction(std::function<QVariant(QSqlDatabase &)> job)
{
    co_return co_await d->submit<QVariant>(std::move(job), true);
}

// Prompts -------------------------------------------------------------------------------------

namespace {
CustomPromptPtr _convertToCustomPrompt(const CustomPromptData &row)
{
    // The stored id and both timestamps go to CustomPrompt::create along with the editable fields.
    return CustomPrompt::create(row.name, row.prompt, row.type, row.id, row.createdAt,
                                row.updatedAt);
}

AIModelPtr _convertToAIModel(const CustomModelData &row)
{
    auto model = std::make_shared<AIModel>();
    model->name = row.name;
    model->description = row.description;
    model->brand = AIBrand::google;
    model->modelCode = row.modelCode;
    model->contextWindow = row.contextWindow;
    // A stored is_experimental of true becomes the "EXPERIMENTAL" badge; updateCustomModel maps
    // that badge back to the flag.
    if (row.isExperimental)
        model->badge = QStringLiteral("EXPERIMENTAL");
    model->id = row.id;
    return model;
}
} // namespace

QCoro::Task<CustomPromptList> AppDatabase::getAllPrompts()
{
    // The job captures the table object, which lives in Private for as long as the database; a
    // single bad row fails the whole call.
    const CustomPrompts *table = &customPrompts();
    std::function<std::vector<CustomPromptData>(QSqlDatabase &)> job = [table](QSqlDatabase &db) {
        return selectRows(db, *table, QStringLiteral("SELECT * FROM \"custom_prompts\";"));
    };
    auto rows = co_await d->submit<std::vector<CustomPromptData>>(std::move(job), false);
    CustomPromptList prompts;
    prompts.reserve(qsizetype(rows.size()));
    for (const auto &row : rows)
        prompts.append(_convertToCustomPrompt(row));
    co_return prompts;
}

QCoro::Task<qint64> AppDatabase::createPrompt(CustomPrompt prompt)
{
    const auto row = CustomPromptsCompanion::insert(prompt.name, prompt.prompt, prompt.type,
                                                    prompt.createdAt, prompt.updatedAt);
    // Validation runs on the issuing thread before any job is posted, so a DataValidationError
    // ends the task without touching the file.
    customPrompts().validateIntegrity(row);
    std::function<qint64(QSqlDatabase &)> job = [row](QSqlDatabase &db) {
        QSqlQuery q =
            runSql(db,
                   QStringLiteral("INSERT INTO \"custom_prompts\" (\"name\", \"prompt\", \"type\", "
                                  "\"created_at\", \"updated_at\") VALUES (?, ?, ?, ?, ?);"),
                   {encode(*row.name), encode(*row.prompt), encode(*row.type),
                    encode(*row.createdAt), encode(*row.updatedAt)});
        // Returns the new row's autoincrement id.
        return q.lastInsertId().toLongLong();
    };
    co_return co_await d->submit<qint64>(std::move(job), false);
}

QCoro::Task<bool> AppDatabase::updatePrompt(CustomPrompt prompt)
{
    // A prompt without an id cannot match a row, so false is returned without touching the
    // database.
    if (!prompt.id)
        co_return false;
    // updatedAt is replaced with the current time, while createdAt is written back as the prompt
    // carries it.
    CustomPromptsCompanion row = CustomPromptsCompanion::insert(
        prompt.name, prompt.prompt, prompt.type, prompt.createdAt, QDateTime::currentDateTime());
    row.id = prompt.id;
    customPrompts().validateIntegrity(row);
    std::function<bool(QSqlDatabase &)> job = [row](QSqlDatabase &db) {
        QSqlQuery q =
            runSql(db,
                   QStringLiteral("UPDATE \"custom_prompts\" SET \"name\" = ?, \"prompt\" = ?, "
                                  "\"type\" = ?, \"created_at\" = ?, \"updated_at\" = ? "
                                  "WHERE \"id\" = ?;"),
                   {encode(*row.name), encode(*row.prompt), encode(*row.type),
                    encode(*row.createdAt), encode(*row.updatedAt), encode(*row.id)});
        // True only when a row with that id existed.
        return q.numRowsAffected() > 0;
    };
    co_return co_await d->submit<bool>(std::move(job), false);
}

QCoro::Task<int> AppDatabase::deletePrompt(qint64 id)
{
    std::function<int(QSqlDatabase &)> job = [id](QSqlDatabase &db) {
        QSqlQuery q = runSql(db, QStringLiteral("DELETE FROM \"custom_prompts\" WHERE \"id\" = ?;"),
                             {encode(id)});
        // The id is the primary key, so the count is 0 or 1.
        return q.numRowsAffected();
    };
    co_return co_await d->submit<int>(std::move(job), false);
}

// API keys ------------------------------------------------------------------------------------

QCoro::Task<std::optional<QString>> AppDatabase::getApiKey(QString provider)
{
    // Looks up the sealed key for the provider, then unseals it with revealApiKey after the query
    // returns.
    const ApiKeys *table = &apiKeys();
    std::function<std::vector<ApiKeyData>(QSqlDatabase &)> job = [table,
                                                                  provider](QSqlDatabase &db) {
        return selectRows(db, *table,
                          QStringLiteral("SELECT * FROM \"api_keys\" WHERE \"provider\" = ?;"),
                          {encode(provider)});
    };
    auto rows = co_await d->submit<std::vector<ApiKeyData>>(std::move(job), false);
    if (rows.empty())
        co_return std::nullopt;
    // setApiKey keeps one row per provider, so more than one row fails the call instead of picking
    // one.
    if (rows.size() > 1)
        throw DatabaseError(QStringLiteral("Expected at most one API key row for %1, found %2")
                                .arg(provider)
                                .arg(rows.size())
                                .toStdString());
    co_return co_await revealApiKey(provider, rows.front().apiKey);
}

QCoro::Task<void> AppDatabase::setApiKey(QString provider, QString key)
{
    // Sealed before anything is sent: without the secret nothing is written.
    const QString sealed = co_await protectApiKey(std::move(key));
    // The row stores the sealed text, so check() and toString never see the raw key.
    const auto row = ApiKeysCompanion::insert(provider, sealed, QDateTime::currentDateTime());
    apiKeys().validateIntegrity(row);
    std::function<int(QSqlDatabase &)> job = [row](QSqlDatabase &db) {
        // The delete and the insert run in one transaction, so a failed insert rolls back the
        // delete and the old key stays.
        runSql(db, QStringLiteral("DELETE FROM \"api_keys\" WHERE \"provider\" = ?;"),
               {encode(*row.provider)});
        runSql(db,
               QStringLiteral("INSERT INTO \"api_keys\" (\"provider\", \"api_key\", "
                              "\"updated_at\") VALUES (?, ?, ?);"),
               {encode(*row.provider), encode(*row.apiKey), encode(*row.updatedAt)});
        return 0;
    };
    co_await d->submit<int>(std::move(job), true);
}

QCoro::Task<void> AppDatabase::deleteApiKey(QString provider)
{
    // Removing a provider that has no row is not an error.
    std::function<int(QSqlDatabase &)> job = [provider](QSqlDatabase &db) {
        runSql(db, QStringLiteral("DELETE FROM \"api_keys\" WHERE \"provider\" = ?;"),
               {encode(provider)});
        return 0;
    };
    co_await d->submit<int>(std::move(job), false);
}

// Custom models -------------------------------------------------------------------------------

QCoro::Task<QList<AIModelPtr>> AppDatabase::getAllCustomModels()
{
    // Each row becomes an AIModel through _convertToAIModel; a bad row fails the whole call.
    const CustomModels *table = &customModels();
    std::function<std::vector<CustomModelData>(QSqlDatabase &)> job = [table](QSqlDatabase &db) {
        return selectRows(db, *table, QStringLiteral("SELECT * FROM \"custom_models\";"));
    };
    auto rows = co_await d->submit<std::vector<CustomModelData>>(std::move(job), false);
    QList<AIModelPtr> models;
    for (const auto &row : rows)
        models.append(_convertToAIModel(row));
    co_return models;
}

QCoro::Task<bool> AppDatabase::updateCustomModel(AIModel model, qint64 id)
{
    // id and createdAt stay absent: the id goes to the WHERE clause and the creation time is left
    // untouched, which is why validatePresent is used.
    CustomModelsCompanion row;
    row.name = model.name;
    row.description = model.description;
    row.modelCode = model.modelCode;
    row.contextWindow = model.contextWindow;
    // Example: badge "EXPERIMENTAL" stores 1; any other badge, or none, stores 0.
    row.isExperimental = model.badge == QStringLiteral("EXPERIMENTAL");
    row.updatedAt = QDateTime::currentDateTime();
    customModels().validatePresent(row);
    std::function<bool(QSqlDatabase &)> job = [row, id](QSqlDatabase &db) {
        QSqlQuery q =
            runSql(db,
                   QStringLiteral("UPDATE \"custom_models\" SET \"name\" = ?, \"description\" = ?, "
                                  "\"model_code\" = ?, \"context_window\" = ?, "
                                  "\"is_experimental\" = ?, \"updated_at\" = ? WHERE \"id\" = ?;"),
                   {encode(*row.name), encode(*row.description), encode(*row.modelCode),
                    encode(*row.contextWindow), encode(*row.isExperimental), encode(*row.updatedAt),
                    encode(id)});
        // True only when a row with that id existed.
        return q.numRowsAffected() > 0;
    };
    co_return co_await d->submit<bool>(std::move(job), false);
}

QCoro::Task<int> AppDatabase::deleteCustomModel(qint64 id)
{
    std::function<int(QSqlDatabase &)> job = [id](QSqlDatabase &db) {
        QSqlQuery q = runSql(db, QStringLiteral("DELETE FROM \"custom_models\" WHERE \"id\" = ?;"),
                             {encode(id)});
        // The id is the primary key, so the count is 0 or 1.
        return q.numRowsAffected();
    };
    co_return co_await d->submit<int>(std::move(job), false);
}

// Conversations -------------------------------------------------------------------------------

QCoro::Task<QList<ChatConversationData>> AppDatabase::getAllConversations()
{
    // Newest first by updated_at; the rows are turned into a QList inside the job.
    const ChatConversations *table = &chatConversations();
    std::function<QList<ChatConversationData>(QSqlDatabase &)> job = [table](QSqlDatabase &db) {
        const auto rows = selectRows(
            db, *table,
            QStringLiteral("SELECT * FROM \"chat_conversations\" ORDER BY \"updated_at\" DESC;"));
        return QList<ChatConversationData>(rows.begin(), rows.end());
    };
    co_return co_await d->submit<QList<ChatConversationData>>(std::move(job), false);
}

QCoro::Task<int> AppDatabase::deleteConversation(qint64 id)
{
    // The conversation's messages are deleted first, in their own job, so no message is left
    // pointing at a removed conversation.
    std::function<int(QSqlDatabase &)> job = [id](QSqlDatabase &db) {
        runSql(db, QStringLiteral("DELETE FROM \"chat_messages\" WHERE \"conversation_id\" = ?;"),
               {encode(id)});
        return 0;
    };
    co_await d->submit<int>(std::move(job), false);
    std::function<int(QSqlDatabase &)> removeRow = [id](QSqlDatabase &db) {
        QSqlQuery q =
            runSql(db, QStringLiteral("DELETE FROM \"chat_conversations\" WHERE \"id\" = ?;"),
                   {encode(id)});
        // The result counts only the conversation row (0 or 1), not the messages deleted before
        // it.
        return q.numRowsAffected();
    };
    co_return co_await d->submit<int>(std::move(removeRow), false);
}

} // namespace quillmere
