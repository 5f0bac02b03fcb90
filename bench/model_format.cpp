// model_format: the rules of the model rows and the model look-ups, as the screens use them.
//   model_format context N     the row's context-size text
//   model_format check         edit-dialog fields as JSON on standard input; the messages, and
//                              the badge and window of the model "Save Changes" would build
//   model_format tap           {"brand": ..., "key": s|null}: the row tap's message, or "-"
//   model_format pick MODE     MODE screen-sync, panel-sync or chip; {"current", "selected",
//                              "models"} on standard input

#include "models/ai_model_rules.h"
#include "screens/ai_model_selection_screen.h"

#include <QCoreApplication>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cstdio>
#include <optional>

using namespace quillmere;

namespace {
// Prints the command forms and returns 2, which each caller passes straight back as the exit
// status.
int usage()
{
    std::fprintf(stderr, "usage: model_format context N | check | tap | pick "
                         "screen-sync|panel-sync|chip\n");
    return 2;
}

// Writes the text as UTF-8 followed by a newline.
void line(const QString &text)
{
    const QByteArray bytes = text.toUtf8() + '\n';
    std::fwrite(bytes.constData(), 1, bytes.size(), stdout);
}

// Reads all of standard input; std::nullopt when it cannot be opened or does not parse as a JSON
// object (an array is rejected too), and only the parse failure gets a message; callers then
// return 1.
std::optional<QJsonObject> readObject()
{
    QFile in;
    if (!in.open(stdin, QIODevice::ReadOnly))
        return std::nullopt;
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(in.readAll(), &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject()) {
        std::fprintf(stderr, "model_format: standard input is not a JSON object\n");
        return std::nullopt;
    }
    return doc.object();
}

// Only these four names are known, and the Google brand is spelled "google" here; anything else
// gives std::nullopt, which callers turn into the usage error.
std::optional<AIBrand> brandNamed(const QString &name)
{
    if (name == QLatin1String("google"))
        return AIBrand::google;
    if (name == QLatin1String("anthropic"))
        return AIBrand::anthropic;
    if (name == QLatin1String("openai"))
        return AIBrand::openai;
    if (name == QLatin1String("xai"))
        return AIBrand::xai;
    return std::nullopt;
}

// An empty message is shown as "-", so each field line is always printed.
QString orDash(const QString &message)
{
    return message.isEmpty() ? QStringLiteral("-") : message;
}

// Fields missing from the input read as empty strings; the four error lines come in a fixed order,
// and the badge and contextWindow lines follow only when every field passes.
int check()
{
    const auto input = readObject();
    if (!input)
        return 1;
    const ModelEditFields fields{
        input->value(u"name").toString(),
        input->value(u"description").toString(),
        input->value(u"code").toString(),
        input->value(u"window").toString(),
    };
    const ModelEditErrors errors = checkModelEdit(fields);
    line(QStringLiteral("Model Name: ") + orDash(errors.name));
    line(QStringLiteral("Description: ") + orDash(errors.description));
    line(QStringLiteral("Model Code: ") + orDash(errors.modelCode));
    line(QStringLiteral("Context Window: ") + orDash(errors.contextWindow));
    if (errors.ok()) {
        const AIModel model = modelFromEdit(fields, std::nullopt);
        line(QStringLiteral("badge: ") + model.badge.value_or(QStringLiteral("none")));
        line(QStringLiteral("contextWindow: ") + QString::number(model.contextWindow));
    }
    return 0;
}

// A "key" that is null, missing or not a string is passed as std::nullopt; the output is the
// message, or "-" when there is none.
int tap()
{
    const auto input = readObject();
    if (!input)
        return 1;
    const auto brand = brandNamed(input->value(u"brand").toString());
    if (!brand)
        return usage();
    const QJsonValue key = input->value(u"key");
    const std::optional<QString> watched =
        key.isString() ? std::optional<QString>(key.toString()) : std::nullopt;
    line(missingKeyMessage(*brand, watched).value_or(QStringLiteral("-")));
    return 0;
}

// Each entry of "models" is a [brand, code] pair built into a bare record; one unknown brand
// anywhere ends the command with the usage error.
int pick(const QString &mode)
{
    const auto input = readObject();
    if (!input)
        return 1;
    QList<AIModelPtr> models;
    for (const QJsonValue &entry : input->value(u"models").toArray()) {
        const QJsonArray pair = entry.toArray();
        const auto brand = brandNamed(pair.at(0).toString());
        if (!brand)
            return usage();
        models.append(std::make_shared<const AIModel>(
            AIModel{QString(), QString(), *brand, pair.at(1).toString(), 1, {}, {}}));
    }
    const QString current = input->value(u"current").toString();
    AIModelPtr selected;
    // A "selected" that is missing or not a string leaves selected null.
    if (const QJsonValue s = input->value(u"selected"); s.isString()) {
        // The list's own entry with that code when there is one, else a record of its own.
        for (const auto &m : models) {
            if (m->modelCode == s.toString()) {
                selected = m;
                break;
            }
        }
        if (!selected)
            selected = std::make_shared<const AIModel>(
                AIModel{QString(), QString(), AIBrand::google, s.toString(), 1, {}, {}});
    }
    AIModelPtr result;
    if (mode == QLatin1String("screen-sync"))
        result = screenSyncTarget(current, selected, models);
    else if (mode == QLatin1String("panel-sync"))
        result = panelSyncTarget(current, selected, models);
    else if (mode == QLatin1String("chip"))
        result = chipModel(current, models);
    else
        return usage();
    // The result is located by indexOf on the shared pointers, so only a record from the list
    // itself counts; the stand-alone selected record yields -1. For models
    // [["google","a"],["openai","b"]] a result of the second prints "1", and no index prints "-"
    // for chip and "keep" for the sync modes.
    const qsizetype index = result ? models.indexOf(result) : -1;
    if (index < 0)
        line(mode == QLatin1String("chip") ? QStringLiteral("-") : QStringLiteral("keep"));
    else
        line(QString::number(index));
    return 0;
}
} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    // Each command is matched on its exact argument count; the context size must parse as an
    // integer, otherwise the usage error is returned.
    if (args.size() == 3 && args.at(1) == QLatin1String("context")) {
        bool ok = false;
        const qlonglong n = args.at(2).toLongLong(&ok);
        if (!ok)
            return usage();
        line(contextSizeText(n));
        return 0;
    }
    if (args.size() == 2 && args.at(1) == QLatin1String("check"))
        return check();
    if (args.size() == 2 && args.at(1) == QLatin1String("tap"))
        return tap();
    if (args.size() == 3 && args.at(1) == QLatin1String("pick"))
        return pick(args.at(2));
    return usage();
}
