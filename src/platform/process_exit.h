#pragma once

namespace quillmere::platform {

class ProcessExit
{
public:
    virtual ~ProcessExit() = default;
    /// Ends the process with `code`.
    virtual void exit(int code) = 0;
};

} // namespace quillmere::platform
