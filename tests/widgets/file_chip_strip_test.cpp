// The file chip row: one painted widget for any number of paths, names shown literally on one
// line, every chip reachable by keyboard, pointer and the accessibility layer.

#include "widgets/files/file_chip_strip.h"
#include "widgets/kit/style_kit.h"
#include "widgets/scope/current_theme.h"
#include "widgets/scope/provider_scope.h"

#include <QAccessible>
#include <QScrollBar>
#include <QToolTip>
#include <QVBoxLayout>
#include <QtTest>

#include <cmath>
#include <memory>

using namespace quillmere;
using namespace Qt::StringLiterals;

namespace {

/// A window inside a state container, holding one strip.
struct Scope
{
    explicit Scope(int width = 600)
    {
        setProviderScope(&window, &container);
        auto *column = new QVBoxLayout(&window);
        column->setContentsMargins(0, 0, 0, 0);
        strip = new FileChipStrip(&window);
        column->addWidget(strip);
        column->addStretch(1);
        window.resize(width, 80);
        window.show();
    }
    bool settle()
    {
        if (!QTest::qWaitForWindowExposed(&window))
            return false;
        QCoreApplication::processEvents();
        return true;
    }
    QAccessibleInterface *accessible() const
    {
        return QAccessible::queryAccessibleInterface(strip);
    }

    state::Container container;
    QWidget window;
    FileChipStrip *strip = nullptr;
};

QStringList manyPaths(int count)
{
    QStringList paths;
    paths.reserve(count);
    for (int i = 0; i < count; ++i)
        paths << u"/project/src/d%1/file_%2.dart"_s.arg(i / 100).arg(i);
    return paths;
}

bool insideViewport(const FileChipStrip &strip, const QRect &r)
{
    return r.left() >= 0 && r.right() <= strip.viewport()->width() - 1;
}

} // namespace

class FileChipStripTest : public QObject
{
    Q_OBJECT
private slots:
    // However many paths come, the strip stays one widget: no widget per chip.
    void setPaths_manyPaths_addsNoWidgetPerChip()
    {
        Scope s;
        QVERIFY(s.settle());
        const qsizetype before = s.window.findChildren<QWidget *>().size();
        s.strip->setPaths(manyPaths(200000));
        QVERIFY(s.settle());
        s.window.repaint();
        QCOMPARE(s.strip->count(), 200000);
        QCOMPARE(s.window.findChildren<QWidget *>().size(), before);
        QCOMPARE(s.strip->chipText(199999), u"file_199999.dart"_s);
        QCOMPARE(s.accessible()->childCount(), 200000);
        QVERIFY(s.strip->horizontalScrollBar()->maximum() > 0);
    }

    // A chip shows the base name as it is, on one line: markup and "&" stay text, control
    // characters and line separators are written as escapes. Its accessible name is that text.
    void chip_nameShownLiterally_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("text");
        QTest::addRow("file in a folder") << u"/a/b/c.txt"_s << u"c.txt"_s;
        QTest::addRow("no slash") << u"plain"_s << u"plain"_s;
        QTest::addRow("markup") << u"/p/<img src=x><b>bold&amp;.html"_s
                                << u"<img src=x><b>bold&amp;.html"_s;
        QTest::addRow("mnemonic") << u"/p/R&D notes.md"_s << u"R&D notes.md"_s;
        QTest::addRow("line feed and tab") << u"/p/a\nb\tc.txt"_s << u"a\\nb\\tc.txt"_s;
        QTest::addRow("escape character") << u"/p/x\x1b[31m.txt"_s << u"x\\x1B[31m.txt"_s;
        QTest::addRow("line separator") << u"/p/x\u2028y"_s << u"x\\u2028y"_s;
    }
    void chip_nameShownLiterally()
    {
        QFETCH(QString, path);
        QFETCH(QString, text);
        Scope s;
        s.strip->setPaths({path});
        QVERIFY(s.settle());
        QCOMPARE(s.strip->chipText(0), text);
        QAccessibleInterface *list = s.accessible();
        QCOMPARE(list->role(), QAccessible::List);
        QCOMPARE(list->childCount(), 1);
        QAccessibleInterface *chip = list->child(0);
        QVERIFY(chip);
        QCOMPARE(chip->role(), QAccessible::ListItem);
        QCOMPARE(chip->text(QAccessible::Name), text);
        QCOMPARE(list->indexOfChild(chip), 0);
        QCOMPARE(chip->parent(), list);
        // One line: the chip holds exactly the icon, the padding and the text's own width.
        const QRect r = s.strip->chipRect(0);
        QCOMPARE(r.height(), s.strip->viewport()->height());
        const int textWidth =
            int(std::ceil(QFontMetricsF(s.strip->font()).horizontalAdvance(text)));
        QCOMPARE(r.width(), textWidth + 36);
        QCOMPARE(chip->rect(), QRect(s.strip->viewport()->mapToGlobal(r.topLeft()), r.size()));
        // The tooltip and the description hold the whole path, never read as markup.
        QCOMPARE(chip->text(QAccessible::Description), path);
        QHelpEvent help(QEvent::ToolTip, r.center(), s.strip->viewport()->mapToGlobal(r.center()));
        QCoreApplication::sendEvent(s.strip->viewport(), &help);
        QCOMPARE(QToolTip::text(), literalToolTip(path));
        QToolTip::hideText();
    }

    // The look: a bordered chip 32 px high, the document icon in the primary colour before the
    // name, which is drawn in the chip.
    void chip_iconBeforeName()
    {
        Scope s;
        s.strip->setPaths({u"/a/first.md"_s, u"/b/second.json"_s});
        QVERIFY(s.settle());
        QCOMPARE(s.strip->height(), FileChipStrip::kRowHeight);
        const QColor primary = currentTheme(s.strip)->colorScheme.primary;
        const QImage image = s.strip->viewport()->grab().toImage();
        const double scale = double(image.width()) / s.strip->viewport()->width();
        const auto inked = [&](int from, int to, int y0, int y1, auto &&match) {
            for (int y = y0; y < y1; ++y)
                for (int x = from; x < to; ++x)
                    if (match(image.pixelColor(int(x * scale), int(y * scale))))
                        return true;
            return false;
        };
        for (int i = 0; i < 2; ++i) {
            const QRect r = s.strip->chipRect(i);
            QVERIFY(insideViewport(*s.strip, r));
            const int middle = r.height() / 2;
            QVERIFY2(inked(r.left() + 9, r.left() + 23, middle - 7, middle + 7,
                           [&](QColor c) { return c.rgb() == primary.rgb(); }),
                     qPrintable(s.strip->chipText(i)));
            const QColor background = image.pixelColor(int((r.right() + 3) * scale), middle);
            QVERIFY(inked(r.left() + 27, r.right() - 9, 4, r.height() - 4,
                          [&](QColor c) { return c != background && c.rgb() != primary.rgb(); }));
        }
        QCOMPARE(s.strip->chipAt(s.strip->chipRect(1).center()), 1);
        QCOMPARE(s.strip->chipAt(QPoint(s.strip->chipRect(0).right() + 3, 10)), -1);
    }

    // The keyboard walks the chips and brings each into view; the accessibility layer follows.
    void keyboard_movesAlongChips_scrollsIntoView()
    {
        Scope s(400);
        s.strip->setPaths(manyPaths(5000));
        QVERIFY(s.settle());
        s.strip->setFocus();
        QVERIFY(QTest::qWaitForWindowActive(&s.window));
        QTest::keyClick(s.strip, Qt::Key_End);
        QCOMPARE(s.strip->currentChip(), 4999);
        QVERIFY(insideViewport(*s.strip, s.strip->chipRect(4999)));
        QCOMPARE(s.accessible()->focusChild(), s.accessible()->child(4999));
        QVERIFY(s.accessible()->child(4999)->state().focused);
        QTest::keyClick(s.strip, Qt::Key_Left);
        QCOMPARE(s.strip->currentChip(), 4998);
        QTest::keyClick(s.strip, Qt::Key_Home);
        QCOMPARE(s.strip->currentChip(), 0);
        QCOMPARE(s.strip->horizontalScrollBar()->value(), 0);
        QTest::keyClick(s.strip, Qt::Key_Left);
        QCOMPARE(s.strip->currentChip(), 0);
        QTest::keyClick(s.strip, Qt::Key_Right);
        QCOMPARE(s.strip->currentChip(), 1);
        // A chip far off screen is reached through its accessible focus action.
        QAccessibleInterface *far = s.accessible()->child(3000);
        QVERIFY(far->state().invisible);
        far->actionInterface()->doAction(QAccessibleActionInterface::setFocusAction());
        QCOMPARE(s.strip->currentChip(), 3000);
        QVERIFY(!far->state().invisible);
        QCOMPARE(far->text(QAccessible::Name), u"file_3000.dart"_s);
    }

    // Wherever the row is scrolled, each chip in view is hit where it is drawn.
    void chipAt_anywhereInTheRow_findsTheChipDrawnThere_data()
    {
        QTest::addColumn<double>("scrolled"); // part of the scroll range
        QTest::addRow("start") << 0.0;
        QTest::addRow("middle") << 0.5;
        QTest::addRow("end") << 1.0;
    }
    void chipAt_anywhereInTheRow_findsTheChipDrawnThere()
    {
        QFETCH(double, scrolled);
        Scope s;
        s.strip->setPaths(manyPaths(20000));
        QVERIFY(s.settle());
        QScrollBar *bar = s.strip->horizontalScrollBar();
        bar->setValue(int(bar->maximum() * scrolled));
        s.window.repaint();
        QCoreApplication::processEvents(); // the range follows the chips measured on the way
        bar->setValue(int(bar->maximum() * scrolled));
        s.window.repaint();
        int seen = 0;
        for (int x = 0; x < s.strip->viewport()->width(); x += 7) {
            const qsizetype chip = s.strip->chipAt(QPoint(x, 10));
            if (chip < 0)
                continue;
            ++seen;
            const QRect r = s.strip->chipRect(chip);
            QVERIFY(r.left() <= x && x <= r.right());
            QCOMPARE(s.accessible()->childAt(s.strip->viewport()->mapToGlobal(QPoint(x, 10)).x(),
                                             s.strip->viewport()->mapToGlobal(QPoint(x, 10)).y()),
                     s.accessible()->child(int(chip)));
        }
        QVERIFY(seen > 10);
        if (scrolled == 1.0) {
            const QRect last = s.strip->chipRect(19999);
            QVERIFY(insideViewport(*s.strip, last));
        }
    }

    // New paths drop the chips of the old ones, also for the accessibility layer.
    void setPaths_newList_replacesChips()
    {
        Scope s;
        s.strip->setPaths({u"/a/one.txt"_s, u"/a/two.txt"_s});
        QVERIFY(s.settle());
        QAccessibleInterface *old = s.accessible()->child(1);
        QCOMPARE(old->text(QAccessible::Name), u"two.txt"_s);
        s.strip->setPaths({u"/b/three.txt"_s});
        QCOMPARE(s.accessible()->childCount(), 1);
        QCOMPARE(s.accessible()->child(0)->text(QAccessible::Name), u"three.txt"_s);
        s.strip->setPaths({});
        QCOMPARE(s.accessible()->childCount(), 0);
        QCOMPARE(s.strip->chipAt(QPoint(5, 5)), -1);
    }
};

QTEST_MAIN(FileChipStripTest)
#include "file_chip_strip_test.moc"
