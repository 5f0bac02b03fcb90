#include "app_delegate.h"
#include "main_window.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    quillmere::host::AppDelegate delegate(app);
    quillmere::host::MainWindow window;
    window.awakeFromNib();
    return QApplication::exec();
}
