// placeholder_runs: reads a text on standard input and prints the runs the prompt fields draw, in
// order, one per line: "H " (a highlighted placeholder) or "P " (plain text), then the run's text
// as a JSON string.

#include "widgets/kit/styled_text_field_controller.h"

#include <QByteArray>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>

#include <cstdio>

using namespace quillmere;

namespace {
QByteArray jsonString(const QString &text)
{
    const QByteArray array = QJsonDocument(QJsonArray{text}).toJson(QJsonDocument::Compact);
    return array.mid(1, array.size() - 2);
}
} // namespace

int main()
{
    QFile in;
    if (!in.open(stdin, QIODevice::ReadOnly))
        return 1;
    const QString text = QString::fromUtf8(in.readAll());
    QByteArray out;
    for (const PlaceholderRun &run : placeholderRuns(text)) {
        out.append(run.highlighted ? "H " : "P ");
        out.append(jsonString(run.text));
        out.append('\n');
    }
    std::fwrite(out.constData(), 1, out.size(), stdout);
    return 0;
}
