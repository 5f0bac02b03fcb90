// Renders an answer read from standard input and saves the view as a PNG, for looking at.
//
//   render_screenshot OUT.png [dark|light] [width] < answer.md
#include "app_theme.h"
#include "state/container.h"
#include "widgets/markdown/llm_response_renderer.h"
#include "widgets/scope/current_theme.h"
#include "widgets/scope/provider_scope.h"

#include <QApplication>
#include <QFile>
#include <QPainter>
#include <QVBoxLayout>

#include "shot_support.h"

#include <cstdio>

using namespace quillmere;

int main(int argc, char **argv)
{
    // The offscreen platform is only a fallback when none is set, and it has to be in the
    // environment before QApplication is constructed on the next line.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: render_screenshot OUT.png [dark|light] [width] < answer.md\n");
        return 2;
    }
    // With no second argument, or any value other than "light", the theme is dark.
    const bool dark = argc < 3 || qstrcmp(argv[2], "light") != 0;
    // atoi gives 0 for text that is not a number, so a bad width is raised to the 200 minimum;
    // with no width the default is 760.
    const int width = argc > 3 ? std::max(200, atoi(argv[3])) : 760;
    QFile in;
    if (!in.open(stdin, QIODevice::ReadOnly))
        return 1;
    const QString text = QString::fromUtf8(in.readAll());

    state::Container container;
    const auto theme = std::make_shared<const AppTheme>(
        buildTheme(QColor::fromRgba(0xFF60A5FA), dark ? Brightness::dark : Brightness::light));
    // The renderer finds the theme through the provider scope on root, so the container must hold
    // it before the renderer is shown.
    container.set(currentThemeProvider, ThemePtr(theme));
    app.setPalette(theme->palette());

    QWidget root;
    setProviderScope(&root, &container);
    auto *layout = new QVBoxLayout(&root);
    layout->setContentsMargins(24, 24, 24, 24);
    auto *renderer = new LlmResponseRenderer;
    layout->addWidget(renderer);
    layout->addStretch(1);
    root.setAutoFillBackground(true);
    QPalette palette = root.palette();
    palette.setColor(QPalette::Window, theme->colorScheme.surface);
    root.setPalette(palette);
    root.resize(width, 400);
    root.show();
    renderer->setText(text);
    QApplication::processEvents();
    // The 48 is the two 24-pixel margins, so a width of 760 asks the renderer for its height at
    // 712.
    root.resize(width, renderer->heightForWidth(width - 48) + 48);
    QApplication::processEvents();
    if (QWidget *focused = root.focusWidget())
        focused->clearFocus();
    shots::ShotWriter shots;
    // The grab ends at the renderer's bottom edge plus the 24-pixel margin, which leaves out the
    // stretch below it. geometry().bottom() is the last row, so the extra 1 reaches the edge.
    shots.save(root.grab(QRect(0, 0, width, renderer->geometry().bottom() + 25)),
               QString::fromLocal8Bit(argv[1]));
    // The exit status is 1 when the picture could not be saved, otherwise 0.
    return shots.exitCode();
}
