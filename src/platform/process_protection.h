#pragma once

namespace quillmere::platform {

/// Keeps the keys this process loads out of core files and away from other processes of the
/// same user: on Linux the process is marked not dumpable (no core file, no ptrace attach, as key
/// agents do); on other Unix systems core files are switched off. Call first thing in main().
/// Returns whether the protection is in place.
bool protectProcessMemory();

} // namespace quillmere::platform
