#pragma once

// Private to the database's own source files: how values are bound and statements run, and the
// state of the connection thread that the operations submit their jobs to.

#include "services/database.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QThread>

#include <atomic>
#include <coroutine>
#include <exception>

namespace quillmere {

namespace dbsql {

[[noreturn]] inline void fail(const QString &what)
{
    throw DatabaseError(what.toStdString());
}

[[noreturn]] inline void fail(const QSqlError &error)
{
    fail(error.text());
}

inline QVariant encode(const QDateTime &t)
{
    // Drop the fraction towards the earlier second; toSecsSinceEpoch() rounds towards zero,
    // which moves a time before 1970 to the next second.
    const qint64 ms = t.toMSecsSinceEpoch();
    return QVariant::fromValue<qint64>(ms / 1000 - (ms % 1000 < 0 ? 1 : 0));
}
inline QVariant encode(bool b)
{
    return QVariant::fromValue<qint64>(b ? 1 : 0);
}
inline QVariant encode(CustomPromptType type)
{
    return customPromptTypeName(type);
}
inline QVariant encode(const QString &s)
{
    // Qt binds a null QString as SQL NULL; an empty text is stored as ''.
    return s.isNull() ? QStringLiteral("") : s;
}
inline QVariant encode(qint64 n)
{
    return QVariant::fromValue<qint64>(n);
}

inline QSqlQuery prepare(QSqlDatabase &db, const QString &sql)
{
    QSqlQuery q(db);
    if (!q.prepare(sql))
        fail(q.lastError());
    return q;
}

inline void execute(QSqlQuery &q)
{
    if (!q.exec())
        fail(q.lastError());
}

inline void execute(QSqlDatabase &db, const QString &sql)
{
    QSqlQuery q(db);
    if (!q.exec(sql))
        fail(q.lastError());
}

inline QSqlQuery runSql(QSqlDatabase &db, const QString &sql, const QVariantList &args = {})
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
    std::vector<decltype(table.map(q.record()))> out;
    while (q.next())
        out.push_back(table.map(q.record()));
    return out;
}

/// Makes the schema on a fresh file, or upgrades it from its stored user_version.
void migrate(QSqlDatabase &db, const MigrationStrategy &strategy);
/// The create and upgrade steps of the current schema.
MigrationStrategy makeMigration(AppDatabase &database);

} // namespace dbsql

struct AppDatabase::Private
{
    explicit Private(AppDatabase &owner);
    ~Private();

    // Where the file is: resolved on the issuing thread while the connection is not open yet.
    struct Location
    {
        QString path;
        QString error;
    };

    Location locate() const;

    // Runs on the connection thread.
    QSqlDatabase &_openConnection(const Location &where);

    // Runs one job on the connection thread. The job is posted only once the awaiting coroutine
    // has suspended, and the answer always comes back through the issuing thread's event loop, so
    // no operation ever completes inside the call that issued it.
    template<class T>
    struct Job
    {
        Private *d;
        std::function<T(QSqlDatabase &)> work;
        bool inTransaction;
        Location where;
        struct Outcome
        {
            std::optional<T> value;
            std::exception_ptr error;
        };
        std::shared_ptr<Outcome> outcome = std::make_shared<Outcome>();

        bool await_ready() const noexcept { return false; }
        void await_suspend(std::coroutine_handle<> waiter)
        {
            QMetaObject::invokeMethod(
                &d->worker,
                [d = d, outcome = outcome, work = std::move(work), inTransaction = inTransaction,
                 where = where, waiter] {
                    try {
                        outcome->value.emplace(d->perform(work, inTransaction, where));
                    } catch (...) {
                        outcome->error = std::current_exception();
                    }
                    QMetaObject::invokeMethod(
                        &d->resumer, [waiter] { waiter.resume(); }, Qt::QueuedConnection);
                },
                Qt::QueuedConnection);
        }
        T await_resume()
        {
            if (outcome->error)
                std::rethrow_exception(outcome->error);
            return std::move(*outcome->value);
        }
    };

    template<class T>
    T perform(const std::function<T(QSqlDatabase &)> &work, bool inTransaction,
              const Location &where)
    {
        QSqlDatabase &conn = _openConnection(where);
        if (!inTransaction)
            return work(conn);
        if (!conn.transaction())
            dbsql::fail(conn.lastError());
        try {
            T result = work(conn);
            if (!conn.commit())
                dbsql::fail(conn.lastError());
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
    std::atomic<bool> open{false};

    std::unique_ptr<CustomPrompts> customPrompts;
    std::unique_ptr<CustomModels> customModels;
    std::unique_ptr<ApiKeys> apiKeys;
    std::unique_ptr<ChatConversations> chatConversations;
    std::unique_ptr<ChatMessages> chatMessages;
    MigrationStrategy migration;
};

} // namespace quillmere
