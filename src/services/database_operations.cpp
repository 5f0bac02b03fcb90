/*
 * Carries out the data operations of AppDatabase. Each method builds a std::function job that
 * captures copies of its inputs, or a pointer to a table object built by the constructor, and
 * hands it to d->submit; the second argument is false except in setApiKey. Every write that
 * carries row values is checked on the calling thread first, so a DataValidationError is thrown
 * before any job is submitted. After the await, the rows are turned into model objects
 * (CustomPrompt, AIModel) or plain values.
 */
#include "services/database_sql.h"
#include "services/key_protection.h"

// The data operations: each builds its job, checks rows before anything is sent, and submits
// the job to the connection thread.

namespace quillmere {

using namespace dbsql;

// Prompts -------------------------------------------------------------------------------------

namespace {
// Passes the stored id and both timestamps straight through, so a loaded prompt keeps its row
// identity for updatePrompt.
CustomPromptPtr _convertToCustomPrompt(const CustomPromptData &row)
{
    return CustomPrompt::create(row.name, row.prompt, row.type, row.id, row.createdAt,
                                row.updatedAt);
}

// The brand is set to google whatever the row holds, and the badge is set only for experimental
// rows.
AIModelPtr _convertToAIModel(const CustomModelData &row)
{
    auto model = std::make_shared<AIModel>();
    model->name = row.name;
    model->description = row.description;
    model->brand = AIBrand::google;
    model->modelCode = row.modelCode;
    model->contextWindow = row.contextWindow;
    // updateCustomModel compares the badge with this same text, so the flag survives a
    // load-and-save round trip.
    if (row.isExperimental)
        model->badge = QStringLiteral("EXPERIMENTAL");
    model->id = row.id;
    return model;
}
} // namespace

QCoro::Task<CustomPromptList> AppDatabase::getAllPrompts()
{
    // The job captures this pointer rather than calling customPrompts() on the connection thread,
    // which only reads a table object that already exists.
    const CustomPrompts *table = &customPrompts();
    std::function<std::vector<CustomPromptData>(QSqlDatabase &)> job = [table](QSqlDatabase &db) {
        return selectRows(db, *table, QStringLiteral("SELECT * FROM \"custom_prompts\";"));
    };
    // Conversion happens after the await, on the awaiting thread, not inside the job.
    auto rows = co_await d->submit<std::vector<CustomPromptData>>(std::move(job), false);
    CustomPromptList prompts;
    prompts.reserve(qsizetype(rows.size()));
    for (const auto &row : rows)
        prompts.append(_convertToCustomPrompt(row));
    co_return prompts;
}

QCoro::Task<qint64> AppDatabase::createPrompt(CustomPrompt prompt)
{
    // insert fills every slot but id. validateIntegrity then throws on a bad row before anything
    // is queued.
    const auto row = CustomPromptsCompanion::insert(prompt.name, prompt.prompt, prompt.type,
                                                    prompt.createdAt, prompt.updatedAt);
    customPrompts().validateIntegrity(row);
    std::function<qint64(QSqlDatabase &)> job = [row](QSqlDatabase &db) {
        QSqlQuery q =
            runSql(db,
                   QStringLiteral("INSERT INTO \"custom_prompts\" (\"name\", \"prompt\", \"type\", "
                                  "\"created_at\", \"updated_at\") VALUES (?, ?, ?, ?, ?);"),
                   {encode(*row.name), encode(*row.prompt), encode(*row.type),
                    encode(*row.createdAt), encode(*row.updatedAt)});
        // The new row's id; an invalid QVariant would give 0 through toLongLong.
        return q.lastInsertId().toLongLong();
    };
    co_return co_await d->submit<qint64>(std::move(job), false);
}

QCoro::Task<bool> AppDatabase::updatePrompt(CustomPrompt prompt)
{
    // When the id tests false, returns false without validating or submitting.
    if (!prompt.id)
        co_return false;
    // createdAt comes from the prompt and updatedAt is replaced with the current time. The id is
    // added afterwards, so the check sees every slot filled.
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
        // False when no row has this id, as well as when nothing changed the count.
        return q.numRowsAffected() > 0;
    };
    co_return co_await d->submit<bool>(std::move(job), false);
}

QCoro::Task<int> AppDatabase::deletePrompt(qint64 id)
{
    std::function<int(QSqlDatabase &)> job = [id](QSqlDatabase &db) {
        QSqlQuery q = runSql(db, QStringLiteral("DELETE FROM \"custom_prompts\" WHERE \"id\" = ?;"),
                             {encode(id)});
        // The number of rows deleted: 0 for an unknown id, and at most 1 when id is the key.
        return q.numRowsAffected();
    };
    co_return co_await d->submit<int>(std::move(job), false);
}

// API keys ------------------------------------------------------------------------------------

QCoro::Task<std::optional<QString>> AppDatabase::getApiKey(QString provider)
{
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
    // Two or more rows for one provider raise DatabaseError instead of picking one.
    if (rows.size() > 1)
        throw DatabaseError(QStringLiteral("Expected at most one API key row for %1, found %2")
                                .arg(provider)
                                .arg(rows.size())
                                .toStdString());
    // The stored form goes through revealApiKey, so callers only ever see the plain key.
    co_return co_await revealApiKey(provider, rows.front().apiKey);
}

QCoro::Task<void> AppDatabase::setApiKey(QString provider, QString key)
{
    // Sealed before anything is sent: without the secret nothing is written.
    const QString sealed = co_await protectApiKey(std::move(key));
    // The sealed text, not the plain key, is what gets validated and stored.
    const auto row = ApiKeysCompanion::insert(provider, sealed, QDateTime::currentDateTime());
    apiKeys().validateIntegrity(row);
    // Replaces the row with a delete followed by an insert, so setting the same provider twice
    // still leaves one row.
    std::function<int(QSqlDatabase &)> job = [row](QSqlDatabase &db) {
        runSql(db, QStringLiteral("DELETE FROM \"api_keys\" WHERE \"provider\" = ?;"),
               {encode(*row.provider)});
        runSql(db,
               QStringLiteral("INSERT INTO \"api_keys\" (\"provider\", \"api_key\", "
                              "\"updated_at\") VALUES (?, ?, ?);"),
               {encode(*row.provider), encode(*row.apiKey), encode(*row.updatedAt)});
        // submit needs a result type; this int is ignored.
        return 0;
    };
    // Submitted with the flag that transaction() uses. If the insert throws, the delete is rolled
    // back and the old key stays.
    co_await d->submit<int>(std::move(job), true);
}

QCoro::Task<void> AppDatabase::deleteApiKey(QString provider)
{
    std::function<int(QSqlDatabase &)> job = [provider](QSqlDatabase &db) {
        runSql(db, QStringLiteral("DELETE FROM \"api_keys\" WHERE \"provider\" = ?;"),
               {encode(provider)});
        return 0;
    };
    co_await d->submit<int>(std::move(job), false);
}

QCoro::Task<bool> AppDatabase::hasSealedApiKeys()
{
    std::function<bool(QSqlDatabase &)> job = [](QSqlDatabase &db) {
        // In LIKE, '_' matches any one character. So any key starting with "qmsb", then one
        // character, then ':' counts.
        QSqlQuery q = runSql(db, QStringLiteral("SELECT 1 FROM \"api_keys\" WHERE \"api_key\" "
                                                "LIKE 'qmsb_:%' LIMIT 1;"));
        // LIMIT 1 stops at the first match; next() is true when there is one.
        return q.next();
    };
    co_return co_await d->submit<bool>(std::move(job), false);
}

// Custom models -------------------------------------------------------------------------------

QCoro::Task<QList<AIModelPtr>> AppDatabase::getAllCustomModels()
{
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
    // Built empty rather than with insert, so id and createdAt stay absent and validatePresent
    // checks only the columns set here.
    CustomModelsCompanion row;
    row.name = model.name;
    row.description = model.description;
    row.modelCode = model.modelCode;
    row.contextWindow = model.contextWindow;
    // Mirrors _convertToAIModel: only the exact text "EXPERIMENTAL" sets the flag.
    row.isExperimental = model.badge == QStringLiteral("EXPERIMENTAL");
    row.updatedAt = QDateTime::currentDateTime();
    customModels().validatePresent(row);
    // The id travels beside the row rather than in its id slot.
    std::function<bool(QSqlDatabase &)> job = [row, id](QSqlDatabase &db) {
        QSqlQuery q =
            runSql(db,
                   QStringLiteral("UPDATE \"custom_models\" SET \"name\" = ?, \"description\" = ?, "
                                  "\"model_code\" = ?, \"context_window\" = ?, "
                                  "\"is_experimental\" = ?, \"updated_at\" = ? WHERE \"id\" = ?;"),
                   {encode(*row.name), encode(*row.description), encode(*row.modelCode),
                    encode(*row.contextWindow), encode(*row.isExperimental), encode(*row.updatedAt),
                    encode(id)});
        // False when no model has this id.
        return q.numRowsAffected() > 0;
    };
    co_return co_await d->submit<bool>(std::move(job), false);
}

QCoro::Task<int> AppDatabase::deleteCustomModel(qint64 id)
{
    std::function<int(QSqlDatabase &)> job = [id](QSqlDatabase &db) {
        QSqlQuery q = runSql(db, QStringLiteral("DELETE FROM \"custom_models\" WHERE \"id\" = ?;"),
                             {encode(id)});
        return q.numRowsAffected();
    };
    co_return co_await d->submit<int>(std::move(job), false);
}

// Conversations -------------------------------------------------------------------------------

QCoro::Task<QList<ChatConversationData>> AppDatabase::getAllConversations()
{
    const ChatConversations *table = &chatConversations();
    std::function<QList<ChatConversationData>(QSqlDatabase &)> job = [table](QSqlDatabase &db) {
        const auto rows = selectRows(
            db, *table,
            QStringLiteral("SELECT * FROM \"chat_conversations\" ORDER BY \"updated_at\" DESC;"));
        // The order comes from the SQL ORDER BY updated_at DESC and is kept by the copy into the
        // QList.
        return QList<ChatConversationData>(rows.begin(), rows.end());
    };
    co_return co_await d->submit<QList<ChatConversationData>>(std::move(job), false);
}

QCoro::Task<int> AppDatabase::deleteConversation(qint64 id)
{
    // Messages are removed first, by conversation_id. If this job throws, the await rethrows and
    // the conversation row is never touched.
    std::function<int(QSqlDatabase &)> job = [id](QSqlDatabase &db) {
        runSql(db, QStringLiteral("DELETE FROM \"chat_messages\" WHERE \"conversation_id\" = ?;"),
               {encode(id)});
        return 0;
    };
    // The two deletes are separate jobs, not one transaction. Jobs that other callers issue in
    // between run between them.
    co_await d->submit<int>(std::move(job), false);
    std::function<int(QSqlDatabase &)> removeRow = [id](QSqlDatabase &db) {
        QSqlQuery q =
            runSql(db, QStringLiteral("DELETE FROM \"chat_conversations\" WHERE \"id\" = ?;"),
                   {encode(id)});
        // Only the conversation rows are counted; deleted messages are not included.
        return q.numRowsAffected();
    };
    co_return co_await d->submit<int>(std::move(removeRow), false);
}

} // namespace quillmere
