/*
 * Maps prompt types to and from their stored names and builds immutable prompt records, filling
 * missing timestamps with the current time. copyWith makes a new record instead of changing one,
 * and keeps the name, type and both timestamps.
 */
#include "models/custom_prompt.h"

namespace quillmere {

QString customPromptTypeName(CustomPromptType type)
{
    // Any value other than analysis gives "improver".
    return type == CustomPromptType::analysis ? QStringLiteral("analysis")
                                              : QStringLiteral("improver");
}

std::optional<CustomPromptType> customPromptTypeFromName(const QString &name)
{
    if (name == QLatin1String("analysis"))
        return CustomPromptType::analysis;
    if (name == QLatin1String("improver"))
        return CustomPromptType::improver;
    return std::nullopt;
}

CustomPrompt::CustomPrompt(QString name, QString prompt, CustomPromptType type,
                           std::optional<qint64> id, std::optional<QDateTime> createdAt,
                           std::optional<QDateTime> updatedAt)
    : id(id)
    , name(std::move(name))
    , prompt(std::move(prompt))
    , type(type)
{
    // The clock is read once, so both missing timestamps get the same instant; when both are
    // given, it is not read.
    const QDateTime now = (createdAt && updatedAt) ? QDateTime() : QDateTime::currentDateTime();
    this->createdAt = createdAt ? *createdAt : now;
    this->updatedAt = updatedAt ? *updatedAt : now;
}

CustomPromptPtr CustomPrompt::create(QString name, QString prompt, CustomPromptType type,
                                     std::optional<qint64> id, std::optional<QDateTime> createdAt,
                                     std::optional<QDateTime> updatedAt)
{
    return std::make_shared<const CustomPrompt>(std::move(name), std::move(prompt), type, id,
                                                std::move(createdAt), std::move(updatedAt));
}

CustomPromptPtr CustomPrompt::copyWith(std::optional<qint64> newId,
                                       std::optional<QString> newPrompt) const
{
    // An absent argument keeps the current value, so copyWith can never clear an id.
    return create(name, newPrompt ? *newPrompt : prompt, type, newId ? newId : id, createdAt,
                  updatedAt);
}

} // namespace quillmere
