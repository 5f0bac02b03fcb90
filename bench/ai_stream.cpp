// Runs one AI operation against the configured base addresses and prints each streamed item as
// a JSON string on its own line; console lines go to standard error.
//
//   ai_stream --model CODE [--key NAME=KEY ...] [--contents-file F] [--prompt-file F]
//             [--enhance --question TEXT --analysis TEXT]

#include "models/custom_prompt.h"
#include "providers/ai_provider.h"
#include "providers/custom_model_provider.h"
#include "services/ai/json_text.h"
#include "services/ai_service.h"

#include <QCoreApplication>
#include <QCoroAsyncGenerator>
#include <QCoroTask>
#include <QFile>
#include <QTimer>

#include <cstdio>
#include <map>
#include <vector>

using namespace quillmere;

namespace {
struct Options
{
    QString model;
    std::map<QString, QString> keys;
    QString contents;
    std::optional<QString> prompt;
    bool enhance = false;
    QString question;
    QString analysis;
};

// Prints the problem and the usage text to standard error and ends the process with status 2, so
// no caller ever continues past it; that is why value() and readFile() can hand back their result
// without checking again.
[[noreturn]] void usage(const QString &problem)
{
    std::fprintf(stderr, "ai_stream: %s\n", qPrintable(problem));
    std::fprintf(stderr,
                 "usage: ai_stream --model CODE [--key NAME=KEY ...] [--contents-file F]\n"
                 "                 [--prompt-file F] [--enhance --question TEXT --analysis TEXT]\n"
                 "       NAME is one of gemini, openai, anthropic, xai\n");
    std::exit(2);
}

// The file is read whole and decoded as UTF-8; a file that cannot be opened ends the run through
// usage() instead of giving an empty text.
QString readFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        usage(QStringLiteral("cannot read ") + path);
    return QString::fromUtf8(file.readAll());
}

// Scans from index 1 so the program name is skipped; a repeated option overwrites the earlier
// value, and --key stores one key per name, so a repeated name keeps the last key; --question and
// --analysis are accepted without --enhance but only run() in enhance mode reads them.
Options parse(const QStringList &args)
{
    Options o;
    bool haveModel = false;
    for (qsizetype i = 1; i < args.size(); ++i) {
        const QString &arg = args.at(i);
        // Takes i by reference and advances it, so the option's value is consumed here and the
        // loop's ++i steps past it: for "--model m --enhance" value() returns args[2] with i left
        // at 2, and the loop goes on at 3.
        const auto value = [&]() -> QString {
            if (i + 1 >= args.size())
                usage(arg + QStringLiteral(" needs a value"));
            return args.at(++i);
        };
        if (arg == QLatin1String("--model")) {
            o.model = value();
            haveModel = true;
        } else if (arg == QLatin1String("--key")) {
            const QString pair = value();
            const qsizetype eq = pair.indexOf(u'=');
            const QString name = pair.left(eq);
            // The eq < 0 test comes first, so a pair with no '=' is rejected whatever the name
            // reads; "openai=sk1" gives eq 6, name "openai" and key "sk1", and "openai=" is
            // accepted with an empty key.
            if (eq < 0 || !brandWithKeyName(name))
                usage(QStringLiteral("--key wants NAME=KEY with NAME gemini, openai, anthropic or "
                                     "xai"));
            o.keys[name] = pair.mid(eq + 1);
        } else if (arg == QLatin1String("--contents-file")) {
            o.contents = readFile(value());
        } else if (arg == QLatin1String("--prompt-file")) {
            o.prompt = readFile(value());
        } else if (arg == QLatin1String("--enhance")) {
            o.enhance = true;
        } else if (arg == QLatin1String("--question")) {
            o.question = value();
        } else if (arg == QLatin1String("--analysis")) {
            o.analysis = value();
        } else {
            usage(QStringLiteral("unknown argument ") + arg);
        }
    }
    if (!haveModel)
        usage(QStringLiteral("--model is required"));
    return o;
}

// Brands given no --key get std::nullopt here, so main still overrides their key provider, only
// with an empty optional.
std::optional<QString> keyOf(const Options &o, const QString &name)
{
    const auto it = o.keys.find(name);
    return it == o.keys.end() ? std::nullopt : std::optional<QString>(it->second);
}

// Encoding each item as one JSON string keeps items that contain newlines on a single output line;
// the flush after each item lets a reader see it as soon as it streams.
void print(const QString &item)
{
    const QByteArray line = ai::jsonString(item) + '\n';
    std::fwrite(line.constData(), 1, size_t(line.size()), stdout);
    std::fflush(stdout);
}

// Enhance mode passes the prompt file as an improver-type CustomPrompt named "custom", or a null
// pointer when no file was given; plain mode passes an empty prompt text in that case; either way
// each streamed item is awaited and printed in order.
QCoro::Task<void> run(const Options &o, AiServicePtr service)
{
    QCoro::AsyncGenerator<QString> stream;
    if (o.enhance) {
        CustomPromptPtr custom;
        if (o.prompt)
            custom = CustomPrompt::create(QStringLiteral("custom"), *o.prompt,
                                          CustomPromptType::improver);
        stream = service->enhanceQuestionStream(o.question, o.analysis, {}, custom, o.contents);
    } else {
        stream = service->generateWithPromptAndContent(o.contents, o.prompt.value_or(QString()));
    }
    for (auto it = co_await stream.begin(); it != stream.end(); co_await ++it)
        print(*it);
}
} // namespace

int main(int argc, char **argv)
{
    // The application is built before parse() because the arguments are read from it.
    QCoreApplication app(argc, argv);
    const Options options = parse(app.arguments());

    // One override per brand for its API key plus one for the current model make up the container
    // that the AI service is read from.
    std::vector<state::Override> overrides;
    for (const AIBrandInfo &info : aiBrands())
        overrides.push_back(
            apiKeyProviderOf(info.brand).overrideWithValue(keyOf(options, info.keyProviderName)));
    overrides.push_back(currentModelProvider.overrideWithValue(options.model));
    state::Container container(std::move(overrides));
    AiServicePtr service = container.read(aiProvider);

    // The zero-delay timer starts run() only once exec() is running, and the connected callback
    // quits the loop when the task ends; the lambdas capture by reference, which holds because
    // options, service and app live until main returns, and main returns 0 whatever the stream
    // did.
    QTimer::singleShot(0, &app,
                       [&] { QCoro::connect(run(options, service), &app, [&] { app.quit(); }); });
    app.exec();
    return 0;
}
