// Times the project tree view over a synthetic tree of 100,000 entries: loading the model,
// expanding every folder, painting the visible rows and re-painting after a selection change.
//
//   QT_QPA_PLATFORM=offscreen tree_view_timing [folders] [files-per-folder]

#include "providers/file_system_provider.h"
#include "widgets/file_tree/file_tree_model.h"
#include "widgets/scope/provider_scope.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTreeView>

#include <cstdio>

using namespace quillmere;

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    // atoi gives 0 for an argument that is not a number. With the defaults, 100 folders of 999
    // files make 100 × (999 + 1) = 100,000 entries, which is the count printed at the end.
    const int folders = argc > 1 ? atoi(argv[1]) : 100;
    const int files = argc > 2 ? atoi(argv[2]) : 999;

    std::vector<FileItem> top;
    QStringList all;
    for (int f = 0; f < folders; ++f) {
        FileItem dir{QStringLiteral("/p/d%1").arg(f), QStringLiteral("d%1").arg(f), true, {}};
        for (int i = 0; i < files; ++i) {
            const QString name = QStringLiteral("file_%1.dart").arg(i);
            // Each child's path is its folder's path plus its name, e.g. /p/d3/file_7.dart. Every
            // file path also goes into all, which the select-all step uses later.
            dir.children.push_back({dir.path + QLatin1Char('/') + name, name, false, {}});
            all.append(dir.children.back().path);
        }
        top.push_back(std::move(dir));
    }
    const auto tree = std::make_shared<const std::vector<FileItem>>(std::move(top));

    state::Container container;
    QTreeView view;
    FileTreeModel model(container);
    setProviderScope(&view, &container);
    view.setModel(&model);
    view.setItemDelegate(new FileTreeRowDelegate(&view, &model));
    // Uniform row heights let the view take one row's height for every row instead of measuring
    // each row.
    view.setUniformRowHeights(true);
    view.setHeaderHidden(true);
    view.setIndentation(0);
    view.resize(320, 800);
    view.show();

    QElapsedTimer t;
    // Each lap prints the time since the last restart and then restarts, so every printed line
    // times only the step just before it.
    const auto lap = [&t](const char *what) {
        std::printf("%-32s %8.1f ms\n", what, t.nsecsElapsed() / 1e6);
        t.restart();
    };
    t.start();
    model.setTree(tree);
    lap("load model");
    view.expandAll();
    QApplication::processEvents();
    lap("expand every folder");
    (void)view.grab();
    lap("paint visible rows");
    model.setSelection(std::make_shared<const PathSet>(all));
    (void)view.grab();
    lap("select all, repaint");
    view.scrollToBottom();
    (void)view.grab();
    lap("scroll to the end, repaint");
    view.collapseAll();
    QApplication::processEvents();
    lap("collapse every folder");
    std::printf("%d entries\n", folders * (files + 1));
    return 0;
}
