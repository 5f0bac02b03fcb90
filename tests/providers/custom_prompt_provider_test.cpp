/*
 * Tests the custom prompt record and the state providers built on the app database. It covers
 * creating and copying prompts, loading stored prompts into customPromptsProvider, the notifier's
 * add, update and delete calls, and the two selected-prompt providers. Each test starts from a
 * fresh database singleton and fake platform, built in init and torn down in cleanup. Loads from
 * the database are asynchronous, so tests that read stored prompts call settle first. Listeners
 * are attached only after that load, so their change counts cover just the call under test.
 */
#include "providers/custom_prompt_provider.h"
#include "support/await.h"
#include "support/fake_platform.h"

#include <QtTest>

using namespace quillmere;

namespace {
// Every prompt made here has the same text, so tests tell prompts apart by name and, where it
// matters, by type.
CustomPromptPtr make(const QString &name, CustomPromptType type = CustomPromptType::analysis)
{
    return CustomPrompt::create(name, QStringLiteral("Look at {file_contents}"), type);
}

// Turns a prompt list into its names in list order, so one QCOMPARE checks both membership and
// order.
QStringList names(const CustomPromptList &list)
{
    QStringList out;
    for (const auto &p : list)
        out << p->name;
    return out;
}
} // namespace

class CustomPromptProviderTest : public QObject
{
    Q_OBJECT

    std::unique_ptr<test::FakePlatform> m_platform;

    AppDatabase &db() { return *AppDatabase::instance(); }
    // Statements answer in issue order: once this answers, everything issued before has too.
    void settle() { test::await(db().getAllPrompts()); }

private Q_SLOTS:
    // Resetting the singleton before each test gives every test an empty store, which is why the
    // first stored prompt in creation_storedPrompts gets id 1.
    void init()
    {
        AppDatabase::resetInstanceForTesting();
        m_platform = std::make_unique<test::FakePlatform>();
    }
    void cleanup()
    {
        // The database is reset before the platform is released, the reverse of the order init
        // builds them in.
        AppDatabase::resetInstanceForTesting();
        m_platform.reset();
    }

    void customPrompt_new_onlyRequiredFields_noIdAndEqualTimesNow()
    {
        const QDateTime before = QDateTime::currentDateTime();
        const auto p = make(QStringLiteral("n"));
        QVERIFY(!p->id);
        QCOMPARE(p->createdAt, p->updatedAt);
        QVERIFY(p->createdAt >= before && p->createdAt <= QDateTime::currentDateTime());
    }

    void customPrompt_copyWith_replacesOnlyGivenValues()
    {
        // The millisecond part makes the timestamp checks fail if copying lost sub-second
        // precision.
        const QDateTime t(QDate(2020, 1, 2), QTime(3, 4, 5, 678));
        const auto p = CustomPrompt::create(QStringLiteral("n"), QStringLiteral("p"),
                                            CustomPromptType::improver, std::nullopt, t, t);
        const auto withId = p->copyWith(7);
        QCOMPARE(withId->id, std::optional<qint64>(7));
        QCOMPARE(withId->prompt, QStringLiteral("p"));
        // std::nullopt for the id argument keeps the id already set, so the 7 from the first copy
        // survives.
        const auto withText = withId->copyWith(std::nullopt, QStringLiteral("q"));
        QCOMPARE(withText->id, std::optional<qint64>(7));
        QCOMPARE(withText->prompt, QStringLiteral("q"));
        QCOMPARE(withText->name, QStringLiteral("n"));
        QCOMPARE(withText->type, CustomPromptType::improver);
        QCOMPARE(withText->createdAt, t);
        QCOMPARE(withText->updatedAt, t);
        // copyWith yields a separate record instead of changing the one it is called on.
        QVERIFY(withText != withId);
    }

    void databaseProvider_read_isTheOneInstance()
    {
        state::Container c;
        // databaseProvider hands out the same singleton that AppDatabase::instance returns, not a
        // database per container.
        QCOMPARE(c.read(databaseProvider).get(), AppDatabase::instance().get());
    }

    void creation_storedPrompts_emptyThenLoadedInIdOrder()
    {
        test::await(db().createPrompt(*make(QStringLiteral("first"))));
        test::await(db().createPrompt(*make(QStringLiteral("second"), CustomPromptType::improver)));
        state::Container c;
        // The first read starts the load and returns an empty list at once; the stored rows show
        // up only after the load has answered.
        QCOMPARE(c.read(customPromptsProvider).size(), 0);
        settle();
        const auto list = c.read(customPromptsProvider);
        QCOMPARE(names(list), (QStringList{QStringLiteral("first"), QStringLiteral("second")}));
        QCOMPARE(list[0]->id, std::optional<qint64>(1));
        QCOMPARE(list[1]->type, CustomPromptType::improver);
    }

    void addPrompt_issuedBeforeLoadAnswers_endsAfterLoadedEntries()
    {
        test::await(db().createPrompt(*make(QStringLiteral("stored"))));
        state::Container c;
        auto &n = c.notifier(customPromptsProvider);
        const auto added = make(QStringLiteral("new"));
        // The add is issued before the initial load answers, yet the loaded row still comes first
        // and the new one is appended rather than lost to the load.
        test::await(n.addPrompt(added));
        const auto list = c.read(customPromptsProvider);
        QCOMPARE(names(list), (QStringList{QStringLiteral("stored"), QStringLiteral("new")}));
        QCOMPARE(list[1]->id, std::optional<qint64>(2));
        QCOMPARE(list[1]->createdAt, added->createdAt);
        // The caller's record keeps no id; the list holds a stored record carrying the database id
        // 2 and the caller's createdAt.
        QVERIFY(!added->id);
    }

    void addPrompt_invalidName_errorReachesCallerAndListUnchanged()
    {
        state::Container c;
        auto &n = c.notifier(customPromptsProvider);
        settle();
        int changes = 0;
        // Listening only after settle keeps the initial load out of the change count.
        auto sub = c.listen(customPromptsProvider, [&](const auto &, const auto &) { ++changes; });
        QVERIFY_THROWS_EXCEPTION(DataValidationError,
                                 test::await(n.addPrompt(make(QString(101, u'x')))));
        QCOMPARE(changes, 0);
        QCOMPARE(c.read(customPromptsProvider).size(), 0);
    }

    void updatePrompt_noIdOrMissingId_leavesListUnchanged_data()
    {
        QTest::addColumn<bool>("withId");
        QTest::addRow("no id") << false;
        QTest::addRow("id not stored") << true;
    }
    void updatePrompt_noIdOrMissingId_leavesListUnchanged()
    {
        QFETCH(bool, withId);
        test::await(db().createPrompt(*make(QStringLiteral("a"))));
        state::Container c;
        auto &n = c.notifier(customPromptsProvider);
        settle();
        const auto before = c.read(customPromptsProvider);
        int changes = 0;
        auto sub = c.listen(customPromptsProvider, [&](const auto &, const auto &) { ++changes; });
        // 42 is never stored, since prompt a with id 1 is the only row.
        auto p = withId ? make(QStringLiteral("b"))->copyWith(42) : make(QStringLiteral("b"));
        test::await(n.updatePrompt(p));
        QCOMPARE(changes, 0);
        // The list still compares equal, element for element, to the one read before the update.
        QCOMPARE(c.read(customPromptsProvider), before);
    }

    void updatePrompt_storedId_replacesEntryWithGivenRecordInPlace()
    {
        for (const char *name : {"a", "b", "c"})
            test::await(db().createPrompt(*make(QString::fromLatin1(name))));
        state::Container c;
        auto &n = c.notifier(customPromptsProvider);
        settle();
        // A time three days back makes any restamping with the current time fail the last check.
        const QDateTime callerTime = QDateTime::currentDateTime().addDays(-3);
        const auto changed =
            CustomPrompt::create(QStringLiteral("B2"), QStringLiteral("x"),
                                 CustomPromptType::improver, 2, callerTime, callerTime);
        test::await(n.updatePrompt(changed));
        const auto list = c.read(customPromptsProvider);
        QCOMPARE(names(list),
                 (QStringList{QStringLiteral("a"), QStringLiteral("B2"), QStringLiteral("c")}));
        QCOMPARE(list[1], changed); // the caller's record itself, with the caller's updatedAt
        QCOMPARE(list[1]->updatedAt, callerTime);
    }

    void deletePrompt_missingAndStored_data()
    {
        QTest::addColumn<qint64>("id");
        QTest::addColumn<QStringList>("expected");
        QTest::addRow("not stored")
            << qint64(9)
            << QStringList{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")};
        QTest::addRow("stored, middle")
            << qint64(2) << QStringList{QStringLiteral("a"), QStringLiteral("c")};
    }
    void deletePrompt_missingAndStored()
    {
        QFETCH(qint64, id);
        QFETCH(QStringList, expected);
        for (const char *name : {"a", "b", "c"})
            test::await(db().createPrompt(*make(QString::fromLatin1(name))));
        state::Container c;
        auto &n = c.notifier(customPromptsProvider);
        settle();
        const auto before = c.read(customPromptsProvider);
        test::await(n.deletePrompt(id));
        QCOMPARE(names(c.read(customPromptsProvider)), expected);
        // Only the unknown-id row checks that the very same list is kept; the other row removes
        // the middle entry.
        if (expected.size() == 3)
            QCOMPARE(c.read(customPromptsProvider), before);
    }

    void selectedPrompts_newContainer_startAsNone()
    {
        state::Container c;
        QVERIFY(!c.read(selectedAnalysisPromptProvider));
        QVERIFY(!c.read(selectedImproverPromptProvider));
    }

    void selectedPrompt_setToCopyOfSamePrompt_countsAsChange()
    {
        state::Container c;
        const auto p = make(QStringLiteral("a"))->copyWith(1);
        c.set(selectedAnalysisPromptProvider, p);
        int changes = 0;
        auto sub = c.listen(selectedAnalysisPromptProvider,
                            [&](const auto &, const auto &) { ++changes; });
        // Setting the same record again is no change, but a copy with equal contents is, so
        // changes are judged by record identity.
        c.set(selectedAnalysisPromptProvider, p);
        QCOMPARE(changes, 0);
        c.set(selectedAnalysisPromptProvider, p->copyWith());
        QCOMPARE(changes, 1);
    }

    void notifier_droppedBeforeLoadAnswers_loadIsIgnored()
    {
        test::await(db().createPrompt(*make(QStringLiteral("a"))));
        {
            state::Container c;
            // Reading starts the load, then the container is destroyed while that load is still
            // pending.
            c.read(customPromptsProvider);
        }
        settle(); // the load answers after its holder is gone; nothing may touch it
    }
};

QTEST_GUILESS_MAIN(CustomPromptProviderTest)
#include "custom_prompt_provider_test.moc"
