/*
 * Exercises the state container through several kinds of cells. Plain cells are read and set per
 * container, and computed cells watch other cells and rebuild when those change. A notifier cell
 * publishes a whole new list on each change. Listeners are held by Subscription objects or bound
 * to a QObject's lifetime. The file-scope providers are shared by all tests, while doubledBuilds
 * and disposedCount count builds and dispose callbacks and are reset by init. Auto-dispose checks
 * and afterFrame callbacks are deferred, so tests that rely on them call pump or QTRY_COMPARE to
 * let the event loop run.
 */
#include "state/container.h"

#include <QtTest>

#include <memory>

using namespace quillmere::state;
using namespace Qt::Literals::StringLiterals;

namespace {

using Names = std::shared_ptr<const QStringList>;

// A plain cell starts from the value its builder returns, and set replaces it.
const StateProvider<int> counterProvider("counter", [](Ref &) { return 0; });
const StateProvider<QString> textProvider("text", [](Ref &) { return QString(); });
// Notify::Always makes every set reach listeners, even when the value is unchanged.
const StateProvider<bool> flagProvider(
    "flag", [](Ref &) { return false; }, Notify::Always);
// For this pointer-valued cell, a new object notifies even with equal contents, and setting the
// same object back does not.
const StateProvider<Names> namesProvider("names", [](Ref &) {
    return std::make_shared<const QStringList>();
});

// Counts builds of doubledProvider so tests can tell a rebuild from a cached read.
int doubledBuilds = 0;
// Watching counterProvider makes a change to counter rebuild this cell.
const Provider<int> doubledProvider("doubled", [](Ref &ref) {
    ++doubledBuilds;
    return ref.watch(counterProvider) * 2;
});

// Incremented by each dispose callback of autoDoubledProvider.
int disposedCount = 0;
const Provider<int> autoDoubledProvider(
    "autoDoubled",
    [](Ref &ref) {
        // The callback runs when a build is thrown away, both on a rebuild and when the unwatched
        // cell is dropped.
        ref.onDispose([] { ++disposedCount; });
        return ref.watch(counterProvider) * 2;
    },
    Lifetime::AutoDispose);

// Depends on an auto-disposing cell: keeps it alive while itself alive.
const Provider<int> quadrupledProvider("quadrupled",
                                       [](Ref &ref) { return ref.watch(autoDoubledProvider) * 2; });

// Holds its list as immutable data behind a shared pointer and changes it only by publishing a new
// copy.
class ListNotifier : public StateNotifier<Names>
{
public:
    ListNotifier()
        : StateNotifier(std::make_shared<const QStringList>())
    {}
    explicit ListNotifier(QStringList initial)
        : StateNotifier(std::make_shared<const QStringList>(std::move(initial)))
    {}
    void add(const QString &name)
    {
        // Copies instead of editing in place, so listeners get distinct previous and next
        // pointers.
        auto next = std::make_shared<QStringList>(*state());
        next->append(name);
        setState(std::move(next));
    }
    // Publishes the same pointer again, which the notifier test expects to reach no listener.
    void republishSame() { setState(state()); }
};

const NotifierProvider<ListNotifier> listProvider("list", [](Ref &) {
    return std::make_shared<ListNotifier>();
});

/// Pumps the event loop so that zero-timers (afterFrame, dispose checks) run.
void pump()
{
    // Several passes, so zero-timers queued during an earlier pass also get to run.
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents();
}

} // namespace

class ContainerTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // The counters are global, so each test starts them from zero.
    void init()
    {
        doubledBuilds = 0;
        disposedCount = 0;
    }

    void plainCell_setThenRead_returnsNewValue()
    {
        Container c;
        QCOMPARE(c.read(counterProvider), 0);
        c.set(counterProvider, 3);
        QCOMPARE(c.read(counterProvider), 3);
    }

    void plainCell_containersAreIndependent()
    {
        Container a;
        Container b;
        // Values live in the container, not the provider, so a set in one container leaves another
        // at the default.
        a.set(counterProvider, 7);
        QCOMPARE(b.read(counterProvider), 0);
    }

    // Which assignments reach a listener, per change-detection policy.
    void listen_changeDetection_data()
    {
        QTest::addColumn<QString>("cell");
        QTest::addColumn<int>("expectedCalls");
        QTest::addRow("equality: same text twice notifies once") << "text" << 1;
        QTest::addRow("always: same bool twice notifies twice") << "flag" << 2;
        QTest::addRow("identity: equal list, new object notifies") << "names-new" << 2;
        QTest::addRow("identity: same object does not notify") << "names-same" << 0;
    }
    void listen_changeDetection()
    {
        QFETCH(QString, cell);
        QFETCH(int, expectedCalls);
        Container c;
        int calls = 0;
        // A generic lambda, so one counter serves every cell type.
        auto count = [&calls](const auto &, const auto &) { ++calls; };
        Subscription sub;
        if (cell == u"text") {
            sub = c.listen(textProvider, count);
            c.set(textProvider, QStringLiteral("a"));
            c.set(textProvider, QStringLiteral("a"));
        } else if (cell == u"flag") {
            sub = c.listen(flagProvider, count);
            c.set(flagProvider, true);
            c.set(flagProvider, true);
        } else if (cell == u"names-new") {
            sub = c.listen(namesProvider, count);
            c.set(namesProvider, std::make_shared<const QStringList>(QStringList{u"x"_s}));
            c.set(namesProvider, std::make_shared<const QStringList>(QStringList{u"x"_s}));
        } else {
            // Reading first creates the cell, so the very same pointer can be set back.
            const Names same = c.read(namesProvider);
            sub = c.listen(namesProvider, count);
            c.set(namesProvider, same);
        }
        QCOMPARE(calls, expectedCalls);
    }

    void listen_receivesPreviousAndNext_notCalledForCurrent()
    {
        Container c;
        c.set(counterProvider, 1);
        QList<QPair<int, int>> seen;
        auto sub = c.listen(counterProvider, [&](int prev, int next) {
            seen.append({prev, next});
        });
        // listen does not call the listener with the value the cell already holds.
        QVERIFY(seen.isEmpty());
        c.set(counterProvider, 2);
        c.set(counterProvider, 5);
        QCOMPARE(seen, (QList<QPair<int, int>>{{1, 2}, {2, 5}}));
    }

    void subscription_endsWithItsOwner()
    {
        Container c;
        int calls = 0;
        {
            auto sub = c.listen(counterProvider, [&](int, int) { ++calls; });
            c.set(counterProvider, 1);
        }
        // The subscription ended with its scope, so this set is not counted.
        c.set(counterProvider, 2);
        QCOMPARE(calls, 1);

        auto owner = std::make_unique<QObject>();
        QList<int> bound;
        bind(owner.get(), c, counterProvider, [&](int v) { bound.append(v); });
        c.set(counterProvider, 3);
        owner.reset();
        c.set(counterProvider, 4);
        // bind delivers the current value 2 at once, then 3; after owner is deleted, 4 does not
        // arrive.
        QCOMPARE(bound, (QList<int>{2, 3}));
    }

    void subscription_outlivingContainer_isHarmless()
    {
        Subscription sub;
        {
            Container c;
            sub = c.listen(counterProvider, [](int, int) {});
        }
        // Cancelling after the container is gone is expected not to touch it, and leaves the
        // subscription inactive.
        sub.cancel();
        QVERIFY(!sub.active());
    }

    void listener_cancellingAnotherDuringNotification_stopsIt()
    {
        Container c;
        Subscription second;
        int secondCalls = 0;
        // The first listener cancels the second during the same set, and the second must then not
        // run.
        auto first = c.listen(counterProvider, [&](int, int) { second.cancel(); });
        second = c.listen(counterProvider, [&](int, int) { ++secondCalls; });
        c.set(counterProvider, 1);
        QCOMPARE(secondCalls, 0);
    }

    void notifier_publishesWholeState_toListeners()
    {
        Container c;
        QList<QStringList> seen;
        auto sub = c.listen(listProvider, [&](const Names &prev, const Names &next) {
            // Every publish is a new object, so previous and next pointers differ.
            QVERIFY(prev != next);
            seen.append(*next);
        });
        c.notifier(listProvider).add(QStringLiteral("a"));
        c.notifier(listProvider).add(QStringLiteral("b"));
        c.notifier(listProvider).republishSame();
        // republishSame adds no entry, since the pointer did not change.
        QCOMPARE(seen, (QList<QStringList>{{u"a"_s}, {u"a"_s, u"b"_s}}));
        QCOMPARE(*c.read(listProvider), (QStringList{u"a"_s, u"b"_s}));
    }

    void computed_recomputesWhenWatchedCellChanges()
    {
        Container c;
        QCOMPARE(c.read(doubledProvider), 0);
        QList<int> seen;
        auto sub = c.listen(doubledProvider, [&](int, int next) { seen.append(next); });
        c.set(counterProvider, 2);
        c.set(counterProvider, 2); // unchanged: no rebuild
        c.set(counterProvider, 5);
        QCOMPARE(seen, (QList<int>{4, 10}));
        // Three builds: the first read, then counter 2 and counter 5, with the repeated 2 adding
        // none.
        QCOMPARE(doubledBuilds, 3);
    }

    void computed_autoDispose_droppedWhileUnwatched()
    {
        Container c;
        QCOMPARE(c.read(autoDoubledProvider), 0);
        // With no listener, the cell is dropped once the event loop runs its check, and the
        // dispose callback fires once.
        pump();
        QVERIFY(!c.exists(autoDoubledProvider));
        QCOMPARE(disposedCount, 1);

        {
            auto sub = c.listen(autoDoubledProvider, [](int, int) {});
            pump();
            QVERIFY(c.exists(autoDoubledProvider));
            c.set(counterProvider, 1); // rebuild disposes the previous build
            QCOMPARE(disposedCount, 2);
            QCOMPARE(c.read(autoDoubledProvider), 2);
        }
        // The listener has ended, so the next check drops the cell and the third dispose runs.
        pump();
        QVERIFY(!c.exists(autoDoubledProvider));
        QCOMPARE(disposedCount, 3);
    }

    void computed_autoDispose_keptAliveByWatchingCell()
    {
        Container c;
        // quadrupled watches autoDoubled, so a listener on quadrupled keeps both alive: counter 1
        // gives 2, then 4.
        auto sub = c.listen(quadrupledProvider, [](int, int) {});
        c.set(counterProvider, 1);
        pump();
        QVERIFY(c.exists(autoDoubledProvider));
        QCOMPARE(c.read(quadrupledProvider), 4);
    }

    void computed_keep_survivesWithoutListeners()
    {
        Container c;
        // A computed cell with the default lifetime stays after a plain read, even with no
        // listener.
        c.read(doubledProvider);
        pump();
        QVERIFY(c.exists(doubledProvider));
    }

    void overrides_replaceInitialValues_onlyInThatRoot()
    {
        // Overrides change starting values in this container only, and derived cells see them,
        // e.g. doubled reads 41 × 2 = 82.
        Container c({counterProvider.overrideWithValue(41), listProvider.overrideWith([](Ref &) {
                         return std::make_shared<ListNotifier>(QStringList{u"seed"_s});
                     })});
        QCOMPARE(c.read(counterProvider), 41);
        QCOMPARE(c.read(doubledProvider), 82);
        QCOMPARE(*c.read(listProvider), QStringList{u"seed"_s});
        // An overridden cell can still be set afterwards.
        c.set(counterProvider, 1);
        QCOMPARE(c.read(counterProvider), 1);

        Container plain;
        QCOMPARE(plain.read(counterProvider), 0);
    }

    void invalidate_rebuildsFromScratch()
    {
        Container c;
        c.notifier(listProvider).add(QStringLiteral("a"));
        // invalidate throws away the notifier and its state, so the next read builds a fresh empty
        // list.
        c.invalidate(listProvider);
        QVERIFY(c.read(listProvider)->isEmpty());
    }

    void afterFrame_runsLaterInScheduledOrder()
    {
        Container c;
        QStringList order;
        // Nothing runs before control returns to the event loop. Callbacks then run in scheduled
        // order, and one scheduled from inside a callback runs after those already queued.
        c.afterFrame([&] {
            order.append(u"first"_s);
            c.afterFrame([&] { order.append(u"next frame"_s); });
        });
        c.afterFrame([&] { order.append(u"second"_s); });
        order.append(u"now"_s);
        QCOMPARE(order, QStringList{u"now"_s});
        QTRY_COMPARE(order, (QStringList{u"now"_s, u"first"_s, u"second"_s, u"next frame"_s}));
    }

    void afterFrame_droppedWithContainer()
    {
        bool ran = false;
        {
            Container c;
            // Callbacks still queued when the container is destroyed never run.
            c.afterFrame([&] { ran = true; });
        }
        pump();
        QVERIFY(!ran);
    }
};

QTEST_GUILESS_MAIN(ContainerTest)
#include "container_test.moc"
