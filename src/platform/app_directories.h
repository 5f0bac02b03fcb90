#pragma once

#include <QString>

namespace quillmere::platform {

/// Where the application keeps its files.
class AppDirectories
{
public:
    virtual ~AppDirectories() = default;
    /// The application-documents folder (the database lives here); created on demand.
    virtual QString documentsDirectory() const = 0;
};

} // namespace quillmere::platform
