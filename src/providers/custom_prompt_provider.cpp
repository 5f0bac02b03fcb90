/*
 * Keeps the prompt list in memory and in the database in step. Each change goes to the database
 * first through storeThenApply, and the lambda passed with it builds the next list from the
 * database's answer and the current list. The first load is started by create through startLoad.
 * The two selection providers hold a chosen prompt apart from the list.
 */
#include "providers/custom_prompt_provider.h"

#include "utils/task_errors.h"

namespace quillmere {

CustomPromptsNotifier::CustomPromptsNotifier(AppDatabasePtr database)
    : PersistedNotifier<CustomPromptList>({})
    , m_database(std::move(database))
{}

void CustomPromptsNotifier::startLoad()
{
    // Nobody handles a failed load: the list simply stays as it is, and the console says why.
    startDetached(_loadPrompts(), errorLead(QStringLiteral("CustomPromptsNotifier"),
                                            QStringLiteral("loading prompts")));
}

QCoro::Task<void> CustomPromptsNotifier::_loadPrompts()
{
    // The database pointer is captured by value, so the read reaches the database without going
    // through this notifier's member.
    return loadInto([database = m_database] { return database->getAllPrompts(); });
}

QCoro::Task<void> CustomPromptsNotifier::addPrompt(CustomPromptPtr prompt)
{
    // The id comes from createPrompt. The list gets copyWith(id), not the pointer the caller
    // passed in.
    return storeThenApply<qint64>(
        [database = m_database, prompt] { return database->createPrompt(*prompt); },
        [prompt](const qint64 &id,
                 const CustomPromptList &list) -> std::optional<CustomPromptList> {
            CustomPromptList next = list;
            next.append(prompt->copyWith(id));
            return next;
        });
}

QCoro::Task<void> CustomPromptsNotifier::updatePrompt(CustomPromptPtr prompt)
{
    // A prompt without an id cannot be matched to any entry. It is dropped without a database
    // call, and the caller is not told.
    if (!prompt->id)
        co_return;
    auto updating = storeThenApply<bool>(
        [database = m_database, prompt] { return database->updatePrompt(*prompt); },
        [prompt](const bool &changed,
                 const CustomPromptList &list) -> std::optional<CustomPromptList> {
            // When the database reports no change, no replacement list is given.
            if (!changed)
                return std::nullopt;
            CustomPromptList next;
            next.reserve(list.size());
            for (const CustomPromptPtr &p : list)
                next.append(p->id == prompt->id ? prompt : p);
            return next;
        });
    co_await updating;
}

QCoro::Task<void> CustomPromptsNotifier::deletePrompt(qint64 id)
{
    return storeThenApply<int>(
        [database = m_database, id] { return database->deletePrompt(id); },
        [id](const int &deleted, const CustomPromptList &list) -> std::optional<CustomPromptList> {
            // A count of zero or less gives no replacement list, as happens for an id that is not
            // stored. Otherwise every entry with that id is removed.
            if (deleted <= 0)
                return std::nullopt;
            CustomPromptList next;
            for (const CustomPromptPtr &p : list)
                if (p->id != id)
                    next.append(p);
            return next;
        });
}

const state::Provider<AppDatabasePtr> databaseProvider("databaseProvider", [](state::Ref &) {
    // Every watcher gets the process-wide AppDatabase::instance().
    return AppDatabase::instance();
});

const state::NotifierProvider<CustomPromptsNotifier> customPromptsProvider(
    "customPromptsProvider",
    [](state::Ref &ref) { return CustomPromptsNotifier::create(ref.watch(databaseProvider)); },
    state::Notify::Always);

const state::StateProvider<CustomPromptPtr>
    selectedAnalysisPromptProvider("selectedAnalysisPromptProvider",
                                   [](state::Ref &) { return CustomPromptPtr(); });

const state::StateProvider<CustomPromptPtr>
    selectedImproverPromptProvider("selectedImproverPromptProvider",
                                   [](state::Ref &) { return CustomPromptPtr(); });

} // namespace quillmere
