#pragma once

namespace quillmere::host {

/// Registers the Qt-backed platform plug-ins with the library's registry.
void registerNativePlugins();

} // namespace quillmere::host
