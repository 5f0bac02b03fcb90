/*
 * Holds the API keys and custom models as state cells backed by the app database. ApiKeyNotifier
 * starts empty and loads the four brand keys in the background. If the database read fails, it
 * falls back to protected copies in the preference store. Setting or deleting a key changes memory
 * first, then the database, then the preferences. A change counter and a not-in-database list let
 * a load that overlaps a user's change keep the newer value. CustomModelsNotifier reloads its
 * whole list after each successful update or delete.
 */
#include "providers/custom_model_provider.h"

#include "models/ai_brand.h"
#include "platform/preferences.h"
#include "platform/registry.h"
#include "providers/custom_prompt_provider.h"
#include "services/database.h"
#include "services/key_protection.h"
#include "utils/console.h"
#include "utils/error_text.h"
#include "utils/task_errors.h"

#include <algorithm>
#include <array>
#include <stdexcept>

namespace quillmere {

using state::Ref;

// ---------------------------------------------------------------------------------------------
// ApiKeyMap

bool ApiKeyMap::contains(const QString &provider) const
{
    // A provider whose key was deleted through with(provider, nullopt) still has an entry, so it
    // still counts as contained.
    return std::any_of(m_entries.begin(), m_entries.end(),
                       [&](const Entry &e) { return e.first == provider; });
}

// Returns nullopt both for an unknown provider and for one whose entry holds no key.
std::optional<QString> ApiKeyMap::value(const QString &provider) const
{
    for (const auto &[name, key] : m_entries) {
        if (name == provider)
            return key;
    }
    return std::nullopt;
}

// Leaves this map unchanged. A known provider keeps its position with the new key, and an unknown
// one is appended last, so with never creates duplicate names.
ApiKeyMap ApiKeyMap::with(const QString &provider, std::optional<QString> key) const
{
    QList<Entry> entries = m_entries;
    for (auto &entry : entries) {
        if (entry.first == provider) {
            entry.second = std::move(key);
            return ApiKeyMap(std::move(entries));
        }
    }
    entries.append({provider, std::move(key)});
    return ApiKeyMap(std::move(entries));
}

// ---------------------------------------------------------------------------------------------
// ApiKeyNotifier

namespace {
// The four names in the order keys are read and reported.
const std::array<QString, 4> &providerNames()
{
    // Built once, on first call, from the first four entries of aiBrandsInKeyOrder(). Index i here
    // matches index i of every four-key array in this file.
    static const std::array<QString, 4> names = [] {
        std::array<QString, 4> out;
        for (std::size_t i = 0; i < out.size(); ++i)
            out[i] = aiBrandsInKeyOrder()[i]->keyProviderName;
        return out;
    }();
    return names;
}

const QString kPreferencesName = QStringLiteral("preferences");

// Each brand's flag is found through the position of its name in providerNames(), because `keys`
// is ordered by that list.
QString presenceLine(const QString &source, const std::array<std::optional<QString>, 4> &keys)
{
    return QStringLiteral("[ApiKeyNotifier] Loaded keys from ") + source + QStringLiteral(" - ")
           + keyFlags([&keys](const AIBrandInfo &info) {
                 const auto &names = providerNames();
                 const auto at = std::find(names.begin(), names.end(), info.keyProviderName);
                 return presenceFlag(keys[static_cast<std::size_t>(at - names.begin())]);
             });
}

// Throws when the registry holds no preference store. Callers catch this through failureOf or a
// try block.
std::shared_ptr<platform::PreferenceStore> openPreferences()
{
    auto prefs = platform::get<platform::PreferenceStore>();
    if (!prefs)
        throw std::runtime_error("The preference store is not available");
    return prefs;
}

// The key is stored only in the form protectApiKey returns. The load's fallback path reverses this
// with revealApiKey.
QCoro::Task<void> storeKeyInPreferences(QString provider, QString key)
{
    auto prefs = openPreferences();
    const QString stored = co_await protectApiKey(key);
    prefs->setString(provider, stored);
}

// The notifier is taken by value, so the coroutine frame keeps it alive until the load finishes.
QCoro::Task<void> runLoad(std::shared_ptr<ApiKeyNotifier> notifier)
{
    co_await notifier->_loadApiKeys();
}
} // namespace

ApiKeyNotifier::ApiKeyNotifier(std::shared_ptr<ApiKeyStore> database)
    : StateNotifier(ApiKeyMap())
    , m_database(std::move(database))
{}

QString presenceFlag(const std::optional<QString> &key)
{
    return key ? QStringLiteral("true") : QStringLiteral("false");
}

// Returns at once with an empty key map. The load runs detached, and its failures reach only the
// console through the error lead.
std::shared_ptr<ApiKeyNotifier> ApiKeyNotifier::create(std::shared_ptr<ApiKeyStore> database)
{
    auto notifier = std::make_shared<ApiKeyNotifier>(std::move(database));
    consoleLine(QStringLiteral("[ApiKeyNotifier] Initializing with preloaded keys"));
    startDetached(runLoad(notifier),
                  errorLead(QStringLiteral("ApiKeyNotifier"), QStringLiteral("loading keys")));
    return notifier;
}

// Replaces the whole state without marking any change. A load still running afterwards will
// publish over these keys.
void ApiKeyNotifier::initializeWithKeys(const ApiKeyMap &keys)
{
    consoleLine(QStringLiteral("[ApiKeyNotifier] Initializing with preloaded keys map"));
    setState(keys);
}

// The counter only grows. Example: set A (change 1), then set A again (change 2). When the first
// database write finishes, markStored(A, 1) finds A's last change is 2, so A stays in the
// not-in-database list until markStored(A, 2).
std::uint64_t ApiKeyNotifier::markChanged(const QString &provider)
{
    ++m_changeCounter;
    if (!m_notInDatabase.contains(provider))
        m_notInDatabase.append(provider); // until the database takes the change
    for (auto &entry : m_lastChange) {
        if (entry.first == provider) {
            entry.second = m_changeCounter;
            return m_changeCounter;
        }
    }
    m_lastChange.append({provider, m_changeCounter});
    return m_changeCounter;
}

// Called only after the database took `change`. The provider leaves the list only if no later
// change was made to it.
void ApiKeyNotifier::markStored(const QString &provider, std::uint64_t change)
{
    // A newer change of the same key still waits for the database (or failed there).
    for (const auto &[name, counter] : m_lastChange) {
        if (name == provider && counter != change)
            return;
    }
    m_notInDatabase.removeAll(provider);
}

// Does nothing unless keyStoreRefused() reports a refusal. Otherwise it calls retryKeyStore and
// starts a fresh load.
void ApiKeyNotifier::retryLockedStore()
{
    if (!keyStoreRefused())
        return;
    retryKeyStore();
    startDetached(runLoad(std::static_pointer_cast<ApiKeyNotifier>(shared_from_this())),
                  errorLead(QStringLiteral("ApiKeyNotifier"), QStringLiteral("loading keys")));
}

QCoro::Task<void> ApiKeyNotifier::_loadApiKeys()
{
    const auto self = shared_from_this(); // alive across the awaits even if the cell is dropped
    // A key set or deleted while this load runs is newer than what the load reads: the load
    // leaves it alone instead of undoing the user's change.
    const std::uint64_t loadStart = m_changeCounter;
    // So is a change the database did not take: what the load reads is older than it.
    const auto keepsMemory = [this, loadStart](const QString &provider) {
        if (m_notInDatabase.contains(provider))
            return true;
        for (const auto &[name, counter] : m_lastChange) {
            if (name == provider)
                return counter > loadStart;
        }
        return false;
    };
    // Rebuilds the map in providerNames() order. For kept names, the value in memory replaces the
    // loaded one. Names outside the four are dropped unless kept.
    const auto publish = [&](const std::array<std::optional<QString>, 4> &loaded) {
        QList<ApiKeyMap::Entry> entries;
        for (std::size_t i = 0; i < loaded.size(); ++i) {
            const QString &name = providerNames()[i];
            entries.append({name, keepsMemory(name) ? state().value(name) : loaded[i]});
        }
        // Names outside the four that were set meanwhile stay too.
        for (const auto &entry : state().entries()) {
            if (std::find(providerNames().begin(), providerNames().end(), entry.first)
                    == providerNames().end()
                && keepsMemory(entry.first))
                entries.append(entry);
        }
        setState(ApiKeyMap(std::move(entries)));
    };

    std::shared_ptr<platform::PreferenceStore> prefs;
    try {
        // If the store is missing, the load ends before reading the database and the state stays
        // as it was.
        prefs = openPreferences();
    } catch (const std::exception &e) {
        consoleLine(QStringLiteral("[ApiKeyNotifier] Error opening ") + kPreferencesName
                    + QStringLiteral(": ") + errorText(e));
        co_return;
    }

    // Reads the four keys one after another. A throw on any of them abandons the whole read, so
    // nothing is published from the database and the preference fallback runs instead.
    const auto readDatabase = [&]() -> QCoro::Task<> {
        std::array<std::optional<QString>, 4> keys;
        for (std::size_t i = 0; i < keys.size(); ++i)
            keys[i] = co_await m_database->getApiKey(providerNames()[i]);
        for (std::size_t i = 0; i < keys.size(); ++i) {
            // Copies each found key into the preferences unless memory holds a newer value for it.
            if (keys[i] && !keepsMemory(providerNames()[i]))
                // Not awaited by the load.
                startDetached(storeKeyInPreferences(providerNames()[i], *keys[i]),
                              QStringLiteral("[ApiKeyNotifier] Failed to copy ")
                                  + providerNames()[i] + QStringLiteral(" API key to ")
                                  + kPreferencesName + QStringLiteral(": "));
        }
        publish(keys);
        consoleLine(presenceLine(QStringLiteral("database"), keys));
    };
    // failureOf turns a thrown error into its message. nullopt means the read succeeded.
    auto reading = failureOf(readDatabase());
    const std::optional<QString> failure = co_await reading;
    if (!failure)
        co_return;

    consoleLine(QStringLiteral("[ApiKeyNotifier] Error loading from database: ") + *failure
                + QStringLiteral(", using ") + kPreferencesName + QStringLiteral(" instead"));
    std::array<std::optional<QString>, 4> copies;
    for (std::size_t i = 0; i < copies.size(); ++i) {
        const QString &name = providerNames()[i];
        // Only names that have a stored copy are revealed. The others stay nullopt and are
        // published as absent, unless memory holds a newer value.
        if (const auto stored = prefs->getString(name))
            copies[i] = co_await revealApiKey(name, *stored);
    }
    publish(copies);
    consoleLine(presenceLine(kPreferencesName, copies));
}

// Returns database whenever the database took the key, even if the preferences then failed.
// Otherwise it returns preferencesOnly or nowhere. In every case the in-memory state already holds
// the new key.
QCoro::Task<KeyStoredIn> ApiKeyNotifier::setApiKey(QString key, QString provider)
{
    const auto self = shared_from_this();
    consoleLine(QStringLiteral("[ApiKeyNotifier] Setting new ") + provider
                + QStringLiteral(" API key"));
    retryKeyStore(); // saving is the user's answer to a locked store: it may ask again, once
    bool inDatabase = false; // the preference store may fail after the database took the key
    const auto storeBoth = [&]() -> QCoro::Task<> {
        // The change is marked before the state is set, so a load running now keeps this key
        // instead of overwriting it.
        const std::uint64_t change = markChanged(provider);
        setState(state().with(provider, key));
        consoleLine(QStringLiteral("[ApiKeyNotifier] Updated in-memory state for ") + provider
                    + QStringLiteral(" API key"));
        co_await m_database->setApiKey(provider, key);
        // Reached only if the database write did not throw. A failed write leaves the provider in
        // the not-in-database list.
        markStored(provider, change);
        inDatabase = true;
        co_await storeKeyInPreferences(provider, key);
        consoleLine(QStringLiteral("[ApiKeyNotifier] Successfully set ") + provider
                    + QStringLiteral(" API key in database and ") + kPreferencesName);
    };
    auto storing = failureOf(storeBoth());
    const std::optional<QString> failure = co_await storing;
    if (!failure) {
        // A full success clears any earlier preferences-only record for this provider.
        m_unsaved.removeAll(provider);
        co_return KeyStoredIn::database;
    }

    consoleLine(QStringLiteral("[ApiKeyNotifier] Error setting ") + provider
                + QStringLiteral(" API key in database: ") + *failure);
    // Runs after either step fails. If the database took the key, this is a second attempt at the
    // preferences.
    const auto storePreferences = [&]() -> QCoro::Task<> {
        co_await storeKeyInPreferences(provider, key);
        consoleLine(QStringLiteral("[ApiKeyNotifier] Saved ") + provider
                    + QStringLiteral(" API key to ") + kPreferencesName + QStringLiteral(" only"));
    };
    auto fallingBack = failureOf(storePreferences());
    const std::optional<QString> secondFailure = co_await fallingBack;
    if (secondFailure) {
        consoleLine(QStringLiteral("[ApiKeyNotifier] Failed to save ") + provider
                    + QStringLiteral(" API key anywhere: ") + *secondFailure);
    }
    if (inDatabase)
        co_return KeyStoredIn::database;
    // Records providers whose key the database does not hold.
    if (!m_unsaved.contains(provider))
        m_unsaved.append(provider);
    co_return secondFailure ? KeyStoredIn::nowhere : KeyStoredIn::preferencesOnly;
}

// Returns true once the database dropped the key, even if removing it from the preferences then
// failed. The memory entry is kept with no key.
QCoro::Task<bool> ApiKeyNotifier::deleteApiKey(QString provider)
{
    const auto self = shared_from_this();
    consoleLine(QStringLiteral("[ApiKeyNotifier] Deleting ") + provider
                + QStringLiteral(" API key"));
    m_unsaved.removeAll(provider);
    bool inDatabase = false; // the preference store may fail after the database dropped the key
    const auto deleteBoth = [&]() -> QCoro::Task<> {
        const std::uint64_t change = markChanged(provider);
        setState(state().with(provider, std::nullopt));
        consoleLine(QStringLiteral("[ApiKeyNotifier] Updated in-memory state for ") + provider
                    + QStringLiteral(" API key removal"));
        co_await m_database->deleteApiKey(provider);
        markStored(provider, change);
        inDatabase = true;
        // openPreferences may throw here. failureOf catches it, and the removal is tried once more
        // below.
        openPreferences()->remove(provider);
        consoleLine(QStringLiteral("[ApiKeyNotifier] Successfully deleted ") + provider
                    + QStringLiteral(" API key from database and ") + kPreferencesName);
    };
    auto deleting = failureOf(deleteBoth());
    const std::optional<QString> failure = co_await deleting;
    if (!failure)
        co_return true;

    consoleLine(QStringLiteral("[ApiKeyNotifier] Error deleting ") + provider
                + QStringLiteral(" API key from database: ") + *failure);
    try {
        openPreferences()->remove(provider);
        consoleLine(QStringLiteral("[ApiKeyNotifier] Deleted ") + provider
                    + QStringLiteral(" API key from ") + kPreferencesName
                    + QStringLiteral(" only"));
    } catch (const std::exception &e) {
        consoleLine(QStringLiteral("[ApiKeyNotifier] Failed to delete ") + provider
                    + QStringLiteral(" API key anywhere: ") + errorText(e));
    }
    // False here also covers the case where the database failed before the key was dropped.
    co_return inDatabase;
}

// ---------------------------------------------------------------------------------------------
// CustomModelsNotifier

namespace {
// Loads are started without waiting: a failure reaches the console only.
QString modelLoadLead()
{
    return errorLead(QStringLiteral("CustomModelsNotifier"), QStringLiteral("loading models"));
}
} // namespace

CustomModelsNotifier::CustomModelsNotifier(std::shared_ptr<CustomModelStore> database)
    : StateNotifier(QList<AIModelPtr>())
    , m_database(std::move(database))
{}

std::shared_ptr<CustomModelsNotifier>
CustomModelsNotifier::create(std::shared_ptr<CustomModelStore> database)
{
    // Returns with an empty list. The models arrive once the detached load finishes.
    auto notifier = std::make_shared<CustomModelsNotifier>(std::move(database));
    consoleLine(QStringLiteral("[CustomModelsNotifier] Initializing and loading models"));
    startDetached(notifier->_loadModels(), modelLoadLead());
    return notifier;
}

// Each load replaces the whole list. With two loads running, whichever finishes last sets the
// state.
QCoro::Task<void> CustomModelsNotifier::_loadModels()
{
    const auto self = shared_from_this(); // alive across the await even if the cell is dropped
    const QList<AIModelPtr> models = co_await m_database->getAllCustomModels();
    consoleLine(
        QStringLiteral("[CustomModelsNotifier] Loaded %1 custom models").arg(models.size()));
    for (const auto &model : models) {
        consoleLine(QStringLiteral("[CustomModelsNotifier] Loaded model: ") + model->name
                    + QStringLiteral(" (") + model->modelCode + QStringLiteral(")"));
    }
    setState(models);
}

// `self` keeps the notifier alive across the await. The reload is detached, so whoever awaits this
// finishes before the list is refreshed.
QCoro::Task<void> CustomModelsNotifier::updateModel(AIModel model, std::int64_t id)
{
    auto self = std::static_pointer_cast<CustomModelsNotifier>(shared_from_this());
    consoleLine(QStringLiteral("[CustomModelsNotifier] Updating model ID %1: ").arg(id) + model.name
                + QStringLiteral(" (") + model.modelCode + QStringLiteral(")"));
    bool updated = false;
    try {
        updated = co_await m_database->updateCustomModel(model, id);
    } catch (const std::exception &e) {
        // The screens start this without waiting: the console is the only place it can show.
        consoleLine(QStringLiteral("[CustomModelsNotifier] Error updating model: ") + errorText(e));
        co_return;
    }
    // A false result from the database means nothing changed, so no reload follows.
    if (!updated) {
        consoleLine(QStringLiteral("[CustomModelsNotifier] Failed to update model"));
        co_return;
    }
    consoleLine(QStringLiteral("[CustomModelsNotifier] Model updated successfully"));
    startDetached(self->_loadModels(), modelLoadLead());
}

QCoro::Task<void> CustomModelsNotifier::deleteModel(std::int64_t id)
{
    auto self = std::static_pointer_cast<CustomModelsNotifier>(shared_from_this());
    consoleLine(QStringLiteral("[CustomModelsNotifier] Deleting model with ID: %1").arg(id));
    int deleted = 0;
    try {
        deleted = co_await m_database->deleteCustomModel(id);
    } catch (const std::exception &e) {
        consoleLine(QStringLiteral("[CustomModelsNotifier] Error deleting model: ") + errorText(e));
        co_return;
    }
    // A count below one means no row was removed, so the list is not reloaded.
    if (deleted < 1) {
        consoleLine(QStringLiteral("[CustomModelsNotifier] Failed to delete model"));
        co_return;
    }
    consoleLine(QStringLiteral("[CustomModelsNotifier] Model deleted successfully"));
    startDetached(self->_loadModels(), modelLoadLead());
}

// ---------------------------------------------------------------------------------------------
// Providers

namespace {
/// The database's operations as the two holders see them.
class AppDatabaseStores final : public ApiKeyStore, public CustomModelStore
{
public:
    explicit AppDatabaseStores(AppDatabasePtr database)
        : m_database(std::move(database))
    {}

    QCoro::Task<std::optional<QString>> getApiKey(QString provider) override
    {
        return m_database->getApiKey(std::move(provider));
    }
    QCoro::Task<void> setApiKey(QString provider, QString key) override
    {
        return m_database->setApiKey(std::move(provider), std::move(key));
    }
    QCoro::Task<void> deleteApiKey(QString provider) override
    {
        return m_database->deleteApiKey(std::move(provider));
    }
    QCoro::Task<QList<AIModelPtr>> getAllCustomModels() override
    {
        return m_database->getAllCustomModels();
    }
    QCoro::Task<bool> updateCustomModel(AIModel model, std::int64_t id) override
    {
        return m_database->updateCustomModel(std::move(model), id);
    }
    QCoro::Task<int> deleteCustomModel(std::int64_t id) override
    {
        return m_database->deleteCustomModel(id);
    }

private:
    AppDatabasePtr m_database;
};

// Watches the whole key map, so any key change rebuilds every per-brand provider. An absent or
// deleted key reads as nullopt.
std::optional<QString> keyOf(Ref &ref, const QString &provider)
{
    return ref.watch(apiKeyProvider).value(provider);
}
} // namespace

// Each create overload wraps the database in its own adapter.
std::shared_ptr<ApiKeyNotifier> ApiKeyNotifier::create(AppDatabasePtr database)
{
    return create(std::static_pointer_cast<ApiKeyStore>(
        std::make_shared<AppDatabaseStores>(std::move(database))));
}

std::shared_ptr<CustomModelsNotifier> CustomModelsNotifier::create(AppDatabasePtr database)
{
    return create(std::static_pointer_cast<CustomModelStore>(
        std::make_shared<AppDatabaseStores>(std::move(database))));
}

// Watches databaseProvider, so a new database builds a new notifier, which starts a new load.
const state::NotifierProvider<ApiKeyNotifier> apiKeyProvider("apiKeyProvider", [](Ref &ref) {
    return ApiKeyNotifier::create(ref.watch(databaseProvider));
});

// One provider per brand, each reading the key named by that brand's keyProviderName.
const state::Provider<std::optional<QString>>
    geminiApiKeyProvider("geminiApiKeyProvider", [](Ref &ref) {
        return keyOf(ref, brandInfo(AIBrand::google).keyProviderName);
    });
const state::Provider<std::optional<QString>>
    openAIApiKeyProvider("openAIApiKeyProvider", [](Ref &ref) {
        return keyOf(ref, brandInfo(AIBrand::openai).keyProviderName);
    });
const state::Provider<std::optional<QString>>
    anthropicApiKeyProvider("anthropicApiKeyProvider", [](Ref &ref) {
        return keyOf(ref, brandInfo(AIBrand::anthropic).keyProviderName);
    });
const state::Provider<std::optional<QString>> xAIApiKeyProvider("xAIApiKeyProvider", [](Ref &ref) {
    return keyOf(ref, brandInfo(AIBrand::xai).keyProviderName);
});

const state::NotifierProvider<CustomModelsNotifier> customModelsProvider(
    "customModelsProvider",
    [](Ref &ref) { return CustomModelsNotifier::create(ref.watch(databaseProvider)); },
    // Every reload counts, even of an equal list: the catalogue is rebuilt with new records.
    state::Notify::Always);

} // namespace quillmere
