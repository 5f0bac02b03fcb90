#pragma once

#include <QString>

#include <exception>

namespace quillmere {

/// The error's own description, for console lines and message bars. An error that QtConcurrent
/// carried over from a worker is described by what the worker threw.
QString errorText(std::exception_ptr error);
QString errorText(const std::exception &error);

} // namespace quillmere
