// prompts: the prompt rules of the workspace and its two prompt dialogs, one mode per call.
//   prompts text
//   analysis-opening|analysis-library-default|improver-opening|improver-library-default prompts
//   analysis CONTENT_FILE [PROMPT_FILE]     the prompt the Analyze run hands on prompts
//   library-pick analysis|improver PROMPT_FILE   the editor text after picking a saved prompt
//   prompts action analyze|enhance      JSON {"chosen": null|{"id","name","type"}, "text"} on stdin
//   prompts check analyze|enhance       JSON {"brand","keys","folder","files","question"} on stdin
//   prompts insert dialog               JSON {"text","base","extent","name"} on stdin
//   prompts insert editor               the same for the prompt editor's chips
// Texts are printed raw (UTF-8, no added line feed); results as JSON.

#include "providers/ai_provider.h"
#include "utils/placeholder_insertion.h"
#include "utils/prompt_rules.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStringList>

#include <cstdio>

using namespace quillmere;

namespace {
// Prints the usage line to standard error and returns 2, which every mode returns for a wrong
// argument count or an unknown sub-mode.
int usage()
{
    std::fprintf(stderr, "usage: prompts text NAME | analysis CONTENT_FILE [PROMPT_FILE] | "
                         "library-pick KIND PROMPT_FILE | action analyze|enhance | "
                         "check analyze|enhance | insert dialog|editor\n");
    return 2;
}

// Returns nullopt when the file cannot be opened; otherwise its whole content decoded as UTF-8.
std::optional<QString> readFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    return QString::fromUtf8(file.readAll());
}

// Reads all of standard input as one JSON object; unreadable input or JSON that is not an object
// yields an empty object, so every field read later falls back to its default (empty string,
// false, 0 or -1).
QJsonObject readJsonInput()
{
    QFile in;
    if (!in.open(stdin, QIODevice::ReadOnly))
        return {};
    return QJsonDocument::fromJson(in.readAll()).object();
}

// Writes the UTF-8 bytes with no line feed added, so outputs can be compared byte for byte.
void printRaw(const QString &text)
{
    const QByteArray bytes = text.toUtf8();
    std::fwrite(bytes.constData(), 1, bytes.size(), stdout);
}

// Compact JSON on one line, followed by a single line feed.
void printJson(const QJsonObject &object)
{
    printRaw(QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact)) + u'\n');
}

// An absent id becomes JSON null instead of a number.
QJsonValue orNull(const std::optional<qint64> &value)
{
    return value ? QJsonValue(*value) : QJsonValue(QJsonValue::Null);
}

// Compares each brand's label, lowercased, with the input string as given, so the input must
// already be lowercase to match; no match yields nullopt.
std::optional<AIBrand> brandNamed(const QJsonValue &value)
{
    for (const auto &info : aiBrands()) {
        if (info.label.toLower() == value.toString())
            return info.brand;
    }
    return std::nullopt;
}

// Takes exactly one name; any other name falls through to usage.
int text(const QStringList &args)
{
    if (args.size() != 1)
        return usage();
    const QString &name = args.at(0);
    if (name == QLatin1String("analysis-opening"))
        printRaw(openingPromptText(CustomPromptType::analysis));
    else if (name == QLatin1String("analysis-library-default"))
        printRaw(libraryDefaultPromptText(CustomPromptType::analysis));
    else if (name == QLatin1String("improver-opening"))
        printRaw(openingPromptText(CustomPromptType::improver));
    else if (name == QLatin1String("improver-library-default"))
        printRaw(libraryDefaultPromptText(CustomPromptType::improver));
    else
        return usage();
    return 0;
}

// An unreadable file exits with 1, not with the usage code; without PROMPT_FILE, analysisRunPrompt
// receives nullopt as the prompt.
int analysis(const QStringList &args)
{
    if (args.isEmpty() || args.size() > 2)
        return usage();
    const auto content = readFile(args.at(0));
    const auto prompt = args.size() == 2 ? readFile(args.at(1)) : std::nullopt;
    if (!content || (args.size() == 2 && !prompt))
        return 1;
    printRaw(analysisRunPrompt(prompt, *content));
    return 0;
}

// An unknown kind or an unreadable file both give the usage exit code; the picked prompt is built
// with the name "Saved" and the id 1.
int libraryPick(const QStringList &args)
{
    if (args.size() != 2)
        return usage();
    const auto kind = customPromptTypeFromName(args.at(0));
    const auto prompt = readFile(args.at(1));
    if (!kind || !prompt)
        return usage();
    const auto saved = CustomPrompt::create(QStringLiteral("Saved"), *prompt, *kind, 1);
    printRaw(pickSavedPrompt(saved, *kind).text);
    return 0;
}

int action(const QStringList &args)
{
    if (args.size() != 1)
        return usage();
    const bool enhance = args.at(0) == QLatin1String("enhance");
    if (!enhance && args.at(0) != QLatin1String("analyze"))
        return usage();
    const QJsonObject input = readJsonInput();
    // Stays null when "chosen" is absent, null or not an object.
    CustomPromptPtr chosen;
    if (input.value(QLatin1String("chosen")).isObject()) {
        const QJsonObject c = input.value(QLatin1String("chosen")).toObject();
        const QJsonValue id = c.value(QLatin1String("id"));
        // A missing or unknown type falls back to the kind that matches the action, the id is
        // taken only when it is a number, and the prompt text is left empty.
        chosen = CustomPrompt::create(
            c.value(QLatin1String("name")).toString(), QString(),
            customPromptTypeFromName(c.value(QLatin1String("type")).toString())
                .value_or(enhance ? CustomPromptType::improver : CustomPromptType::analysis),
            id.isDouble() ? std::optional<qint64>(id.toInteger()) : std::nullopt);
    }
    const QString text = input.value(QLatin1String("text")).toString();
    const PromptActionResult result =
        enhance ? enhanceAction(chosen, text) : analyzeAction(chosen, text);
    switch (result.outcome) {
    case PromptActionResult::Outcome::ignored:
        printJson({{QStringLiteral("result"), QStringLiteral("ignored")}});
        break;
    case PromptActionResult::Outcome::refused:
        printJson({{QStringLiteral("result"), QStringLiteral("refused")},
                   {QStringLiteral("message"), result.message}});
        break;
    // Prints the chosen prompt as the action result holds it, with a null id when it has none.
    case PromptActionResult::Outcome::accepted:
        printJson({{QStringLiteral("result"), QStringLiteral("accepted")},
                   {QStringLiteral("id"), orNull(result.chosen->id)},
                   {QStringLiteral("name"), result.chosen->name},
                   {QStringLiteral("type"), customPromptTypeName(result.chosen->type)},
                   {QStringLiteral("prompt"), result.chosen->prompt}});
        break;
    }
    return 0;
}

int check(const QStringList &args)
{
    if (args.size() != 1)
        return usage();
    const bool enhance = args.at(0) == QLatin1String("enhance");
    if (!enhance && args.at(0) != QLatin1String("analyze"))
        return usage();
    const QJsonObject input = readJsonInput();
    // The key is looked up under the key provider name of the brand keyBrandFor returns; a missing
    // brand or one that matches no label is passed as nullopt.
    const AIBrandInfo &keyBrand = keyBrandFor(brandNamed(input.value(QLatin1String("brand"))));
    const QJsonValue key =
        input.value(QLatin1String("keys")).toObject().value(keyBrand.keyProviderName);
    PromptCheckInput checkInput;
    // A key that is missing or not a string is passed as no key at all.
    checkInput.apiKey = key.isString() ? std::optional<QString>(key.toString()) : std::nullopt;
    checkInput.hasProjectFolder = input.value(QLatin1String("folder")).toBool();
    // A missing "files" reads as 0 and a missing "folder" as false.
    checkInput.selectedFileCount = input.value(QLatin1String("files")).toInteger();
    checkInput.question = input.value(QLatin1String("question")).toString();
    const auto message =
        enhance ? enhanceCheckMessage(checkInput) : analyzeCheckMessage(checkInput);
    // Prints the refusal message, or "open" when the check lets the action run.
    printRaw(message.value_or(QStringLiteral("open")) + u'\n');
    return 0;
}

// A missing base or extent reads as -1; when the token is already present, the message is that
// token followed by " already added." and the caret is null.
int insertEditor()
{
    const QJsonObject input = readJsonInput();
    const EditorInsertion result =
        insertPlaceholderInEditor(input.value(QLatin1String("text")).toString(),
                                  int(input.value(QLatin1String("base")).toInteger(-1)),
                                  int(input.value(QLatin1String("extent")).toInteger(-1)),
                                  input.value(QLatin1String("name")).toString());
    const QJsonValue none(QJsonValue::Null);
    printJson({{QStringLiteral("message"),
                result.alreadyAdded ? QJsonValue(result.token + QStringLiteral(" already added."))
                                    : none},
               {QStringLiteral("text"), result.text},
               {QStringLiteral("caret"), result.alreadyAdded ? none : QJsonValue(result.caret)}});
    return 0;
}

// "editor" goes to the chip insertion; "dialog" passes base and extent as 64-bit values and prints
// the message and caret as the insertion returns them.
int insert(const QStringList &args)
{
    if (args.size() == 1 && args.at(0) == QLatin1String("editor"))
        return insertEditor();
    if (args.size() != 1 || args.at(0) != QLatin1String("dialog"))
        return usage();
    const QJsonObject input = readJsonInput();
    const PlaceholderInsertion result =
        insertPlaceholderText(input.value(QLatin1String("text")).toString(),
                              input.value(QLatin1String("base")).toInteger(-1),
                              input.value(QLatin1String("extent")).toInteger(-1),
                              input.value(QLatin1String("name")).toString());
    printJson({{QStringLiteral("message"),
                result.message ? QJsonValue(*result.message) : QJsonValue(QJsonValue::Null)},
               {QStringLiteral("text"), result.text},
               {QStringLiteral("caret"), orNull(result.caret)}});
    return 0;
}
} // namespace

// The first argument picks the mode and is taken off the list, so each mode sees only its own
// arguments.
int main(int argc, char *argv[])
{
    QStringList args;
    for (int i = 1; i < argc; ++i)
        args << QString::fromLocal8Bit(argv[i]);
    if (args.isEmpty())
        return usage();
    const QString mode = args.takeFirst();
    if (mode == QLatin1String("text"))
        return text(args);
    if (mode == QLatin1String("analysis"))
        return analysis(args);
    if (mode == QLatin1String("library-pick"))
        return libraryPick(args);
    if (mode == QLatin1String("action"))
        return action(args);
    if (mode == QLatin1String("check"))
        return check(args);
    if (mode == QLatin1String("insert"))
        return insert(args);
    return usage();
}
