#include "services/database_sql.h"

// The tables, their checks and row mapping, and the migration between schema versions.

namespace quillmere {

using namespace dbsql;

// ---------------------------------------------------------------------------------------------
// Errors and encodings

DataValidationError::DataValidationError(const QString &message)
    : std::runtime_error(QString(QStringLiteral("DataValidationError: ") + message).toStdString())
    , m_message(message)
{}

namespace {

// An absent Value becomes nullopt, which check() reads as "not given"; a present one is encoded as
// it would be bound, so a QDateTime becomes whole seconds as qint64, a bool becomes 1 or 0, and a
// null QString becomes '' rather than NULL.
template<class T>
std::optional<QVariant> slot(const Value<T> &v)
{
    if (!v)
        return std::nullopt;
    return encode(*v);
}

// Uses the same encoding as slot(), so a date time appears as seconds since the epoch and a bool
// as 1 or 0, e.g. "isExperimental: Value(1)".
template<class T>
QString show(const char *field, const Value<T> &v)
{
    QString text = QLatin1String(field) + QStringLiteral(": ");
    if (!v)
        return text + QStringLiteral("Value.absent()");
    return text + QStringLiteral("Value(") + encode(*v).toString() + QLatin1Char(')');
}

// For example, kind "ApiKeysCompanion" with fields ["id: Value.absent()", "provider: Value(x)"]
// gives "ApiKeysCompanion(id: Value.absent(), provider: Value(x))".
QString joinFields(const char *kind, const QStringList &fields)
{
    return QLatin1String(kind) + QLatin1Char('(') + fields.join(QStringLiteral(", "))
           + QLatin1Char(')');
}

// Strict readers: NULL in a NOT NULL column, or a value of the wrong kind, fails the read.
QVariant present(const QSqlRecord &row, const QString &column)
{
    // A name not in the record gives -1, so a SELECT that leaves a column out fails here instead
    // of yielding a default value; fail() never returns.
    const int index = row.indexOf(column);
    if (index < 0)
        fail(QStringLiteral("Column \"") + column + QStringLiteral("\" missing from result"));
    const QVariant v = row.value(index);
    if (v.isNull())
        fail(QStringLiteral("Null value in the non-nullable column \"") + column
             + QStringLiteral("\""));
    return v;
}

qint64 readInt(const QSqlRecord &row, const QString &column)
{
    bool ok = false;
    // The ok flag rejects values that do not convert to an integer instead of silently reading 0.
    const qint64 n = present(row, column).toLongLong(&ok);
    if (!ok)
        fail(QStringLiteral("Not an integer in column \"") + column + QStringLiteral("\""));
    return n;
}

// Only a NULL gives nullopt; any other value goes through readInt's strict checks.
std::optional<qint64> readOptionalInt(const QSqlRecord &row, const QString &column)
{
    if (row.value(column).isNull())
        return std::nullopt;
    return readInt(row, column);
}

QString readText(const QSqlRecord &row, const QString &column)
{
    return present(row, column).toString();
}

QDateTime readDateTime(const QSqlRecord &row, const QString &column)
{
    // Stored values are whole seconds, floored by encode(), so a round trip drops the
    // milliseconds.
    return QDateTime::fromSecsSinceEpoch(readInt(row, column));
}

bool readBool(const QSqlRecord &row, const QString &column)
{
    // Any nonzero integer reads as true; 0 is the only false.
    return readInt(row, column) != 0;
}

CustomPromptType readType(const QSqlRecord &row, const QString &column)
{
    // The text must be a name customPromptTypeFromName() knows; fail() never returns, so the
    // function cannot fall off its end.
    const QString name = readText(row, column);
    if (auto type = customPromptTypeFromName(name))
        return *type;
    fail(QStringLiteral("\"") + name
         + QStringLiteral("\" is not a value of CustomPromptType (analysis, improver)"));
}

// NOT NULL, yet not required by check(): rows being inserted leave the id absent and SQLite's
// AUTOINCREMENT assigns it.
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

// A NOT NULL column with no default or constraint that check() requires to be present; minLength
// and maxLength are counted in UTF-16 units and apply only when given.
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

// Double quotes make SQLite read the name as an identifier, even one that matches a keyword.
QString quoted(const QString &identifier)
{
    return QLatin1Char('"') + identifier + QLatin1Char('"');
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Partial rows

CustomPromptsCompanion CustomPromptsCompanion::insert(QString name, QString prompt,
                                                      CustomPromptType type, QDateTime createdAt,
                                                      QDateTime updatedAt)
{
    // The id stays absent for AUTOINCREMENT, while every required field is set, so
    // validateIntegrity() has nothing missing to report.
    CustomPromptsCompanion row;
    row.name = std::move(name);
    row.prompt = std::move(prompt);
    row.type = type;
    row.createdAt = std::move(createdAt);
    row.updatedAt = std::move(updatedAt);
    return row;
}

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
    // The key itself never appears in this text, which check() puts into its error message.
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

QString TableInfo::createTableStatement() const
{
    QStringList defs;
    for (const ColumnSpec &c : m_columns) {
        // For the api_keys table this yields, e.g., "id" INTEGER NOT NULL PRIMARY KEY
        // AUTOINCREMENT, then "provider" TEXT NOT NULL, and so on.
        QString def = quoted(c.name) + QLatin1Char(' ') + c.sqlType
                      + (c.nullable ? QStringLiteral(" NULL") : QStringLiteral(" NOT NULL"));
        if (!c.defaultLiteral.isEmpty())
            def += QStringLiteral(" DEFAULT ") + c.defaultLiteral;
        if (!c.constraint.isEmpty())
            def += QLatin1Char(' ') + c.constraint;
        defs << def;
    }
    // IF NOT EXISTS lets a create step run on a file that already holds the table without failing.
    return QStringLiteral("CREATE TABLE IF NOT EXISTS ") + quoted(m_sqlName) + QStringLiteral(" (")
           + defs.join(QStringLiteral(", ")) + QStringLiteral(");");
}

// values must line up with m_columns index by index; values.at() throws std::out_of_range if there
// are fewer. Every column is checked before anything is thrown, so one error lists all failures.
void TableInfo::check(const QString &rowText,
                      const std::vector<std::optional<QVariant>> &values) const
{
    QString lines;
    for (size_t i = 0; i < m_columns.size(); ++i) {
        const ColumnSpec &c = m_columns[i];
        const std::optional<QVariant> &value = values.at(i);
        QString reason;
        // nullopt means the field was not given, which fails only required columns; a present but
        // null QVariant skips both this and the length checks.
        if (!value) {
            if (c.required)
                reason = QStringLiteral("This value was required, but isn't present");
        } else if (!value->isNull() && (c.minLength || c.maxLength)) {
            // QString::size() counts UTF-16 code units.
            const qsizetype length = value->toString().size();
            // Example: name "" against minLength 1 gives length 0 < 1, adding "• name: Must at
            // least be 1 characters long.".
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
    // The message names the row through rowText and then lists one bullet line per failing field.
    if (!lines.isEmpty())
        throw DataValidationError(QStringLiteral("Sorry, ") + rowText
                                  + QStringLiteral(" cannot be used for that because: \n") + lines);
}

// The column order here must match the slot order in validateIntegrity(), and the SQL names must
// match those map() reads.
CustomPrompts::CustomPrompts()
    : TableInfo(QStringLiteral("custom_prompts"),
                {idColumn(), column("name", "name", "TEXT", 1, 100),
                 column("prompt", "prompt", "TEXT", 1), column("type", "type", "TEXT"),
                 column("created_at", "createdAt", "INTEGER"),
                 column("updated_at", "updatedAt", "INTEGER")})
{}

void CustomPrompts::validateIntegrity(const CustomPromptsCompanion &row) const
{
    check(row.toString(), {slot(row.id), slot(row.name), slot(row.prompt), slot(row.type),
                           slot(row.createdAt), slot(row.updatedAt)});
}

// Columns are looked up by name, so the SELECT may list them in any order but must include all
// six; an unknown type name fails the read.
CustomPromptData CustomPrompts::map(const QSqlRecord &row) const
{
    return {readInt(row, QStringLiteral("id")),
            readText(row, QStringLiteral("name")),
            readText(row, QStringLiteral("prompt")),
            readType(row, QStringLiteral("type")),
            readDateTime(row, QStringLiteral("created_at")),
            readDateTime(row, QStringLiteral("updated_at"))};
}

// is_experimental has DEFAULT 0, a CHECK limiting it to 0 or 1, and is not required, so an insert
// may leave it absent.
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
// Shared by both validators so their slot order cannot drift from the column order.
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
    // Each absent slot becomes a null QVariant, which check() treats as given but empty: no
    // "required" failure and no length check. Example: a row with only name "" still fails name's
    // minimum length of 1.
    std::vector<std::optional<QVariant>> filled;
    for (const auto &s : values)
        filled.push_back(s ? s : std::optional<QVariant>(QVariant()));
    check(row.toString(), filled);
}

CustomModelData CustomModels::map(const QSqlRecord &row) const
{
    // description has no length limits, so an empty text reads back as ''.
    return {readInt(row, QStringLiteral("id")),
            readText(row, QStringLiteral("name")),
            readText(row, QStringLiteral("description")),
            readText(row, QStringLiteral("model_code")),
            readInt(row, QStringLiteral("context_window")),
            readBool(row, QStringLiteral("is_experimental")),
            readDateTime(row, QStringLiteral("created_at")),
            readDateTime(row, QStringLiteral("updated_at"))};
}

ApiKeys::ApiKeys()
    : TableInfo(QStringLiteral("api_keys"),
                {idColumn(), column("provider", "provider", "TEXT"),
                 column("api_key", "apiKey", "TEXT"), column("updated_at", "updatedAt", "INTEGER")})
{}

// Neither provider nor apiKey has length limits, so only missing required fields can fail here.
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

// The title may be empty but at most 200 UTF-16 units long.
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

// conversation_id carries a REFERENCES constraint on chat_conversations (id); token_count is the
// only nullable column in these tables and is not required.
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
    // token_count goes through readOptionalInt, so a NULL becomes nullopt; all other columns are
    // strict.
    return {readInt(row, QStringLiteral("id")),
            readInt(row, QStringLiteral("conversation_id")),
            readText(row, QStringLiteral("role")),
            readText(row, QStringLiteral("content")),
            readDateTime(row, QStringLiteral("timestamp")),
            readOptionalInt(row, QStringLiteral("token_count"))};
}

// ---------------------------------------------------------------------------------------------
// Migration

namespace dbsql {

// Both lambdas capture the database by reference, so the AppDatabase must outlive the returned
// strategy.
MigrationStrategy makeMigration(AppDatabase &database)
{
    MigrationStrategy migration;
    migration.onCreate = [&database](QSqlDatabase &db) {
        for (const TableInfo *table : database.allTables())
            execute(db, table->createTableStatement());
    };
    // The steps add up: from 1 all three run, while from 3 only the two chat tables are created;
    // the target version argument is not used.
    migration.onUpgrade = [&database](QSqlDatabase &db, int from, int) {
        if (from < 2)
            execute(db, database.customModels().createTableStatement());
        if (from < 3)
            execute(db, database.apiKeys().createTableStatement());
        if (from < 4) {
            execute(db, database.chatConversations().createTableStatement());
            execute(db, database.chatMessages().createTableStatement());
        }
    };
    return migration;
}

void migrate(QSqlDatabase &db, const MigrationStrategy &strategy)
{
    // A fresh file reports 0.
    QSqlQuery version = runSql(db, QStringLiteral("PRAGMA user_version"));
    const int from = version.next() ? version.value(0).toInt() : 0;
    version.finish();
    if (from == AppDatabase::schemaVersion)
        return;
    // One transaction: the tables and the version reach the disk together, with one sync
    // instead of one per statement (which a fresh start would wait for).
    execute(db, QStringLiteral("BEGIN"));
    try {
        // Version 0 means no schema yet, so every table is created in one go.
        if (from == 0)
            strategy.onCreate(db);
        else
            strategy.onUpgrade(db, from, AppDatabase::schemaVersion);
        // The version is written inside the transaction, so a failed step leaves the old version
        // in place and the next start tries again.
        execute(db, QStringLiteral("PRAGMA user_version = ")
                        + QString::number(AppDatabase::schemaVersion));
        execute(db, QStringLiteral("COMMIT"));
    } catch (...) {
        // A plain exec rather than execute(), so a failing ROLLBACK cannot replace the exception
        // that is rethrown.
        QSqlQuery(db).exec(QStringLiteral("ROLLBACK"));
        throw;
    }
}

} // namespace dbsql

} // namespace quillmere
