// The model catalogue, the brand table and the two model cells.

#include "providers/ai_provider.h"
#include "providers/custom_model_provider.h"
#include "screens/ai_model_selection_screen_state.h"
#include "support/await.h"
#include "support/fake_model_store.h"

#include <QtTest>

using namespace Qt::StringLiterals;
using namespace quillmere;

namespace {
// Builds a container where only customModelsProvider is overridden, to use the given fake store.
// Every other provider keeps its normal factory, so tests call _loadModels to fill the custom
// list.
std::unique_ptr<state::Container> containerWith(std::shared_ptr<test::FakeModelStore> store)
{
    return std::make_unique<state::Container>(std::vector<state::Override>{
        customModelsProvider.overrideWith([store](state::Ref &) {
            return std::make_shared<CustomModelsNotifier>(store); // loads when told
        }),
    });
}
} // namespace

class AiModelSelectionScreenStateTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // One row per built-in model, in catalogue order. The row column is that model's index in the
    // list.
    void builtInModels_catalogue_matchesTable_data()
    {
        QTest::addColumn<int>("row");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("code");
        QTest::addColumn<int>("brand");
        QTest::addColumn<qint64>("window");
        QTest::addColumn<QString>("badge");
        QTest::addColumn<QString>("description");
        const int a = int(AIBrand::anthropic), o = int(AIBrand::openai), x = int(AIBrand::xai),
                  g = int(AIBrand::google);
        // i is captured by reference and incremented as each row is added, so the row index always
        // matches the row's position.
        int i = 0;
        const auto row = [&](const char *tag, const QString &name, const QString &code, int brand,
                             qint64 window, const QString &badge, const QString &description) {
            QTest::addRow("%s", tag)
                << i++ << name << code << brand << window << badge << description;
        };
        row("1", u"Claude 3.7 Sonnet"_s, u"claude-3-7-sonnet@20250219"_s, a, 200000, u"LATEST"_s,
            u"Anthropic's hybrid reasoning model with state-of-the-art coding and extended "
            "thinking"_s);
        // A null QString marks a model with no badge.
        row("2", u"Claude 3.5 Sonnet"_s, u"claude-3-5-sonnet-20240620"_s, a, 200000, QString(),
            u"Advanced reasoning and coding with superior instruction following"_s);
        row("3", u"GPT-4o"_s, u"gpt-4o"_s, o, 128000, u"RECOMMENDED"_s,
            u"Latest model with improved instruction following and task execution"_s);
        row("4", u"GPT-4.1"_s, u"gpt-4.1"_s, o, 1048000, QString(),
            u"Advanced coding-focused model with million-token context window"_s);
        row("5", u"o3"_s, u"o3"_s, o, 128000, QString(),
            u"Advanced reasoning model for complex tasks and problem-solving"_s);
        row("6", u"o3-mini"_s, u"o3-mini"_s, o, 128000, QString(),
            u"Smaller, faster reasoning model for coding and problem-solving"_s);
        row("7", u"o4-mini"_s, u"o4-mini"_s, o, 128000, u"NEW"_s,
            u"Compact, efficient model with improved performance and faster response"_s);
        row("8", u"o1-pro"_s, u"o1-pro"_s, o, 128000, QString(),
            u"Professional grade model focused on business applications"_s);
        row("9", u"Grok-3 Beta"_s, u"grok-3-beta"_s, x, 128000, u"NEW"_s,
            u"Flagship model that excels at enterprise tasks like data extraction, programming, "
            "and text summarization"_s);
        row("10", u"Gemini 2.5 Pro Preview"_s, u"gemini-2.5-pro-preview-03-25"_s, g, 1000000,
            u"NEW"_s,
            u"Enhanced thinking and reasoning, multimodal understanding, advanced coding"_s);
        row("11", u"Gemini 2.5 Flash Preview"_s, u"gemini-2.5-flash-preview-04-17"_s, g, 1000000,
            u"PREVIEW"_s, u"Adaptive thinking, cost efficiency with multimodal capabilities"_s);
        row("12", u"Gemini Flash 2.0 Thinking"_s, u"gemini-2.0-flash-thinking-exp-01-21"_s, g,
            1000000, u"EXPERIMENTAL"_s, u"Advanced model optimized for thoughtful analysis"_s);
        row("13", u"Gemini Flash 2.0"_s, u"gemini-2.0-flash-exp"_s, g, 1000000, QString(),
            u"Fast and efficient for quick tasks"_s);
        row("14", u"Gemini 2.0 Flash-Lite"_s, u"gemini-2.0-flash-lite"_s, g, 500000, QString(),
            u"Cost efficiency and low latency with multimodal capabilities"_s);
        row("15", u"Gemini 1.5 Pro"_s, u"gemini-1.5-pro"_s, g, 2000000, QString(),
            u"Professional grade model with enhanced capabilities"_s);
        row("16", u"Gemini 1.5 Flash"_s, u"gemini-1.5-flash"_s, g, 1000000, QString(),
            u"Fast and reliable base model"_s);
    }
    void builtInModels_catalogue_matchesTable()
    {
        QFETCH(int, row);
        QFETCH(QString, name);
        QFETCH(QString, code);
        QFETCH(int, brand);
        QFETCH(qint64, window);
        QFETCH(QString, badge);
        QFETCH(QString, description);
        // The catalogue is rebuilt for every row and must always hold exactly 16 entries.
        const auto models = makeBuiltInModels();
        QCOMPARE(models.size(), 16);
        const AIModel &m = *models.at(row);
        QCOMPARE(m.name, name);
        QCOMPARE(m.modelCode, code);
        QCOMPARE(int(m.brand), brand);
        QCOMPARE(m.contextWindow, window);
        // A null badge string stands for std::nullopt. An empty but non-null string would instead
        // compare as a present, empty badge.
        QCOMPARE(m.badge, badge.isNull() ? std::nullopt : std::optional<QString>(badge));
        QCOMPARE(m.description, description);
        // Built-in models carry no id. Only models that come from the store have one.
        QVERIFY(!m.id);
    }

    // aiModelsProvider lists the built-in catalogue followed by the custom models. Each reload of
    // the custom models yields new record pointers, even when the data is unchanged.
    void aiModels_reload_freshRecordsCustomLast()
    {
        auto store = std::make_shared<test::FakeModelStore>();
        auto c = containerWith(store);
        const auto first = c->read(aiModelsProvider);
        QCOMPARE(first.size(), 16);
        QCOMPARE(c->read(aiModelsProvider), first); // same entries without a reload

        // One custom row with id 4 and context window 5. It reuses a built-in model code.
        store->rows = {
            AIModel{u"Mine"_s, u"d"_s, AIBrand::google, u"gemini-1.5-pro"_s, 5, std::nullopt, 4}};
        test::await(c->notifier(customModelsProvider)._loadModels());
        const auto second = c->read(aiModelsProvider);
        QCOMPARE(second.size(), 17);
        QCOMPARE(second.constLast()->name, u"Mine"_s);
        // contains compares pointers, so no record from before the reload, built-in or custom, is
        // reused.
        for (const auto &old : first)
            QVERIFY(!second.contains(old));
        // A custom model with a built-in code comes after the built-in row.
        const auto byCode = std::find_if(second.begin(), second.end(), [](const AIModelPtr &m) {
            return m->modelCode == u"gemini-1.5-pro"_s;
        });
        // find_if stops at the first match. That is the built-in row, which has no id, because
        // custom models are appended after the catalogue.
        QVERIFY(!(*byCode)->id);

        // A reload that reads the same rows still makes new records.
        test::await(c->notifier(customModelsProvider)._loadModels());
        const auto third = c->read(aiModelsProvider);
        // The data is identical, but the first and last entries are different objects after a
        // second reload.
        QVERIFY(third.constFirst() != second.constFirst());
        QVERIFY(third.constLast() != second.constLast());
    }

    // The initial selection is a separate record. It equals the eleventh built-in entry (index 10)
    // field by field, but it is not any pointer in the list.
    void selectedModel_initial_equalToRow11ButNotIt()
    {
        auto c = containerWith(std::make_shared<test::FakeModelStore>());
        const AIModelPtr selected = c->read(selectedModelProvider);
        const auto models = c->read(aiModelsProvider);
        QVERIFY(!models.contains(selected));
        const AIModel &row = *models.at(10);
        QCOMPARE(selected->name, row.name);
        QCOMPARE(selected->description, row.description);
        QCOMPARE(selected->brand, row.brand);
        QCOMPARE(selected->modelCode, row.modelCode);
        QCOMPARE(selected->contextWindow, row.contextWindow);
        QCOMPARE(selected->badge, row.badge);
        // Both ids are empty, as built-in entries carry none.
        QCOMPARE(selected->id, row.id);
        // currentModelProvider starts as the initial selection's model code.
        QCOMPARE(c->read(currentModelProvider), selected->modelCode);
    }
};

// Runs without a GUI application, since only providers are exercised.
QTEST_GUILESS_MAIN(AiModelSelectionScreenStateTest)
#include "ai_model_selection_screen_state_test.moc"
