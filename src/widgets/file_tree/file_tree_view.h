#pragma once

#include "state/container.h"

#include <QPointer>
#include <QWidget>

#include <QCoroTask>

class QLabel;
class QLineEdit;
class QStackedWidget;
class QToolButton;
class QTreeView;
class QPushButton;

namespace quillmere {

class FileTreeModel;

/// True while the folder picker is open.
extern const state::StateProvider<bool> isPickingDirectoryProvider;

/// The left pane: title bar with the settings button, the project folder's path bar, and the
/// project tree (or the empty state, or the loading view).
class FileTreeView : public QWidget
{
    Q_OBJECT
public:
    explicit FileTreeView(state::Container &container, QWidget *parent = nullptr);

    /// Picks a project folder and loads its tree.
    QCoro::Task<> _pickDirectory();
    /// Forgets the project folder, its tree and the selection.
    QCoro::Task<> _clearDirectory();
    /// Explains how to grant file access; "Quit App" ends the process.
    void _showPermissionDeniedDialog();

    /// The project tree, built on first use.
    QTreeView *treeView();
    FileTreeModel *model() const { return m_model; }
    /// The page shown below the bars: "loading", "empty" or "tree".
    QString currentPage() const;

private:
    void startPick();
    QWidget *buildTitleBar();
    void buildPathBar();
    QWidget *buildLoadingPage();
    QWidget *buildEmptyPage();
    QWidget *buildTreePage();
    void applyTheme();
    void updatePage();
    void collapseBelow(const QModelIndex &index);

    state::Container &m_container;
    FileTreeModel *m_model = nullptr;
    QTreeView *m_tree = nullptr;
    QStackedWidget *m_pages = nullptr;
    QWidget *m_loadingPage = nullptr;
    QWidget *m_emptyPage = nullptr;
    QWidget *m_treePage = nullptr;
    QWidget *m_chooseButton = nullptr;
    QWidget *m_pathBar = nullptr;
    QLineEdit *m_pathField = nullptr;
    QLabel *m_logo = nullptr;
    QLabel *m_title = nullptr;
    QWidget *m_titleLine = nullptr;
    QToolButton *m_settingsButton = nullptr;
    bool m_collapsing = false;
};

} // namespace quillmere
