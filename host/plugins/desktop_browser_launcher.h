#pragma once

#include "platform/browser_launcher.h"

#include <QStringList>

namespace quillmere::host {

/// Opens addresses with what this system offers: on macOS the system's own handler; elsewhere
/// the desktop's URL handler (xdg-open on PATH), then the browsers named by $BROWSER. Both are
/// looked up on every call, so a browser installed while the program runs is found.
class DesktopBrowserLauncher final : public platform::BrowserLauncher
{
public:
    /// Whether a handler exists for `url` (a valid address with a scheme).
    QCoro::Task<bool> canLaunch(QUrl url) override;
    /// Hands `url` to the first handler that takes it: one that ends with success or is still
    /// running after a short wait. False when every handler failed to start or ended with an
    /// error. The window is not blocked meanwhile.
    QCoro::Task<bool> launch(QUrl url) override;
};

/// The commands that can open an address, in order, found on `path` (a PATH value) and named by
/// `browserVariable` (a $BROWSER value: commands separated by ':', "%s" standing for the
/// address, which is appended when absent). Each is the program's full path, then its
/// arguments.
QList<QStringList> urlHandlerCommands(const QString &path, const QString &browserVariable);

} // namespace quillmere::host
