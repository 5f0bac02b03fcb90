#pragma once

// The rules behind the model rows, the edit dialog and the model look-ups: plain functions so the
// screens, the tests and the model_format driver share them.

#include "models/ai_model.h"

#include <QList>
#include <QString>

#include <cstdint>
#include <optional>

namespace quillmere {

/// "128K Context", "1M Context": the window in thousands below 1,000,000, else in millions,
/// rounded half up and grouped by threes with commas.
QString contextSizeText(std::int64_t contextWindow);

/// The context window typed into the edit dialog: plain decimal digits with an optional leading
/// sign, nothing else (no spaces, no other bases). None when the text is no such integer or does
/// not fit 64 bits. The check and the save both use it.
std::optional<std::int64_t> parseContextWindow(const QString &text);

/// The four fields of the custom-model edit dialog, as typed.
struct ModelEditFields
{
    QString name;
    QString description;
    QString modelCode;
    QString contextWindow;
};

/// The first failing message of each field; empty when it passes.
struct ModelEditErrors
{
    QString name;
    QString description;
    QString modelCode;
    QString contextWindow;

    bool ok() const
    {
        return name.isEmpty() && description.isEmpty() && modelCode.isEmpty()
               && contextWindow.isEmpty();
    }
};

ModelEditErrors checkModelEdit(const ModelEditFields &fields);

/// "EXPERIMENTAL" when the code contains "exp" anywhere, else none.
std::optional<QString> badgeForModelCode(const QString &modelCode);

/// The model "Save Changes" builds from checked fields: brand google, the badge rule, `id`.
AIModel modelFromEdit(const ModelEditFields &fields, std::optional<std::int64_t> id);

/// The selection screen's build-time sync: the record to put into the selected-model cell after
/// the frame, or null to leave it. Skipped for an empty current code or "error".
AIModelPtr screenSyncTarget(const QString &currentCode, const AIModelPtr &selected,
                            const QList<AIModelPtr> &models);

/// The info panel's sync after its build: the record to write, or null to leave the cell.
AIModelPtr panelSyncTarget(const QString &currentCode, const AIModelPtr &selected,
                           const QList<AIModelPtr> &models);

/// The model whose name the info panel's chip shows: the first with the current code, else the
/// first with the default code, else the first; null for an empty list.
AIModelPtr chipModel(const QString &currentCode, const QList<AIModelPtr> &models);

} // namespace quillmere
