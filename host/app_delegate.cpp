/*
 * Registers the application's name, organization and version with Qt, and makes the application
 * quit when its last window closes, as the delegate's constant says.
 */
#include "app_delegate.h"

#include <QApplication>

namespace quillmere::host {

AppDelegate::AppDelegate(QApplication &app)
    : QObject(&app)
{
    QApplication::setApplicationName(QStringLiteral("Quillmere"));
    QApplication::setOrganizationName(QStringLiteral("Quillmere"));
    QApplication::setApplicationVersion(QStringLiteral(QUILLMERE_VERSION));
    QApplication::setQuitOnLastWindowClosed(applicationShouldTerminateAfterLastWindowClosed());
}

} // namespace quillmere::host
