/*
 * Tests modal dialogs and message bars shown over a window bound to a state container. Each dialog
 * test queues its interaction with later() and then waits on the dialog's coroutine with
 * QCoro::waitFor. Waiting runs the event loop, so the queued code runs once the dialog is open and
 * answers it or closes it. init gives each test a fresh container and a shown 1000×700 window.
 * cleanup tears them down in reverse order.
 */
#include "widgets/kit/confirmation_dialog.h"
#include "widgets/kit/message_bar.h"
#include "widgets/kit/modal_dialog.h"
#include "widgets/scope/provider_scope.h"

#include "support/widget_lookup.h"

#include <QCoroTask>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>

using namespace quillmere;

namespace {
using test::button;

/// Runs `fn` once the event loop turns (the dialog is open by then).
template<class F>
void later(F fn)
{
    // A zero timeout runs fn at the next pass of the event loop, which QCoro::waitFor drives while
    // the dialog is open.
    QTimer::singleShot(0, fn);
}
} // namespace

class DialogsTest : public QObject
{
    Q_OBJECT
private slots:
    void init()
    {
        m_container = std::make_unique<state::Container>();
        m_window = std::make_unique<QWidget>();
        // The window is bound to the container before it is shown, so dialogs opened over it find
        // the container.
        setProviderScope(m_window.get(), m_container.get());
        m_window->resize(1000, 700);
        m_window->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
    }
    void cleanup()
    {
        // The window goes first, then the container it was scoped to, the reverse of init.
        m_window.reset();
        m_container.reset();
    }

    void confirmAction_answer_yesOnlyFromActionButton_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<bool>("expected");
        QTest::addRow("action button") << QStringLiteral("Delete") << true;
        QTest::addRow("cancel") << QStringLiteral("Cancel") << false;
        // "barrier" clicks at (5, 5) on the dialog, outside the card, which a dismissible dialog
        // treats as a no.
        QTest::addRow("click beside") << QStringLiteral("barrier") << false;
        QTest::addRow("escape") << QStringLiteral("escape") << false;
    }
    void confirmAction_answer_yesOnlyFromActionButton()
    {
        QFETCH(QString, how);
        QFETCH(bool, expected);
        QWidget *window = m_window.get();
        later([window, how] {
            auto *dialog = ModalDialog::top(window);
            // Inside the lambda, a failing QVERIFY returns only from the lambda, not from the
            // test.
            QVERIFY(dialog);
            if (how == QLatin1String("barrier"))
                QTest::mouseClick(dialog, Qt::LeftButton, {}, QPoint(5, 5));
            else if (how == QLatin1String("escape"))
                QTest::keyClick(dialog, Qt::Key_Escape);
            else
                button(dialog, how)->click();
        });
        const bool answer =
            QCoro::waitFor(confirmAction(window, QStringLiteral("Delete Prompt"),
                                         QStringLiteral("Sure?"), QStringLiteral("Delete")));
        QCOMPARE(answer, expected);
        // The dialog may leave the window after the answer comes back, so this polls until it is
        // gone.
        QTRY_VERIFY(!ModalDialog::top(window));
    }

    void showModalDialog_clickInsideCard_staysOpen()
    {
        QWidget *window = m_window.get();
        auto *card = new DialogCard(window, QStringLiteral("Title"));
        card->body()->addWidget(new QLabel(QStringLiteral("Body")));
        // A button given std::nullopt carries no value; the other one carries 42, which is the
        // result expected below.
        card->addButton(QStringLiteral("OK"), std::nullopt);
        card->addButton(QStringLiteral("Pick"), QVariant(42));
        later([window] {
            auto *dialog = ModalDialog::top(window);
            QWidget *content = dialog->content();
            // The click lands on the card's content, which must not end the dialog the way a click
            // beside it would.
            QTest::mouseClick(dialog, Qt::LeftButton, {}, content->geometry().center());
            QVERIFY(!dialog->isDone());
            button(dialog, QStringLiteral("Pick"))->click();
        });
        const auto result = QCoro::waitFor(showModalDialog(window, card));
        QVERIFY(result.has_value());
        QCOMPARE(result->toInt(), 42);
    }

    void showModalDialog_wrappedText_getsTheHeightItNeeds()
    {
        QWidget *window = m_window.get();
        auto *card = new DialogCard(window, QStringLiteral("Reset All Settings?"));
        QStringList lines{QStringLiteral("This will reset all app settings to default values "
                                         "including:"),
                          QString()};
        for (int i = 0; i < 6; ++i)
            lines.append(QStringLiteral("\u2022 Item %1").arg(i));
        lines << QString()
              << QStringLiteral("The app will automatically restart. This action cannot be "
                                "undone. Continue?");
        auto *text = new QLabel(lines.join(u'\n'));
        text->setWordWrap(true);
        // As the application's style sheet does: the font comes with the polish.
        window->setStyleSheet(QStringLiteral("QLabel { font-size: 16px; }"));
        card->body()->addWidget(text);
        card->addButton(QStringLiteral("Cancel"), QVariant(false));
        int shown = 0, needed = 0;
        later([&] {
            // Pending events run first so the label's final size after polishing and layout is
            // what gets read.
            QCoreApplication::processEvents();
            shown = text->height();
            needed = text->heightForWidth(text->width());
            // Closing the dialog here ends the waitFor below.
            ModalDialog::top(window)->done(QVariant(false));
        });
        QCoro::waitFor(showModalDialog(window, card));
        // The height the label gets must be at least what it needs at its width, or the wrapped
        // text would be cut.
        QVERIFY2(shown >= needed, qPrintable(QStringLiteral("%1 < %2").arg(shown).arg(needed)));
    }

    void showModalDialog_notDismissible_ignoresBarrier()
    {
        QWidget *window = m_window.get();
        auto *card = new DialogCard(window, QStringLiteral("Busy"));
        later([window] {
            auto *dialog = ModalDialog::top(window);
            // The third argument false makes the dialog not dismissible, so a click beside the
            // card leaves it open.
            QTest::mouseClick(dialog, Qt::LeftButton, {}, QPoint(2, 2));
            QVERIFY(!dialog->isDone());
            dialog->done(QVariant(QStringLiteral("closed")));
        });
        const auto result = QCoro::waitFor(showModalDialog(window, card, false));
        QCOMPARE(result->toString(), QStringLiteral("closed"));
    }

    void showMessageBar_two_secondWaitsForFirst()
    {
        QWidget *window = m_window.get();
        // A 60 s duration keeps the first bar up for the whole test, so the second one has to
        // queue.
        showMessageBar(window, QStringLiteral("First"), QColor(Qt::red), 60000);
        showMessageBar(window, QStringLiteral("Second"));
        auto *bar = MessageBar::current(window);
        QVERIFY(bar);
        QCOMPARE(bar->text(), QStringLiteral("First"));
        QCOMPARE(bar->backgroundColor(), QColor(Qt::red));
        // The bar sits within 100 px of the window's bottom.
        QVERIFY(bar->geometry().bottom() > window->height() - 100);
        // Dismissing the first bar shows the queued one at once, with no wait.
        bar->dismiss();
        auto *next = MessageBar::current(window);
        QVERIFY(next);
        QCOMPARE(next->text(), QStringLiteral("Second"));
        // A bar given only text gets a 4000 ms duration and the accent colour.
        QCOMPARE(next->options().durationMs, 4000);
        QCOMPARE(next->backgroundColor().rgba(), QRgb(0xFF60A5FA)); // the accent by default
    }

    void showMessageBar_duration_closesItself()
    {
        QWidget *window = m_window.get();
        bool pressed = false;
        // The options are: text, default colour, a 50 ms duration, an action and a width of 300.
        showMessageBar(window, MessageBarOptions{QStringLiteral("Saved"),
                                                 {},
                                                 50,
                                                 MessageBarAction{QStringLiteral("Undo"),
                                                                  [&] { pressed = true; }},
                                                 300});
        auto *bar = MessageBar::current(window);
        QCOMPARE(bar->width(), 300);
        // The bar closes on its own once its duration is over; running out of time does not run
        // the action.
        QTRY_VERIFY(!MessageBar::current(window));
        QVERIFY(!pressed);
    }

    void showMessageBar_action_runsAndCloses()
    {
        QWidget *window = m_window.get();
        bool pressed = false;
        showMessageBar(window, MessageBarOptions{QStringLiteral("Deleted"),
                                                 {},
                                                 60000,
                                                 MessageBarAction{QStringLiteral("Undo"),
                                                                  [&] { pressed = true; }},
                                                 std::nullopt});
        // Clicking the action runs its callback and closes the bar before click() returns.
        button(MessageBar::current(window), QStringLiteral("Undo"))->click();
        QVERIFY(pressed);
        QVERIFY(!MessageBar::current(window));
    }

private:
    std::unique_ptr<state::Container> m_container;
    std::unique_ptr<QWidget> m_window;
};

QTEST_MAIN(DialogsTest)
#include "dialogs_test.moc"
