#pragma once

#include <QString>

#include <exception>

namespace quillmere {

/// The error's own description, for console lines and message bars.
QString errorText(std::exception_ptr error);

} // namespace quillmere
