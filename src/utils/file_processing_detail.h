#pragma once

#include <chrono>
#include <functional>
#include <string>

// Knobs of processFilesInBackground that tests turn; the application never calls these.
namespace quillmere::detail {

/// How long one file read may take before it is abandoned (3 s unless changed).
void setFileReadTimeLimit(std::chrono::milliseconds limit);
std::chrono::milliseconds fileReadTimeLimit();

/// Runs on the reading thread with the native path before each file read; empty: none.
void setFileReadHook(std::function<void(const std::string &)> hook);

/// The monotonic clock the run time limit is measured with; an empty function restores the
/// steady clock.
void setFileProcessingClock(std::function<std::chrono::milliseconds()> now);

} // namespace quillmere::detail
