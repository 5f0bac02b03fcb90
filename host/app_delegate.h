#pragma once

#include <QObject>

class QApplication;

namespace quillmere::host {

/// The application delegate: quits when the last window closes.
class AppDelegate : public QObject
{
    Q_OBJECT
public:
    explicit AppDelegate(QApplication &app);

    static bool applicationShouldTerminateAfterLastWindowClosed() { return true; }
    /// Restorable window state is only ever stored securely; platforms without it ignore this.
    static bool applicationSupportsSecureRestorableState() { return true; }
};

} // namespace quillmere::host
