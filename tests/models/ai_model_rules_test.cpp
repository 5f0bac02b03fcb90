// The model rows' texts, the edit dialog's checks and the model look-ups.

#include "models/ai_model_rules.h"

#include <QtTest>

using namespace Qt::StringLiterals;
using namespace quillmere;

namespace {
// Each call makes a new shared model whose first and fourth fields both hold the code, with 1 in
// the fifth. QList::indexOf compares shared_ptr by pointer, so a separately built record with the
// same code is never found in a list.
AIModelPtr model(AIBrand brand, const QString &code)
{
    return std::make_shared<const AIModel>(AIModel{code, QString(), brand, code, 1, {}, {}});
}

/// "g:gemini-a a:claude" -> models; "-" for an empty list.
QList<AIModelPtr> models(const QString &spec)
{
    QList<AIModelPtr> list;
    // A lone "-" gives an empty list, because it is the only item and is skipped; an empty spec
    // would also give one, but the table uses "-" so that the row is readable.
    for (const QString &item : spec.split(u' ', Qt::SkipEmptyParts)) {
        if (item == u"-"_s)
            continue;
        const QChar b = item.at(0);
        // Only g, a and o are named, so any other letter, such as "x", gives xai.
        const AIBrand brand = b == u'g'   ? AIBrand::google
                              : b == u'a' ? AIBrand::anthropic
                              : b == u'o' ? AIBrand::openai
                                          : AIBrand::xai;
        // mid(2) drops the brand letter and the colon, so "g:gemini-c" becomes a google model with
        // code "gemini-c".
        list.append(model(brand, item.mid(2)));
    }
    return list;
}
} // namespace

class AiModelRulesTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // The rows show that the unit is picked from the raw window before rounding. 999500 stays in K
    // and rounds 999.5 up to "1,000K", while 1000000 switches to M. Values are rounded half up and
    // grouped with commas, and M is the largest unit, so 1e9 gives "1,000M". The qint64 maximum,
    // 9223372036854.775807 million, rounds to 9,223,372,036,855M without overflowing.
    void contextSizeText_window_roundsHalfUpAndGroups_data()
    {
        QTest::addColumn<qint64>("window");
        QTest::addColumn<QString>("text");
        QTest::addRow("128000") << qint64(128000) << u"128K Context"_s;
        QTest::addRow("200000") << qint64(200000) << u"200K Context"_s;
        QTest::addRow("500000") << qint64(500000) << u"500K Context"_s;
        QTest::addRow("1000000") << qint64(1000000) << u"1M Context"_s;
        QTest::addRow("1048000") << qint64(1048000) << u"1M Context"_s;
        QTest::addRow("2000000") << qint64(2000000) << u"2M Context"_s;
        QTest::addRow("999500 half up") << qint64(999500) << u"1,000K Context"_s;
        QTest::addRow("999499") << qint64(999499) << u"999K Context"_s;
        QTest::addRow("1500000 half up") << qint64(1500000) << u"2M Context"_s;
        QTest::addRow("400") << qint64(400) << u"0K Context"_s;
        QTest::addRow("1000000000 grouped") << qint64(1000000000) << u"1,000M Context"_s;
        QTest::addRow("largest") << std::numeric_limits<qint64>::max()
                                 << u"9,223,372,036,855M Context"_s;
    }
    void contextSizeText_window_roundsHalfUpAndGroups()
    {
        QFETCH(qint64, window);
        QFETCH(QString, text);
        QCOMPARE(contextSizeText(window), text);
    }

    // The four columns follow the dialog fields: name, description, model code and context window.
    // An empty message means that the field passed. Each field is checked on its own, so the
    // all-empty row shows four messages at once. The badge and window columns are read only when
    // every field passes, and "none" stands for a model with no badge.
    void checkModelEdit_fields_firstFailingMessage_data()
    {
        QTest::addColumn<QStringList>("fields");
        QTest::addColumn<QStringList>("messages");
        QTest::addColumn<QString>("badge");
        QTest::addColumn<qint64>("window");
        // This code passes the case-sensitive "gemini-" prefix rule and contains no lowercase
        // "exp", so the rows that use it get no badge.
        const QString ok = u"gemini-2.0-pro"_s;
        QTest::addRow("all pass") << QStringList{u"N"_s, u"D"_s, ok, u"1"_s}
                                  << QStringList{{}, {}, {}, {}} << u"none"_s << qint64(1);
        QTest::addRow("all empty")
            << QStringList{{}, {}, {}, {}}
            << QStringList{u"Please enter a model name"_s, u"Please enter a description"_s,
                           u"Please enter the model code"_s,
                           u"Please enter the context window size"_s}
            << QString() << qint64(0);
        // Whitespace-only name and description count as filled, so the check does not trim them.
        QTest::addRow("spaces kept, not trimmed")
            << QStringList{u"  "_s, u" "_s, ok, u"2000000"_s} << QStringList{{}, {}, {}, {}}
            << u"none"_s << qint64(2000000);
        QTest::addRow("code case-sensitive")
            << QStringList{u"N"_s, u"D"_s, u"Gemini-x"_s, u"5"_s}
            << QStringList{{}, {}, u"Model code must start with \"gemini-\""_s, {}} << QString()
            << qint64(0);
        QTest::addRow("code with leading space")
            << QStringList{u"N"_s, u"D"_s, u" gemini-x"_s, u"5"_s}
            << QStringList{{}, {}, u"Model code must start with \"gemini-\""_s, {}} << QString()
            << qint64(0);
        // Zero, negative, lettered, decimal, space-led and too-large windows all share this one
        // message. Only an integer above zero that fits in qint64 passes, and a leading '+' is
        // accepted.
        const QString invalid = u"Please enter a valid number"_s;
        QTest::addRow("window 0") << QStringList{u"N"_s, u"D"_s, ok, u"0"_s}
                                  << QStringList{{}, {}, {}, invalid} << QString() << qint64(0);
        QTest::addRow("window negative")
            << QStringList{u"N"_s, u"D"_s, ok, u"-5"_s} << QStringList{{}, {}, {}, invalid}
            << QString() << qint64(0);
        QTest::addRow("window letters")
            << QStringList{u"N"_s, u"D"_s, ok, u"12k"_s} << QStringList{{}, {}, {}, invalid}
            << QString() << qint64(0);
        QTest::addRow("window decimal")
            << QStringList{u"N"_s, u"D"_s, ok, u"1.5"_s} << QStringList{{}, {}, {}, invalid}
            << QString() << qint64(0);
        QTest::addRow("window with space")
            << QStringList{u"N"_s, u"D"_s, ok, u" 5"_s} << QStringList{{}, {}, {}, invalid}
            << QString() << qint64(0);
        // 9223372036854775808 is one past the qint64 maximum, so parsing must fail rather than
        // wrap.
        QTest::addRow("window beyond 64 bits")
            << QStringList{u"N"_s, u"D"_s, ok, u"9223372036854775808"_s}
            << QStringList{{}, {}, {}, invalid} << QString() << qint64(0);
        QTest::addRow("window plus sign") << QStringList{u"N"_s, u"D"_s, ok, u"+7"_s}
                                          << QStringList{{}, {}, {}, {}} << u"none"_s << qint64(7);
        QTest::addRow("exp anywhere gives the badge")
            << QStringList{u"N"_s, u"D"_s, u"gemini-2.0-flash-exp"_s, u"1000000"_s}
            << QStringList{{}, {}, {}, {}} << u"EXPERIMENTAL"_s << qint64(1000000);
        // The "exp" match is case-sensitive, so "gemini-EXP" gets no badge.
        QTest::addRow("EXP is not exp") << QStringList{u"N"_s, u"D"_s, u"gemini-EXP"_s, u"10"_s}
                                        << QStringList{{}, {}, {}, {}} << u"none"_s << qint64(10);
    }
    void checkModelEdit_fields_firstFailingMessage()
    {
        QFETCH(QStringList, fields);
        QFETCH(QStringList, messages);
        QFETCH(QString, badge);
        QFETCH(qint64, window);
        // Builds the fields in the same order as the data columns.
        const ModelEditFields input{fields[0], fields[1], fields[2], fields[3]};
        const ModelEditErrors errors = checkModelEdit(input);
        QCOMPARE(
            (QStringList{errors.name, errors.description, errors.modelCode, errors.contextWindow}),
            messages);
        // modelFromEdit is only called on input that passed the checks, so failing rows stop here.
        if (!errors.ok())
            return;
        // With id 42, the built model must carry that id as an optional. It is always google for
        // these codes, and it keeps the untrimmed name, so the spaces row keeps "  ".
        const AIModel built = modelFromEdit(input, 42);
        QCOMPARE(built.badge.value_or(u"none"_s), badge);
        QCOMPARE(built.contextWindow, window);
        QCOMPARE(built.brand, AIBrand::google);
        QCOMPARE(built.id, std::optional<std::int64_t>(42));
        QCOMPARE(built.name, fields[0]);
    }

    // Index of the written entry in the list; -1 keep; -2 the selected record itself.
    void syncRules_table_writeExpectedEntry_data()
    {
        QTest::addColumn<QString>("mode");
        QTest::addColumn<QString>("list");
        QTest::addColumn<QString>("current");
        QTest::addColumn<int>("selectedIndex"); // -1 none, -2 a record outside the list
        QTest::addColumn<QString>("selectedCode");
        QTest::addColumn<int>("expected");
        // The indices are 0 claude (anthropic), 1 gpt-4o (openai), 2
        // gemini-2.5-flash-preview-04-17 (google) and 3 gemini-c (google). The rows treat index 2
        // as the default code.
        const QString list = u"a:claude o:gpt-4o g:gemini-2.5-flash-preview-04-17 g:gemini-c"_s;
        // Screen rows, traced on this list: a selection already matching the current code gives no
        // write. Otherwise, a current code in the list wins (3). An unknown code falls to the
        // default (2). With no default, an existing selection is kept, then the first google entry
        // with a gemini code is used ("g:other" is skipped, giving 2), and then the first model.
        // An empty current code, "error" or an empty list gives no write.
        QTest::addRow("screen: already in step")
            << u"screen"_s << list << u"gpt-4o"_s << 1 << QString() << -1;
        QTest::addRow("screen: outside record with the current code stays")
            << u"screen"_s << list << u"gpt-4o"_s << -2 << u"gpt-4o"_s << -1;
        QTest::addRow("screen: rule 1 current code")
            << u"screen"_s << list << u"gemini-c"_s << 0 << QString() << 3;
        QTest::addRow("screen: none selected")
            << u"screen"_s << list << u"claude"_s << -1 << QString() << 0;
        QTest::addRow("screen: rule 2 default code")
            << u"screen"_s << list << u"gone"_s << 0 << QString() << 2;
        QTest::addRow("screen: rule 3 keeps the selected record")
            << u"screen"_s << u"a:claude g:gemini-c"_s << u"gone"_s << 0 << QString() << -1;
        QTest::addRow("screen: rule 4 first google gemini")
            << u"screen"_s << u"a:claude g:other g:gemini-c"_s << u"gone"_s << -1 << QString() << 2;
        QTest::addRow("screen: rule 5 first model")
            << u"screen"_s << u"a:claude o:gpt"_s << u"gone"_s << -1 << QString() << 0;
        QTest::addRow("screen: empty current code")
            << u"screen"_s << list << QString() << -1 << QString() << -1;
        QTest::addRow("screen: error code")
            << u"screen"_s << list << u"error"_s << 0 << QString() << -1;
        QTest::addRow("screen: empty list")
            << u"screen"_s << u"-"_s << u"x"_s << -1 << QString() << -1;
        // Panel rows differ from screen rows in two ways. With no default, the first model (0)
        // replaces the selection instead of keeping it. "error" is handled like any unknown code
        // and falls to the default.
        QTest::addRow("panel: in step")
            << u"panel"_s << list << u"claude"_s << 0 << QString() << -1;
        QTest::addRow("panel: current code")
            << u"panel"_s << list << u"gpt-4o"_s << 0 << QString() << 1;
        QTest::addRow("panel: unknown code falls to the default")
            << u"panel"_s << list << u"gone"_s << 0 << QString() << 2;
        QTest::addRow("panel: selected already on the fallback")
            << u"panel"_s << list << u"gone"_s << 2 << QString() << -1;
        QTest::addRow("panel: no default, first model")
            << u"panel"_s << u"o:gpt a:claude"_s << u"gone"_s << 1 << QString() << 0;
        QTest::addRow("panel: error code is not special")
            << u"panel"_s << list << u"error"_s << -1 << QString() << 2;
        // chipModel takes no selection, so it only walks current code, then default, then first
        // model.
        QTest::addRow("chip: current code")
            << u"chip"_s << list << u"gemini-c"_s << -1 << QString() << 3;
        QTest::addRow("chip: default") << u"chip"_s << list << u"gone"_s << -1 << QString() << 2;
        QTest::addRow("chip: first")
            << u"chip"_s << u"o:gpt"_s << u"gone"_s << -1 << QString() << 0;
    }
    void syncRules_table_writeExpectedEntry()
    {
        QFETCH(QString, mode);
        QFETCH(QString, list);
        QFETCH(QString, current);
        QFETCH(int, selectedIndex);
        QFETCH(QString, selectedCode);
        QFETCH(int, expected);
        // Entries are rebuilt for each row, and selectedIndex picks one of these same pointers so
        // that an in-list selection compares equal.
        const auto entries = models(list);
        AIModelPtr selected;
        if (selectedIndex >= 0)
            selected = entries.at(selectedIndex);
        else if (selectedIndex == -2)
            selected = model(AIBrand::openai, selectedCode);
        AIModelPtr result;
        if (mode == u"screen"_s)
            result = screenSyncTarget(current, selected, entries);
        else if (mode == u"panel"_s)
            result = panelSyncTarget(current, selected, entries);
        else
            result = chipModel(current, entries);
        // -1 covers both a null result and a result that is not in the list.
        QCOMPARE(result ? int(entries.indexOf(result)) : -1, expected);
    }
};

// Runs under a QCoreApplication, since the rules need no widgets.
QTEST_GUILESS_MAIN(AiModelRulesTest)
#include "ai_model_rules_test.moc"
