// The cost of one tap in the prompt library with 1,000 prompts: from the click on an entry to
// the repainted window, with the list updated and the editor showing the tapped prompt.
//
//   QT_QPA_PLATFORM=offscreen prompt_library_tap [taps]
//
// Prints the median and the largest wall and CPU time of a tap, and whether the list kept its
// scroll position and the tapped entry the keyboard focus.

#include "my_app.h"
#include "platform/app_directories.h"
#include "platform/preferences.h"
#include "platform/registry.h"
#include "providers/custom_prompt_provider.h"
#include "providers/prompt_view_state.h"
#include "screens/create_prompt_screen.h"
#include "screens/prompt_library_screen.h"
#include "widgets/shell/app_shell.h"

#include <QApplication>
#include <QDir>
#include <QMouseEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>

#include "shot_support.h"

#include <algorithm>
#include <cstdio>
#include <ctime>

using namespace quillmere;
using namespace quillmere::shots;

namespace {

/// The real holder, given its list at once instead of through a thousand stores.
class SeededPrompts final : public CustomPromptsNotifier
{
public:
    using CustomPromptsNotifier::CustomPromptsNotifier;
    void seed(CustomPromptList list) { setState(std::move(list)); }
};

double cpuMs()
{
    return 1000.0 * double(std::clock()) / CLOCKS_PER_SEC;
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

} // namespace

int main(int argc, char **argv)
{
    QTemporaryDir home;
    useTemporaryHome(home);
    QApplication app(argc, argv);
    const int taps = argc > 1 ? std::max(1, std::atoi(argv[1])) : 40;
    registerTemporaryPlatform(home);

    auto overrides = windowOverrides(ThemeMode::dark, makeBuiltInModels());
    overrides.push_back(customPromptsProvider.overrideWith([](state::Ref &ref) {
        return std::make_shared<SeededPrompts>(ref.watch(databaseProvider));
    }));
    state::Container container(std::move(overrides));
    MyApp root(container);
    root.resize(1280, 800);
    root.show();
    // The holder loads the stored (empty) list when first read: let that pass before seeding.
    container.read(customPromptsProvider);
    settle(300);
    CustomPromptList list;
    for (int i = 0; i < 1000; ++i)
        list.append(CustomPrompt::create(
            QStringLiteral("Prompt %1").arg(i), QStringLiteral("Text of prompt %1").arg(i),
            i % 2 ? CustomPromptType::improver : CustomPromptType::analysis, i + 1));
    auto &holder = static_cast<SeededPrompts &>(container.notifier(customPromptsProvider));
    holder.seed(list);
    AppShellNavigationExtension::navigateTo(&root, PromptLibraryScreen::create());
    settle(300);
    // A load that answered late replaced the list: seed it again until it holds.
    QElapsedTimer loading;
    loading.start();
    while (container.read(customPromptsProvider).size() != list.size()
           && loading.elapsed() < 10000) {
        holder.seed(list);
        settle(200);
    }

    auto *library = root.findChild<QWidget *>(QStringLiteral("PromptLibraryScreen"));
    auto *scroll =
        library ? library->findChild<QScrollArea *>(QStringLiteral("promptList")) : nullptr;
    if (!scroll) {
        std::fputs("prompt library not shown\n", stderr);
        return 1;
    }
    scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum() / 2);
    settle(100);

    std::vector<double> wall;
    std::vector<double> cpu;
    bool scrollKept = true;
    bool focusKept = true;
    for (int t = 0; t < taps; ++t) {
        // Alternate between two entries in the middle of the viewport.
        const QPoint at = scroll->viewport()->rect().center() + QPoint(0, (t % 2) * 32);
        PromptListEntry *entry = nullptr;
        for (auto *e : library->findChildren<PromptListEntry *>()) {
            if (e->isVisible()
                && QRect(e->mapTo(scroll->viewport(), QPoint(0, 0)), e->size()).contains(at))
                entry = e;
        }
        if (!entry) {
            std::fputs("no entry under the middle of the list\n", stderr);
            return 1;
        }
        const int position = scroll->verticalScrollBar()->value();
        const qint64 id = entry->prompt()->id.value_or(-1);
        entry->setFocus(Qt::TabFocusReason);
        QApplication::processEvents();

        QElapsedTimer timer;
        timer.start();
        const double cpuStart = cpuMs();
        const QPointF local(20, 10);
        QMouseEvent press(QEvent::MouseButtonPress, local, entry->mapToGlobal(local),
                          Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(entry, &press);
        QMouseEvent release(QEvent::MouseButtonRelease, local, entry->mapToGlobal(local),
                            Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(entry, &release);
        // Until the editor shows the tapped prompt, then one painted frame.
        const auto shown = [&] {
            for (auto *e : library->findChildren<CreatePromptScreen *>()) {
                if (e->isVisibleTo(library) && e->prompt() && e->prompt()->id == id)
                    return true;
            }
            return false;
        };
        while (!shown() && timer.elapsed() < 5000)
            QApplication::processEvents();
        QApplication::processEvents();
        root.repaint();
        cpu.push_back(cpuMs() - cpuStart);
        wall.push_back(double(timer.nsecsElapsed()) / 1e6);

        settle(30);
        scrollKept = scrollKept && scroll->verticalScrollBar()->value() == position;
        auto *focused = qobject_cast<PromptListEntry *>(QApplication::focusWidget());
        focusKept = focusKept && focused && focused->prompt()->id == id;
    }
    std::printf("taps: %d with 1000 prompts\n", taps);
    std::printf("wall ms: median %.2f, max %.2f\n", median(wall),
                *std::max_element(wall.begin(), wall.end()));
    std::printf("cpu ms: median %.2f, max %.2f\n", median(cpu),
                *std::max_element(cpu.begin(), cpu.end()));
    std::printf("scroll position kept: %s\nfocus kept: %s\n", scrollKept ? "yes" : "no",
                focusKept ? "yes" : "no");
    return 0;
}
