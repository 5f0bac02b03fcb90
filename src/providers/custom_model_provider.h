#pragma once

// The user's custom models and the API keys of the four providers.

#include "models/ai_model.h"
#include "state/container.h"

#include <QCoroTask>
#include <QList>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <memory>
#include <optional>
#include <utility>

namespace quillmere {

class AppDatabase;

/// "true" when a key is present (an empty one included), else "false": all a console line may
/// say about a key.
QString presenceFlag(const std::optional<QString> &key);

/// Insertion-ordered map from provider name to key (none once deleted). Immutable: every change
/// makes a new map.
class ApiKeyMap
{
public:
    using Entry = std::pair<QString, std::optional<QString>>;

    ApiKeyMap() = default;
    explicit ApiKeyMap(QList<Entry> entries)
        : m_entries(std::move(entries))
    {}

    const QList<Entry> &entries() const { return m_entries; }
    bool contains(const QString &provider) const;
    /// The key of `provider`; none when it has none or is missing.
    std::optional<QString> value(const QString &provider) const;
    /// A copy in which `provider` maps to `key` (appended when new).
    ApiKeyMap with(const QString &provider, std::optional<QString> key) const;

    friend bool operator==(const ApiKeyMap &, const ApiKeyMap &) = default;

private:
    QList<Entry> m_entries;
};

/// Where ApiKeyNotifier::setApiKey got a key to. The preference copy is not read while the
/// database can be, so a key stored there alone is lost at the next start like one stored nowhere.
enum class KeyStoredIn { database, preferencesOnly, nowhere };

/// The key operations of the database that ApiKeyNotifier uses; plain keys in and out.
class ApiKeyStore
{
public:
    virtual ~ApiKeyStore() = default;
    virtual QCoro::Task<std::optional<QString>> getApiKey(QString provider) = 0;
    virtual QCoro::Task<void> setApiKey(QString provider, QString key) = 0;
    virtual QCoro::Task<void> deleteApiKey(QString provider) = 0;
};

/// The custom-model operations of the database that CustomModelsNotifier uses.
class CustomModelStore
{
public:
    virtual ~CustomModelStore() = default;
    virtual QCoro::Task<QList<AIModelPtr>> getAllCustomModels() = 0;
    virtual QCoro::Task<bool> updateCustomModel(AIModel model, std::int64_t id) = 0;
    virtual QCoro::Task<int> deleteCustomModel(std::int64_t id) = 0;
};

/// The API keys of the four providers: kept in memory, stored in the database and copied
/// (protected) into the preference store.
class ApiKeyNotifier final : public state::StateNotifier<ApiKeyMap>
{
public:
    /// Starts loading the stored keys.
    static std::shared_ptr<ApiKeyNotifier> create(std::shared_ptr<ApiKeyStore> database);
    /// The same over the AppDatabase (start-up then calls initializeWithKeys).
    static std::shared_ptr<ApiKeyNotifier> create(std::shared_ptr<AppDatabase> database);

    /// Puts the keys read at start in place.
    void initializeWithKeys(const ApiKeyMap &keys);
    /// Never fails to the caller. Gives where the key was stored; a key the database did not take
    /// is kept in memory until the application ends.
    QCoro::Task<KeyStoredIn> setApiKey(QString key, QString provider);
    /// Never fails to the caller. True when the database no longer holds the key (the next start
    /// reads the database, whatever became of the preference copy); otherwise the key is gone
    /// from memory only, and the next start reads it again.
    QCoro::Task<bool> deleteApiKey(QString provider);
    /// Whether the key in memory for `provider` was set but not taken by the database: it works
    /// until the application ends and is lost then.
    bool keyUnsaved(const QString &provider) const { return m_unsaved.contains(provider); }

    /// The user turns to the keys: when the credential store was locked, it is asked again and
    /// the keys are loaded afresh.
    void retryLockedStore();

    /// The load started at creation (tests await it).
    QCoro::Task<void> _loadApiKeys();

    explicit ApiKeyNotifier(std::shared_ptr<ApiKeyStore> database);

private:
    std::uint64_t markChanged(const QString &provider);
    void markStored(const QString &provider, std::uint64_t change);

    std::shared_ptr<ApiKeyStore> m_database;
    std::uint64_t m_changeCounter = 0;
    QList<std::pair<QString, std::uint64_t>> m_lastChange; // provider -> counter at its change
    // Providers whose last change the database did not take: a load would undo it, so the
    // in-memory value stands until the application ends.
    QStringList m_notInDatabase;
    QStringList m_unsaved; // providers whose last finished set did not reach the database
};

/// The custom models read from the database.
class CustomModelsNotifier final : public state::StateNotifier<QList<AIModelPtr>>
{
public:
    /// Starts loading the custom models.
    static std::shared_ptr<CustomModelsNotifier> create(std::shared_ptr<CustomModelStore> database);
    static std::shared_ptr<CustomModelsNotifier> create(std::shared_ptr<AppDatabase> database);

    QCoro::Task<void> updateModel(AIModel model, std::int64_t id);
    QCoro::Task<void> deleteModel(std::int64_t id);
    QCoro::Task<void> _loadModels();

    explicit CustomModelsNotifier(std::shared_ptr<CustomModelStore> database);

private:
    std::shared_ptr<CustomModelStore> m_database;
};

extern const state::NotifierProvider<ApiKeyNotifier> apiKeyProvider;
extern const state::Provider<std::optional<QString>> geminiApiKeyProvider;
extern const state::Provider<std::optional<QString>> openAIApiKeyProvider;
extern const state::Provider<std::optional<QString>> anthropicApiKeyProvider;
extern const state::Provider<std::optional<QString>> xAIApiKeyProvider;

extern const state::NotifierProvider<CustomModelsNotifier> customModelsProvider;

} // namespace quillmere
