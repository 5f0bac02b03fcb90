#pragma once

#include <QString>

#include <functional>

namespace quillmere {

/// Writes one diagnostic line, exactly as given, to the console (standard error).
/// Safe from any thread. Never pass an API key.
void consoleLine(const QString &line);

/// Replaces where console lines go (tests capture them); an empty sink restores standard error.
void setConsoleSink(std::function<void(const QString &)> sink);

} // namespace quillmere
