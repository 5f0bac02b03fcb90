#include "providers/custom_prompt_provider.h"

#include "utils/task_errors.h"

namespace quillmere {

CustomPromptsNotifier::CustomPromptsNotifier(AppDatabasePtr database)
    : StateNotifier<CustomPromptList>({})
    , m_database(std::move(database))
{
    // Nobody handles a failed load: the list simply stays as it is, and the console says why.
    startDetached(_loadPrompts(), errorLead(QStringLiteral("CustomPromptsNotifier"),
                                            QStringLiteral("loading prompts")));
}

CustomPromptsNotifier::~CustomPromptsNotifier()
{
    *m_alive = false;
}

QCoro::Task<void> CustomPromptsNotifier::_loadPrompts()
{
    std::weak_ptr<bool> alive = m_alive;
    AppDatabasePtr database = m_database;
    CustomPromptList prompts = co_await database->getAllPrompts();
    if (alive.lock())
        setState(std::move(prompts));
}

QCoro::Task<void> CustomPromptsNotifier::addPrompt(CustomPromptPtr prompt)
{
    std::weak_ptr<bool> alive = m_alive;
    AppDatabasePtr database = m_database;
    const qint64 id = co_await database->createPrompt(*prompt);
    if (!alive.lock())
        co_return;
    CustomPromptList next = state();
    next.append(prompt->copyWith(id));
    setState(std::move(next));
}

QCoro::Task<void> CustomPromptsNotifier::updatePrompt(CustomPromptPtr prompt)
{
    if (!prompt->id)
        co_return;
    std::weak_ptr<bool> alive = m_alive;
    AppDatabasePtr database = m_database;
    const bool changed = co_await database->updatePrompt(*prompt);
    if (!changed || !alive.lock())
        co_return;
    CustomPromptList next;
    next.reserve(state().size());
    for (const CustomPromptPtr &p : state())
        next.append(p->id == prompt->id ? prompt : p);
    setState(std::move(next));
}

QCoro::Task<void> CustomPromptsNotifier::deletePrompt(qint64 id)
{
    std::weak_ptr<bool> alive = m_alive;
    AppDatabasePtr database = m_database;
    const int deleted = co_await database->deletePrompt(id);
    if (deleted <= 0 || !alive.lock())
        co_return;
    CustomPromptList next;
    for (const CustomPromptPtr &p : state())
        if (p->id != id)
            next.append(p);
    setState(std::move(next));
}

const state::Provider<AppDatabasePtr> databaseProvider("databaseProvider", [](state::Ref &) {
    return AppDatabase::instance();
});

const state::NotifierProvider<CustomPromptsNotifier> customPromptsProvider(
    "customPromptsProvider",
    [](state::Ref &ref) {
        return std::make_shared<CustomPromptsNotifier>(ref.watch(databaseProvider));
    },
    state::Notify::Always);

const state::StateProvider<CustomPromptPtr>
    selectedAnalysisPromptProvider("selectedAnalysisPromptProvider",
                                   [](state::Ref &) { return CustomPromptPtr(); });

const state::StateProvider<CustomPromptPtr>
    selectedImproverPromptProvider("selectedImproverPromptProvider",
                                   [](state::Ref &) { return CustomPromptPtr(); });

} // namespace quillmere
