/*
 * Pure rules for the model screens. They format a context size, parse and check the custom-model
 * dialog's fields, build a record from them, and choose which record the selection screen and the
 * info panel should show. Both sync functions look up the current code first and then the default
 * code, with the first match winning. They return null when the selected model already has the
 * wanted code, so a write happens only on a change.
 */
#include "models/ai_model_rules.h"

#include <QLocale>

#include <cmath>

namespace quillmere {

namespace {
QString grouped(double value)
{
    // Half up, then "#,###" with English separators.
    const auto whole = static_cast<qint64>(std::floor(value + 0.5));
    QLocale english(QLocale::English, QLocale::UnitedStates);
    return english.toString(whole);
}

AIModelPtr firstWithCode(const QList<AIModelPtr> &models, const QString &code)
{
    for (const auto &m : models) {
        if (m->modelCode == code)
            return m;
    }
    return nullptr;
}
} // namespace

QString contextSizeText(std::int64_t contextWindow)
{
    // Example: 999,999 stays under the threshold and becomes "1,000K Context"; 1,048,000 becomes
    // "1M Context"; 1,500,000 rounds up to "2M Context".
    if (contextWindow < 1000000)
        return grouped(static_cast<double>(contextWindow) / 1000.0) + QStringLiteral("K Context");
    return grouped(static_cast<double>(contextWindow) / 1000000.0) + QStringLiteral("M Context");
}

std::optional<std::int64_t> parseContextWindow(const QString &text)
{
    qsizetype start = 0;
    // Only one leading sign is allowed: "+12" and "-5" get past this step.
    if (!text.isEmpty() && (text[0] == u'-' || text[0] == u'+'))
        start = 1;
    // Empty text or a lone sign has no digits, so it is rejected here.
    if (start == text.size())
        return std::nullopt;
    // Every remaining character must be an ASCII digit, so anything else is refused before
    // toLongLong runs.
    for (qsizetype i = start; i < text.size(); ++i) {
        if (text[i] < u'0' || text[i] > u'9')
            return std::nullopt;
    }
    bool ok = false;
    const qlonglong value = text.toLongLong(&ok, 10);
    // Digits alone can still overflow 64 bits, and toLongLong reports that as failure.
    if (!ok)
        return std::nullopt;
    return static_cast<std::int64_t>(value);
}

ModelEditErrors checkModelEdit(const ModelEditFields &fields)
{
    ModelEditErrors errors;
    if (fields.name.isEmpty())
        errors.name = QStringLiteral("Please enter a model name");
    if (fields.description.isEmpty())
        errors.description = QStringLiteral("Please enter a description");
    if (fields.modelCode.isEmpty())
        errors.modelCode = QStringLiteral("Please enter the model code");
    else if (!fields.modelCode.startsWith(QStringLiteral("gemini-"), Qt::CaseSensitive))
        errors.modelCode = QStringLiteral("Model code must start with \"gemini-\"");
    if (fields.contextWindow.isEmpty()) {
        errors.contextWindow = QStringLiteral("Please enter the context window size");
    } else {
        const auto window = parseContextWindow(fields.contextWindow);
        // Zero and negative values such as "-5" parse but fail here, and so does any overflowing
        // number.
        if (!window || *window < 1)
            errors.contextWindow = QStringLiteral("Please enter a valid number");
    }
    return errors;
}

std::optional<QString> badgeForModelCode(const QString &modelCode)
{
    // This is a case-sensitive substring test anywhere in the code, so "gemini-2.0-flash-exp" gets
    // the badge and so does any code that merely contains "exp".
    if (modelCode.contains(QStringLiteral("exp")))
        return QStringLiteral("EXPERIMENTAL");
    return std::nullopt;
}

AIModel modelFromEdit(const ModelEditFields &fields, std::optional<std::int64_t> id)
{
    // Brand is always google here. The value_or(0) only matters for a context window that
    // checkModelEdit would reject.
    return AIModel{
        fields.name,
        fields.description,
        AIBrand::google,
        fields.modelCode,
        parseContextWindow(fields.contextWindow).value_or(0),
        badgeForModelCode(fields.modelCode),
        id,
    };
}

AIModelPtr screenSyncTarget(const QString &currentCode, const AIModelPtr &selected,
                            const QList<AIModelPtr> &models)
{
    // The selection already has the current code, so there is nothing to write.
    if (selected && selected->modelCode == currentCode)
        return nullptr;
    // An empty code or "error" means no real model is set, so the cell is left alone.
    if (currentCode.isEmpty() || currentCode == QLatin1String("error"))
        return nullptr;
    AIModelPtr target = firstWithCode(models, currentCode);
    if (!target)
        target = firstWithCode(models, kDefaultModelCode);
    // When neither code is listed, keeping the current selection makes the final check return
    // null, so the cell stays as it is.
    if (!target && selected)
        target = selected;
    if (!target) {
        for (const auto &m : models) {
            // This picks the first google model whose code contains "gemini", in list order.
            if (m->brand == AIBrand::google && m->modelCode.contains(QStringLiteral("gemini"))) {
                target = m;
                break;
            }
        }
    }
    if (!target && !models.isEmpty())
        target = models.first();
    if (!target)
        return nullptr;
    // Records are compared by code, not identity: a different record with the same code is not
    // written.
    if (!selected || selected->modelCode != target->modelCode)
        return target;
    return nullptr;
}

AIModelPtr panelSyncTarget(const QString &currentCode, const AIModelPtr &selected,
                           const QList<AIModelPtr> &models)
{
    if (selected && selected->modelCode == currentCode)
        return nullptr;
    // Unlike screenSyncTarget, this does not skip empty or "error" codes and has no keep-selection
    // step, so an unknown code lands on the default model or on the first one.
    const AIModelPtr target = chipModel(currentCode, models);
    // An empty list offers nothing to select; the cell keeps what it has.
    if (!target)
        return nullptr;
    if (!selected || selected->modelCode != target->modelCode)
        return target;
    return nullptr;
}

AIModelPtr chipModel(const QString &currentCode, const QList<AIModelPtr> &models)
{
    // Each step takes the first record in list order with the given code.
    if (auto m = firstWithCode(models, currentCode))
        return m;
    if (auto m = firstWithCode(models, kDefaultModelCode))
        return m;
    return models.isEmpty() ? nullptr : models.first();
}

} // namespace quillmere
