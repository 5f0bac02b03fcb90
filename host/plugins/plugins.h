#pragma once

class QWidget;

namespace quillmere::platform {
class Registry;
}

namespace quillmere::host {

/// Registers the Qt-backed platform plug-ins with `registry`, in a fixed order; `window` is the
/// main window that the window plug-ins act on.
void registerNativePlugins(platform::Registry &registry, QWidget &window);

} // namespace quillmere::host
