#pragma once

#include <QString>

#include <QCoroTask>

#include <optional>

namespace quillmere::platform {

class FolderPicker
{
public:
    virtual ~FolderPicker() = default;
    /// One folder path, or nothing when the user cancels. The picker opens in `startFolder`.
    virtual QCoro::Task<std::optional<QString>> pickFolder(QString startFolder) = 0;
};

} // namespace quillmere::platform
