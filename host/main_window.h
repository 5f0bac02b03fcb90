#pragma once

#include <QMainWindow>

namespace quillmere::host {

/// The main window; embeds the view that runs the library.
class MainWindow : public QMainWindow
{
    Q_OBJECT
public:
    explicit MainWindow(QWidget *parent = nullptr);

    /// Embeds the library's view and registers the platform plug-ins.
    void awakeFromNib();
};

} // namespace quillmere::host
