#pragma once

#include <QList>
#include <QString>

#include <cstdint>
#include <memory>
#include <optional>

namespace quillmere {

/// Makers of models, in display order. Their labels, icons and keys: brandInfo in
/// models/ai_brand.h.
enum class AIBrand { google = 0, anthropic = 1, openai = 2, xai = 3 };

/// A model that can be chosen. Immutable; held behind shared_ptr and compared by identity
/// (two records are the same model only when they are the same object).
struct AIModel
{
    QString name;
    QString description;
    AIBrand brand = AIBrand::google;
    QString modelCode;
    std::int64_t contextWindow = 0;
    std::optional<QString> badge;
    std::optional<std::int64_t> id; // present only for custom models
};

using AIModelPtr = std::shared_ptr<const AIModel>;

/// The code of the model used until another is chosen.
inline const QString kDefaultModelCode = QStringLiteral("gemini-2.5-flash-preview-04-17");

/// The sixteen built-in models in catalogue order, each a newly made record.
QList<AIModelPtr> makeBuiltInModels();

} // namespace quillmere
