/*
 * An interface whose implementations report a version string and a build number.
 */
#pragma once

#include <QString>

namespace quillmere::platform {

class PackageInfo
{
public:
    virtual ~PackageInfo() = default;
    virtual QString version() const = 0;
    virtual QString buildNumber() const = 0;
};

} // namespace quillmere::platform
