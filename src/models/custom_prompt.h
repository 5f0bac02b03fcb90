#pragma once

#include <QDateTime>
#include <QList>
#include <QString>

#include <memory>
#include <optional>

namespace quillmere {

/// The kind of a prompt-library entry, in this order.
enum class CustomPromptType { analysis = 0, improver = 1 };

/// The stored name of a type: "analysis" or "improver".
QString customPromptTypeName(CustomPromptType type);
/// The type whose stored name is exactly `name`, or nothing.
std::optional<CustomPromptType> customPromptTypeFromName(const QString &name);

struct CustomPrompt;
using CustomPromptPtr = std::shared_ptr<const CustomPrompt>;

/// A prompt-library entry. Immutable once made; held behind CustomPromptPtr and compared by
/// identity (code that matches prompts compares ids).
struct CustomPrompt
{
    /// Absent createdAt/updatedAt become the current local time; an absent id stays absent.
    CustomPrompt(QString name, QString prompt, CustomPromptType type,
                 std::optional<qint64> id = std::nullopt,
                 std::optional<QDateTime> createdAt = std::nullopt,
                 std::optional<QDateTime> updatedAt = std::nullopt);

    /// Same as the constructor, behind a shared pointer.
    static CustomPromptPtr create(QString name, QString prompt, CustomPromptType type,
                                  std::optional<qint64> id = std::nullopt,
                                  std::optional<QDateTime> createdAt = std::nullopt,
                                  std::optional<QDateTime> updatedAt = std::nullopt);

    /// A new record with the given id and/or prompt text; everything else copied.
    CustomPromptPtr copyWith(std::optional<qint64> id = std::nullopt,
                             std::optional<QString> prompt = std::nullopt) const;

    std::optional<qint64> id;
    QString name;
    QString prompt;
    CustomPromptType type;
    QDateTime createdAt;
    QDateTime updatedAt;
};

using CustomPromptList = QList<CustomPromptPtr>;

} // namespace quillmere
