#include "state/container.h"

#include <QtTest>

using namespace quillmere::state;

namespace {
const StateProvider<int> counterProvider("counter", [](Ref &) { return 0; });
}

class ContainerTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void read_plainCell_returnsInitialValue()
    {
        Container c;
        QCOMPARE(c.read(counterProvider), 0);
        c.set(counterProvider, 3);
        QCOMPARE(c.read(counterProvider), 3);
    }
};

QTEST_GUILESS_MAIN(ContainerTest)
#include "container_test.moc"
