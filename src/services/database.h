#pragma once

// The one SQLite database of the process ("prompts.sqlite" in the application-documents folder):
// its tables, the checks rows pass before writing, the migration, and the data operations.
// Every statement runs on one connection owned by one dedicated thread, one at a time, in the
// order issued; each data operation is a QCoro::Task whose answer always arrives through the event
// loop of the thread that created the instance (the GUI thread), never inside the issuing call.

#include "models/ai_model.h"
#include "models/custom_prompt.h"

#include <QCoroTask>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QVariant>

#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <vector>

class QSqlDatabase;
class QSqlRecord;

namespace quillmere {

/// A row failed its table's check; nothing was written. what() is the full text callers show
/// after their own lead text: "DataValidationError: " followed by message().
class DataValidationError : public std::runtime_error
{
public:
    explicit DataValidationError(const QString &message);
    /// "Sorry, <row> cannot be used for that because: \n" and one "• field: reason\n" per column.
    QString message() const { return m_message; }

private:
    QString m_message;
};

/// Opening the file, the migration or a statement failed; what() carries SQLite's text.
class DatabaseError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

/// One slot of a partial row: absent (nullopt) or holding a value.
template<class T>
using Value = std::optional<T>;

// Row records, fields in column order. Date-times are local, whole seconds.

struct CustomPromptData
{
    qint64 id = 0;
    QString name;
    QString prompt;
    CustomPromptType type = CustomPromptType::analysis;
    QDateTime createdAt;
    QDateTime updatedAt;
};

struct CustomModelData
{
    qint64 id = 0;
    QString name;
    QString description;
    QString modelCode;
    qint64 contextWindow = 0;
    bool isExperimental = false;
    QDateTime createdAt;
    QDateTime updatedAt;
};

struct ApiKeyData
{
    qint64 id = 0;
    QString provider;
    QString apiKey; // stored (protected) form
    QDateTime updatedAt;
};

struct ChatConversationData
{
    qint64 id = 0;
    QString title;
    QString modelCode;
    QDateTime createdAt;
    QDateTime updatedAt;
};

struct ChatMessageData
{
    qint64 id = 0;
    qint64 conversationId = 0;
    QString role;
    QString content;
    QDateTime timestamp;
    std::optional<qint64> tokenCount;
};

// Partial rows: only present values are written.

struct CustomPromptsCompanion
{
    Value<qint64> id;
    Value<QString> name;
    Value<QString> prompt;
    Value<CustomPromptType> type;
    Value<QDateTime> createdAt;
    Value<QDateTime> updatedAt;

    /// Every slot but id filled.
    static CustomPromptsCompanion insert(QString name, QString prompt, CustomPromptType type,
                                         QDateTime createdAt, QDateTime updatedAt);
    QString toString() const;
};

struct CustomModelsCompanion
{
    Value<qint64> id;
    Value<QString> name;
    Value<QString> description;
    Value<QString> modelCode;
    Value<qint64> contextWindow;
    Value<bool> isExperimental;
    Value<QDateTime> createdAt;
    Value<QDateTime> updatedAt;

    QString toString() const;
};

struct ApiKeysCompanion
{
    Value<qint64> id;
    Value<QString> provider;
    Value<QString> apiKey;
    Value<QDateTime> updatedAt;

    /// Every slot but id filled.
    static ApiKeysCompanion insert(QString provider, QString apiKey, QDateTime updatedAt);
    QString toString() const; // never shows the key
};

/// One column: its SQL definition and its check.
struct ColumnSpec
{
    QString name; // SQL name
    QString fieldName; // record field name, used in validation messages
    QString sqlType; // INTEGER or TEXT
    bool nullable = false;
    QString defaultLiteral; // empty: no default
    QString constraint; // empty: none
    bool required = true;
    std::optional<int> minLength; // UTF-16 code units
    std::optional<int> maxLength;
};

/// What every table object knows: its SQL name and its columns in order.
class TableInfo
{
public:
    TableInfo(QString sqlName, std::vector<ColumnSpec> columns);
    virtual ~TableInfo() = default;

    const QString &sqlName() const { return m_sqlName; }
    const std::vector<ColumnSpec> &columns() const { return m_columns; }
    /// The exact CREATE TABLE IF NOT EXISTS statement.
    QString createTableStatement() const;

protected:
    /// Throws DataValidationError when a column fails; `values` holds one entry per column,
    /// nullopt for an absent slot.
    void check(const QString &rowText, const std::vector<std::optional<QVariant>> &values) const;

private:
    QString m_sqlName;
    std::vector<ColumnSpec> m_columns;
};

class CustomPrompts final : public TableInfo
{
public:
    CustomPrompts();
    void validateIntegrity(const CustomPromptsCompanion &row) const;
    /// Maps a result row by column name; throws DatabaseError on a NULL or an unknown type name.
    CustomPromptData map(const QSqlRecord &row) const;
};

class CustomModels final : public TableInfo
{
public:
    CustomModels();
    void validateIntegrity(const CustomModelsCompanion &row) const;
    /// The length rules only, for the columns present (partial updates).
    void validatePresent(const CustomModelsCompanion &row) const;
    CustomModelData map(const QSqlRecord &row) const;
};

class ApiKeys final : public TableInfo
{
public:
    ApiKeys();
    void validateIntegrity(const ApiKeysCompanion &row) const;
    ApiKeyData map(const QSqlRecord &row) const;
};

class ChatConversations final : public TableInfo
{
public:
    ChatConversations();
    ChatConversationData map(const QSqlRecord &row) const;
};

class ChatMessages final : public TableInfo
{
public:
    ChatMessages();
    ChatMessageData map(const QSqlRecord &row) const;
};

/// How the schema is made and upgraded when the connection opens.
struct MigrationStrategy
{
    std::function<void(QSqlDatabase &)> onCreate;
    std::function<void(QSqlDatabase &, int from, int to)> onUpgrade;
};

class AppDatabase
{
public:
    static constexpr int schemaVersion = 4;

    /// The one database object of the process, created on the first call; touches no file.
    static std::shared_ptr<AppDatabase> instance();

    ~AppDatabase();
    AppDatabase(const AppDatabase &) = delete;
    AppDatabase &operator=(const AppDatabase &) = delete;

    CustomPrompts &customPrompts();
    CustomModels &customModels();
    ApiKeys &apiKeys();
    ChatConversations &chatConversations();
    ChatMessages &chatMessages();
    /// The five tables in schema order.
    std::vector<const TableInfo *> allTables();

    const MigrationStrategy &migration() const;

    // Prompts
    QCoro::Task<CustomPromptList> getAllPrompts();
    QCoro::Task<qint64> createPrompt(CustomPrompt prompt);
    QCoro::Task<bool> updatePrompt(CustomPrompt prompt);
    QCoro::Task<int> deletePrompt(qint64 id);

    // API keys, by provider name ("gemini", "openai", "anthropic", "xai"); plain keys in and out.
    QCoro::Task<std::optional<QString>> getApiKey(QString provider);
    /// Throws KeyProtectionError (nothing written) when the credential store cannot be reached.
    QCoro::Task<void> setApiKey(QString provider, QString key);
    QCoro::Task<void> deleteApiKey(QString provider);
    /// Whether any stored key is in protected form.
    QCoro::Task<bool> hasSealedApiKeys();

    // Custom models
    QCoro::Task<QList<AIModelPtr>> getAllCustomModels();
    QCoro::Task<bool> updateCustomModel(AIModel model, qint64 id);
    QCoro::Task<int> deleteCustomModel(qint64 id);

    // Conversations
    QCoro::Task<QList<ChatConversationData>> getAllConversations();
    QCoro::Task<int> deleteConversation(qint64 id);

    /// Runs `job` on the database thread with the open connection, after every statement issued
    /// before it. Exceptions thrown by the job reach the awaiting caller.
    QCoro::Task<QVariant> run(std::function<QVariant(QSqlDatabase &)> job);
    /// Runs `job` inside BEGIN/COMMIT as one job; rolls back and rethrows when it throws.
    QCoro::Task<QVariant> transaction(std::function<QVariant(QSqlDatabase &)> job);

    /// Test hook: waits for pending statements, closes the connection and forgets the instance,
    /// so the next instance() opens the (possibly different) documents folder afresh.
    static void resetInstanceForTesting();

private:
    AppDatabase();
    struct Private;
    std::unique_ptr<Private> d;
};

using AppDatabasePtr = std::shared_ptr<AppDatabase>;

} // namespace quillmere
