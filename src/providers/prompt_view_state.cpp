/*
 * Builds the three prompt view states and gives them equality and hashing. Idle shares one static
 * identity token, each Creating gets a freshly allocated token, and Editing compares and hashes by
 * the prompt's id. The library's state provider starts at Idle and notifies on every write.
 */
#include "providers/prompt_view_state.h"

#include <QHashFunctions>

namespace quillmere {

PromptViewState PromptViewState::idle()
{
    // A function-local static, so every idle() call carries the same token and all Idle states
    // compare equal.
    static const auto identity = std::make_shared<const char>('i');
    return PromptViewState(Kind::idle, identity, nullptr);
}

PromptViewState PromptViewState::creating()
{
    // A new allocation on each call, so two creating() results never share a token and a second
    // Creating write is still a change.
    return PromptViewState(Kind::creating, std::make_shared<const char>('c'), nullptr);
}

PromptViewState PromptViewState::editing(CustomPromptPtr prompt)
{
    return PromptViewState(Kind::editing, std::make_shared<const char>('e'), std::move(prompt));
}

bool operator==(const PromptViewState &a, const PromptViewState &b)
{
    if (a.m_kind != b.m_kind)
        return false;
    if (a.m_kind == PromptViewState::Kind::editing) {
        const auto idOf = [](const PromptViewState &s) {
            // A missing prompt and a prompt without an id both give no id, so two such Editing
            // states compare equal.
            return s.m_prompt ? s.m_prompt->id : std::nullopt;
        };
        return idOf(a) == idOf(b);
    }
    return a.m_identity == b.m_identity;
}

std::size_t qHash(const PromptViewState &state, std::size_t seed)
{
    if (state.isEditing()) {
        const auto id = state.prompt() ? state.prompt()->id : std::nullopt;
        // A missing id hashes as -1, consistent with operator== treating two missing ids as equal.
        return id ? ::qHash(*id, seed) : ::qHash(qint64(-1), seed);
    }
    // Equal only to themselves: the hash of the kind is enough to stay consistent.
    return ::qHash(static_cast<int>(state.kind()), seed);
}

const state::StateProvider<PromptViewState> currentPromptViewStateProvider(
    "currentPromptViewStateProvider", [](state::Ref &) { return PromptViewState::idle(); },
    state::Notify::Always);

} // namespace quillmere
