#pragma once

#include "providers/custom_model_provider.h"

#include <QList>

#include <stdexcept>
#include <utility>

namespace quillmere::test {

/// Custom models in memory, as the database keeps them: an update replaces a row's fields and
/// keeps its id, and either write says whether a row was there. Records every write, and fails
/// loads or writes with the database's own errors when told.
class FakeModelStore final : public CustomModelStore
{
public:
    QCoro::Task<QList<AIModelPtr>> getAllCustomModels() override
    {
        if (failLoad)
            throw std::runtime_error("no such table: custom_models");
        QList<AIModelPtr> models;
        for (const AIModel &row : rows)
            models.append(std::make_shared<const AIModel>(row));
        co_return models;
    }
    QCoro::Task<bool> updateCustomModel(AIModel model, std::int64_t id) override
    {
        updates.append({model, id});
        if (failWrites)
            throw std::runtime_error("database is locked");
        for (AIModel &row : rows) {
            if (row.id == id) {
                row = model;
                row.id = id;
                co_return true;
            }
        }
        co_return false;
    }
    QCoro::Task<int> deleteCustomModel(std::int64_t id) override
    {
        deletes.append(id);
        if (failWrites)
            throw std::runtime_error("database is locked");
        const auto before = rows.size();
        rows.removeIf([&](const AIModel &row) { return row.id == id; });
        co_return int(before - rows.size());
    }

    QList<AIModel> rows;
    QList<std::pair<AIModel, std::int64_t>> updates;
    QList<std::int64_t> deletes;
    bool failLoad = false;
    bool failWrites = false;
};

} // namespace quillmere::test
