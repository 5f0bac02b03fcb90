#pragma once
// The answer view as the analysis box holds it, for the render drivers: a renderer in a scroll
// area of 900 by 700, offscreen.
#include "state/container.h"
#include "widgets/markdown/llm_response_renderer.h"
#include "widgets/scope/provider_scope.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

namespace quillmere::bench {

struct RenderWindow
{
    explicit RenderWindow(state::Container &container)
    {
        setProviderScope(&root, &container);
        auto *layout = new QVBoxLayout(&root);
        layout->setContentsMargins(0, 0, 0, 0);
        scroll = new QScrollArea(&root);
        scroll->setWidgetResizable(true);
        renderer = new LlmResponseRenderer;
        scroll->setWidget(renderer);
        layout->addWidget(scroll);
        root.resize(900, 700);
        root.show();
        QApplication::processEvents();
    }
    /// Lays out, follows the end as the analysis box does, and paints what changed, as the
    /// window would after a change.
    void settle()
    {
        QApplication::processEvents();
        scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
        QApplication::processEvents();
    }
    /// Milliseconds to show `text` whole and paint it.
    double show(const QString &text)
    {
        QElapsedTimer timer;
        timer.start();
        renderer->setText(text);
        settle();
        // A huge text is shown in steps: until the last one.
        while (!renderer->showsAll())
            QApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
        settle();
        return timer.nsecsElapsed() / 1e6;
    }
    QWidget root;
    QScrollArea *scroll = nullptr;
    LlmResponseRenderer *renderer = nullptr;
};

} // namespace quillmere::bench
