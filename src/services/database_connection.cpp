#include "platform/app_directories.h"
#include "platform/registry.h"
#include "services/database_sql.h"

#include <QDir>

// The connection thread: one connection, opened and migrated on first use, that runs the jobs in
// the order they were issued; the one instance of the process and its tables.

namespace quillmere {

using namespace dbsql;

namespace {
std::atomic<int> g_connectionCounter{0};
} // namespace

AppDatabase::Private::Private(AppDatabase &owner)
    : q(owner)
    , home(QThread::currentThread())
    , connectionName(QStringLiteral("quillmere-db-")
                     + QString::number(g_connectionCounter.fetch_add(1)))
{
    thread.setObjectName(QStringLiteral("database"));
    worker.moveToThread(&thread);
    thread.start();
}

AppDatabase::Private::~Private()
{
    // Let queued statements finish, then close on the thread that owns the connection.
    QMetaObject::invokeMethod(
        &worker,
        [this] {
            db.close();
            db = QSqlDatabase();
            if (QSqlDatabase::contains(connectionName))
                QSqlDatabase::removeDatabase(connectionName);
            worker.moveToThread(home);
        },
        Qt::BlockingQueuedConnection);
    thread.quit();
    thread.wait();
}

AppDatabase::Private::Location AppDatabase::Private::locate() const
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

QSqlDatabase &AppDatabase::Private::_openConnection(const Location &where)
{
    if (open.load())
        return db;
    if (!where.error.isEmpty())
        fail(where.error);
    if (where.path.isEmpty())
        fail(QStringLiteral("The database location is unknown"));
    if (!QSqlDatabase::contains(connectionName))
        db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connectionName);
    db.setDatabaseName(where.path);
    // Another process holding the file waits a second at most, not Qt's five.
    db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=1000"));
    if (!db.open())
        fail(db.lastError());
    try {
        migrate(db, q.migration());
    } catch (...) {
        db.close(); // tried again by the next statement
        throw;
    }
    open.store(true);
    return db;
}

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

std::shared_ptr<AppDatabase> AppDatabase::instance()
{
    auto &stored = storedInstance();
    if (!stored)
        stored = std::shared_ptr<AppDatabase>(new AppDatabase());
    return stored;
}

void AppDatabase::resetInstanceForTesting()
{
    storedInstance().reset();
}

AppDatabase::AppDatabase()
    : d(std::make_unique<Private>(*this))
{
    d->migration = makeMigration(*this);
    // The table objects are made here, on the issuing thread, so the connection thread never
    // races to create them.
    allTables();
}

AppDatabase::~AppDatabase() = default;

CustomPrompts &AppDatabase::customPrompts()
{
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
    return {&customPrompts(), &customModels(), &apiKeys(), &chatConversations(), &chatMessages()};
}

const MigrationStrategy &AppDatabase::migration() const
{
    return d->migration;
}

QCoro::Task<QVariant> AppDatabase::run(std::function<QVariant(QSqlDatabase &)> job)
{
    co_return co_await d->submit<QVariant>(std::move(job), false);
}

QCoro::Task<QVariant> AppDatabase::transaction(std::function<QVariant(QSqlDatabase &)> job)
{
    co_return co_await d->submit<QVariant>(std::move(job), true);
}

} // namespace quillmere
