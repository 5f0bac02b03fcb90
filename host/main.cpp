#include "app_delegate.h"
#include "main_window.h"
#include "platform/process_protection.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    // Before any key is read: a crash must not leave them in a core file.
    quillmere::platform::protectProcessMemory();
    QApplication app(argc, argv);
    quillmere::host::AppDelegate delegate(app);
    quillmere::host::MainWindow window;
    window.awakeFromNib();
    return QApplication::exec();
}
