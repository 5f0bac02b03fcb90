#pragma once

namespace quillmere {

/// The page stack of the window's root, as a screen restarts it (the system reset). The root of
/// the state scope implements it.
class HomePages
{
public:
    virtual ~HomePages() = default;
    /// Closes the shell page; the window shows no page until pushFreshHome().
    virtual void closeHome() = 0;
    /// Makes a fresh shell the only page.
    virtual void pushFreshHome() = 0;
};

} // namespace quillmere
