// Reads a raw answer from standard input and writes what the response renderer shows: "chip", the
// file name, the chip's icon and the body; or "plain" and the cleaned text.
#include "state/container.h"
#include "widgets/files/file_chip.h"
#include "widgets/markdown/llm_response_renderer.h"
#include "widgets/scope/current_theme.h"
#include "widgets/scope/provider_scope.h"

#include <QApplication>
#include <QFile>

using namespace quillmere;

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QFile in;
    QFile out;
    if (!in.open(stdin, QIODevice::ReadOnly) || !out.open(stdout, QIODevice::WriteOnly))
        return 1;
    const QString text = QString::fromUtf8(in.readAll());

    state::Container container;
    QWidget root;
    setProviderScope(&root, &container);
    auto *renderer = new LlmResponseRenderer(&root);
    renderer->setText(text);

    QString shown;
    if (const FileChip *chip = renderer->fileChip()) {
        shown = QStringLiteral("chip\n") + chip->fileName() + QLatin1Char('\n')
                + fileChipIconName(chip->icon()) + QLatin1Char('\n') + renderer->shownMarkdown();
    } else {
        shown = QStringLiteral("plain\n") + renderer->shownMarkdown();
    }
    out.write(shown.toUtf8());
    return 0;
}
