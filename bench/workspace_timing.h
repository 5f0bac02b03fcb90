// What the workspace timing drivers share: the state of a workspace without models or keys, its
// window, and the keystroke-to-painted-frame times of typing into a box.
#pragma once

#include "providers/ai_provider.h"
#include "providers/custom_model_provider.h"
#include "screens/ai_model_selection_screen_state.h"
#include "screens/workspace.h"
#include "state/container.h"
#include "widgets/scope/provider_scope.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QVBoxLayout>
#include <QWidget>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace quillmere::timing {

/// A workspace's container with no models and no stored keys.
inline std::vector<state::Override> bareWorkspace()
{
    return {aiModelsProvider.overrideWithValue({}),
            geminiApiKeyProvider.overrideWithValue(std::nullopt),
            openAIApiKeyProvider.overrideWithValue(std::nullopt),
            anthropicApiKeyProvider.overrideWithValue(std::nullopt),
            xAIApiKeyProvider.overrideWithValue(std::nullopt)};
}

/// Fills `window` (1280 by 900, shown) with the workspace of `container`.
inline ContentPreview *showWorkspace(QWidget &window, state::Container &container)
{
    setProviderScope(&window, &container);
    auto *layout = new QVBoxLayout(&window);
    auto *ws = new ContentPreview(&window);
    layout->addWidget(ws);
    window.resize(1280, 900);
    window.show();
    QApplication::processEvents();
    return ws;
}

/// Types `count` letters into `box`, each timed until `window` has repainted; in order of typing.
inline std::vector<double> keystrokeTimes(QWidget &window, QWidget *box, int count)
{
    box->setFocus();
    std::vector<double> times;
    for (int i = 0; i < count; ++i) {
        QElapsedTimer t;
        t.start();
        const QChar ch = QChar(u'a' + i % 26);
        QKeyEvent press(QEvent::KeyPress, Qt::Key_A + i % 26, Qt::NoModifier, QString(ch));
        QApplication::sendEvent(box, &press);
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_A + i % 26, Qt::NoModifier, QString(ch));
        QApplication::sendEvent(box, &release);
        QApplication::processEvents();
        window.repaint();
        times.push_back(double(t.nsecsElapsed()) / 1e6);
    }
    return times;
}

/// Prints the median and the worst of `times`.
inline void printKeystrokes(std::vector<double> times)
{
    std::sort(times.begin(), times.end());
    std::printf("keystroke to frame: median %.2f ms, worst %.2f ms\n", times[times.size() / 2],
                times.back());
}

} // namespace quillmere::timing
