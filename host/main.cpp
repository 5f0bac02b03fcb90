#include "plugins/plugins.h"

#include <QApplication>
#include <QMainWindow>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Quillmere"));
    QApplication::setOrganizationName(QStringLiteral("Quillmere"));
    quillmere::host::registerNativePlugins();

    QMainWindow window;
    window.setWindowTitle(QStringLiteral("Quillmere"));
    window.resize(1280, 800);
    window.show();
    return QApplication::exec();
}
