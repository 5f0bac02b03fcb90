#pragma once

// What the prompt library shows on its right side.

#include "models/custom_prompt.h"
#include "state/container.h"

#include <cstddef>
#include <memory>

namespace quillmere {

/// Idle (nothing selected), Creating (a new prompt) or Editing (an existing prompt).
/// Idle and Creating compare by identity: every Creating state differs from every other. Two
/// Editing states are equal when their prompts' ids are.
class PromptViewState
{
public:
    enum class Kind { idle, creating, editing };

    /// The one Idle state.
    static PromptViewState idle();
    /// A Creating state unlike every other.
    static PromptViewState creating();
    static PromptViewState editing(CustomPromptPtr prompt);

    Kind kind() const { return m_kind; }
    bool isIdle() const { return m_kind == Kind::idle; }
    bool isCreating() const { return m_kind == Kind::creating; }
    bool isEditing() const { return m_kind == Kind::editing; }
    /// The prompt being edited; null for the other kinds.
    const CustomPromptPtr &prompt() const { return m_prompt; }

    friend bool operator==(const PromptViewState &a, const PromptViewState &b);

private:
    PromptViewState(Kind kind, std::shared_ptr<const char> identity, CustomPromptPtr prompt)
        : m_kind(kind)
        , m_identity(std::move(identity))
        , m_prompt(std::move(prompt))
    {}

    Kind m_kind;
    std::shared_ptr<const char> m_identity;
    CustomPromptPtr m_prompt;
};

/// Editing: the hash of the prompt's id; the others: of their identity.
std::size_t qHash(const PromptViewState &state, std::size_t seed = 0);

/// The library's view state; Idle at first, kept for the life of the container. Every write
/// notifies, so the newest prompt of an Editing state is always the one held.
extern const state::StateProvider<PromptViewState> currentPromptViewStateProvider;

} // namespace quillmere
