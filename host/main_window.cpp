#include "main_window.h"

#include "engine_view.h"
#include "main.h"
#include "platform/registry.h"
#include "plugins/plugins.h"

namespace quillmere::host {

MainWindow::MainWindow(QWidget *parent)
    : QMainWindow(parent)
{
    // The initial frame; the library's start-up resizes and centres the window before showing it.
    resize(800, 600);
}

void MainWindow::awakeFromNib()
{
    auto *engine = new EngineView(quillmere::main);
    const QRect frame = geometry();
    setCentralWidget(engine);
    setGeometry(frame);
    update();
    registerNativePlugins(platform::registry(), *this);
}

} // namespace quillmere::host
