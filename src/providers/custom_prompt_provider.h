#pragma once

#include "models/custom_prompt.h"
#include "providers/persisted_notifier.h"
#include "services/database.h"
#include "state/container.h"

#include <QCoroTask>

#include <memory>

namespace quillmere {

/// The list of stored prompts, kept in step with the database. Every change publishes a new list.
class CustomPromptsNotifier : public PersistedNotifier<CustomPromptList>
{
public:
    /// Makes the holder (or a kind of it, `N`), starting with an empty list, and issues the load
    /// at once, without waiting for it.
    template<class N = CustomPromptsNotifier>
    static std::shared_ptr<N> create(AppDatabasePtr database)
    {
        auto notifier = std::make_shared<N>(std::move(database));
        static_cast<CustomPromptsNotifier &>(*notifier).startLoad();
        return notifier;
    }
    /// An empty list that loads nothing: create loads.
    explicit CustomPromptsNotifier(AppDatabasePtr database);

    /// Stores the prompt and appends a copy carrying the new id. Database errors reach the caller.
    QCoro::Task<void> addPrompt(CustomPromptPtr prompt);
    /// Stores the prompt (which must carry an id) and puts it in place of the entry with that id.
    QCoro::Task<void> updatePrompt(CustomPromptPtr prompt);
    /// Deletes the stored prompt and drops it from the list.
    QCoro::Task<void> deletePrompt(qint64 id);

private:
    void startLoad();
    QCoro::Task<void> _loadPrompts();

    AppDatabasePtr m_database;
};

/// The one AppDatabase.
extern const state::Provider<AppDatabasePtr> databaseProvider;
/// The prompt list; notifies on every replacement.
extern const state::NotifierProvider<CustomPromptsNotifier> customPromptsProvider;
/// The prompt chosen for the next Analyze / Enhance run; never stored. Compared by identity.
extern const state::StateProvider<CustomPromptPtr> selectedAnalysisPromptProvider;
extern const state::StateProvider<CustomPromptPtr> selectedImproverPromptProvider;

} // namespace quillmere
