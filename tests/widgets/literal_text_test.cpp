// Text the program did not write shows as typed in every widget that shows it: no markup is
// interpreted, `&` makes no mnemonic, no picture is read because of a name, a click on the text
// reaches the row, and the accessibility layer reads the same text.

#include "main_startup.h"
#include "providers/ai_provider.h"
#include "providers/custom_model_provider.h"
#include "providers/custom_prompt_provider.h"
#include "providers/file_system_provider.h"
#include "screens/ai_model_selection_screen.h"
#include "screens/ai_model_selection_screen_state.h"
#include "screens/create_prompt_screen.h"
#include "screens/prompt_library_screen.h"
#include "screens/workspace.h"
#include "widgets/file_tree/file_tree_model.h"
#include "widgets/file_tree/file_tree_view.h"
#include "widgets/files/file_chip.h"
#include "widgets/kit/message_bar.h"
#include "widgets/kit/modal_dialog.h"
#include "widgets/kit/style_kit.h"
#include "widgets/prompts/prompt_dialogs.h"
#include "widgets/scope/current_theme.h"
#include "widgets/scope/provider_scope.h"
#include "widgets/shell/app_shell.h"

#include "support/await.h"
#include "support/console_capture.h"
#include "support/fake_platform.h"
#include "support/widget_lookup.h"

#include <QAccessible>
#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTextDocument>
#include <QToolTip>
#include <QTreeView>
#include <QVBoxLayout>

#include <atomic>
#include <fcntl.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

using namespace Qt::StringLiterals;
using namespace quillmere;

namespace {

// Side of the red square picture. A label that drew it would be at least this tall, so label
// heights are checked against this number.
constexpr int kFixtureSize = 300;

/// Notices when anything opens a FIFO for reading: a reader blocks in open() until a writer
/// comes, so a successful non-blocking open for writing means someone tried to read it. The
/// watcher then lets the reader go at once (it reads an empty file), so nothing hangs.
class FifoWatch
{
public:
    // The lambda captures `this`. The atomic members make the class neither copyable nor movable,
    // so that pointer stays valid until the destructor joins the thread.
    explicit FifoWatch(QString path)
        : m_path(std::move(path))
    {
        ::mkfifo(QFile::encodeName(m_path).constData(), 0600);
        m_thread = std::thread([this] {
            // Encoded once, outside the polling loop.
            const QByteArray name = QFile::encodeName(m_path);
            while (!m_stop) {
                // With O_NONBLOCK, a write-only open of a FIFO fails while no reader has it open,
                // so fd stays negative and the loop keeps polling. It succeeds only while someone
                // is blocked opening it for reading.
                const int fd = ::open(name.constData(), O_WRONLY | O_NONBLOCK);
                if (fd >= 0) {
                    m_opened = true;
                    ::close(fd);
                }
                // Polls once a millisecond, so a blocked reader waits at most about this long
                // before the open and close release it.
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        });
    }
    // Sets the stop flag, then joins. The thread sees the flag within one polling period, so
    // destruction returns quickly.
    ~FifoWatch()
    {
        m_stop = true;
        m_thread.join();
    }
    bool opened() const { return m_opened; }
    // Clears the flag so that each test row reports only its own opens; init calls this before
    // every row.
    void reset() { m_opened = false; }

private:
    QString m_path;
    std::atomic<bool> m_stop = false;
    // Written by the watcher thread and read by the test thread, hence atomic.
    std::atomic<bool> m_opened = false;
    std::thread m_thread;
};

// Returns an empty string when the object has no accessible interface, so a check against a
// non-empty expected text then fails.
QString accessibleName(QObject *object)
{
    QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(object);
    return iface ? iface->text(QAccessible::Name) : QString();
}

/// What a button or menu entry shows: "&&" is one "&", a lone "&" marks a mnemonic.
QString shownMnemonicText(const QString &text)
{
    QString out;
    for (qsizetype i = 0; i < text.size(); ++i) {
        // A lone "&" at the very end has nothing after it and is kept. For example, "R&D" gives
        // "RD", "A&&B" gives "A&B" and "Q&" stays "Q&".
        if (text.at(i) == u'&' && i + 1 < text.size())
            ++i; // "&&" shows "&"; "&x" shows an underlined x
        out += text.at(i);
    }
    return out;
}

/// The text a tooltip shows.
QString shownToolTip(const QString &tip)
{
    // Text that Qt does not guess to be rich is returned untouched. Otherwise it is parsed as HTML
    // and flattened, so "<b>x</b>" yields "x".
    if (!Qt::mightBeRichText(tip))
        return tip;
    QTextDocument doc;
    doc.setHtml(tip);
    return doc.toPlainText();
}

/// `shown` is `expected`, or a start of it cut with an ellipsis.
bool showsOrCuts(const QString &shown, const QString &expected)
{
    if (shown == expected)
        return true;
    // The ellipsis is U+2026. For example, expected "abcdef" with shown "abc…" passes: the shown
    // text is shorter and "abc" starts the expected text. "abx…" fails.
    return shown.endsWith(QChar(0x2026)) && shown.size() < expected.size()
           && expected.startsWith(shown.chopped(1));
}

// Returns the first match in findChildren order, or null when none matches. Callers dereference
// the result without checking.
QLabel *labelStartingWith(QWidget *inside, const QString &start)
{
    for (auto *label : inside->findChildren<QLabel *>()) {
        if (label->text().startsWith(start))
            return label;
    }
    return nullptr;
}

// Every call makes a new model with the same fixed fields. makeScope installs one of these as the
// only model and makes its code the current model.
AIModelPtr customModel(const QString &name)
{
    auto m = std::make_shared<AIModel>();
    m->name = name;
    m->description = u"A custom model"_s;
    m->modelCode = u"gemini-custom"_s;
    m->contextWindow = 1000000;
    m->id = 7;
    return m;
}

/// The prompt list of the test, set whole.
class FixedPrompts final : public CustomPromptsNotifier
{
public:
    using CustomPromptsNotifier::CustomPromptsNotifier;
    using CustomPromptsNotifier::setState;
};

/// What one kind of widget showed for a name.
struct Shown
{
    QString text; // the text drawn
    QString accessible; // the name the accessibility layer reads
    QString expected; // the text both should be (cut with an ellipsis where it must fit)
    QLabel *label = nullptr; // the label drawing the text, if a label does
    QPointer<QWidget> clickTarget; // a click here, on the text, ...
    QPoint clickAt;
    std::function<bool()> reacted; // ... makes the row react
};

} // namespace

// Each data row builds a fresh provider scope whose model is named by the row's text. It then
// builds one widget kind showing that text and checks the drawn text, the accessible text, the
// label format and height, that no FIFO read happened, and that a click on the text reaches the
// row.
class LiteralTextTest : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    // Path of the red picture written in initTestCase.
    QString m_fixture;
    std::unique_ptr<FifoWatch> m_fifo;
    std::unique_ptr<test::FakePlatform> m_platform;
    std::unique_ptr<state::Container> m_container;
    std::unique_ptr<QWidget> m_window;
    std::shared_ptr<FixedPrompts> m_prompts;
    std::unique_ptr<FileTreeView> m_tree;
    // A QPointer, so that cleanup's delete does nothing if the workspace was already destroyed
    // with the window.
    QPointer<ContentPreview> m_workspace;
    // Set by the tapped or clicked connections the builders make; reset in init.
    bool m_tapped = false;

    state::Container &c() { return *m_container; }
    QWidget *window() { return m_window.get(); }

    // Overrides the API key, the model list (one custom model called `name`), the current model
    // and the prompt holder. QVERIFY here returns early on failure, leaving no window.
    void makeScope(const QString &name)
    {
        const std::optional<QString> key(u"key"_s);
        auto model = customModel(name);
        m_container = std::make_unique<state::Container>(withScreenRoutes({
            geminiApiKeyProvider.overrideWithValue(key),
            currentModelProvider.overrideWithValue(model->modelCode),
            aiModelsProvider.overrideWithValue({model}),
            customPromptsProvider.overrideWith([this](state::Ref &ref) {
                // m_prompts is filled only when this factory runs, which the read just below
                // forces.
                m_prompts =
                    CustomPromptsNotifier::create<FixedPrompts>(ref.watch(databaseProvider));
                return m_prompts;
            }),
        }));
        c().read(customPromptsProvider);
        test::await(AppDatabase::instance()->getAllPrompts()); // the holder's load has answered
        // Delivers events queued by the load before any widget is built.
        QCoreApplication::processEvents();
        m_window = std::make_unique<QWidget>();
        setProviderScope(m_window.get(), m_container.get());
        // The layout is owned by the window; editors and workspaces are added to it later.
        new QVBoxLayout(m_window.get());
        m_window->resize(1000, 700);
        // Set for the whole application and cleared again in cleanup.
        qApp->setStyleSheet(currentTheme(m_window.get())->styleSheet());
        m_window->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
    }

    ModalDialog *topDialog() { return ModalDialog::top(window()); }

    // The row is 800 wide, so a short name fits and a long one is cut. The click lands 4 px into
    // the label at mid height, on the start of the text. The row's accessible name must match too,
    // not only the label's.
    Shown modelRow(const QString &name)
    {
        auto *row = new AIModelRow(customModel(name), false, window());
        row->resize(800, row->sizeHint().height());
        row->show();
        connect(row, &AIModelRow::tapped, this, [this] { m_tapped = true; });
        auto *label = row->findChild<QLabel *>(u"modelName"_s);
        // One line, cut when narrow, like a prompt entry.
        return {label->text(),
                accessibleName(row),
                oneLineName(name),
                label,
                label,
                QPoint(4, label->height() / 2),
                [this] { return m_tapped; }};
    }

    // The entry is 200 by 32, so long names are cut. In the tooltip case, the tooltip text and the
    // label's accessible description must both be the whole name uncut. No label or click target
    // is returned, so those checks are skipped.
    Shown promptEntry(const QString &name, bool tooltip)
    {
        auto prompt = CustomPrompt::create(name, u"p"_s, CustomPromptType::analysis, 3);
        auto *entry = new PromptListEntry(prompt, false, window());
        entry->resize(200, 32);
        entry->show();
        connect(entry, &PromptListEntry::tapped, this, [this] { m_tapped = true; });
        auto *label = entry->findChild<QLabel *>(u"promptName"_s);
        if (tooltip) {
            // Shown for real, so a picture it named would be read now.
            QToolTip::showText(entry->mapToGlobal(QPoint(10, 10)), label->toolTip(), label);
            QCoreApplication::processEvents();
            QToolTip::hideText();
            const QString shown = shownToolTip(label->toolTip());
            // The interface is dereferenced without a null check.
            const QString description =
                QAccessible::queryAccessibleInterface(label)->text(QAccessible::Description);
            return {shown, description, name, nullptr, nullptr, {}, {}};
        }
        return {label->text(), accessibleName(entry),          oneLineName(name),          label,
                label,         QPoint(4, label->height() / 2), [this] { return m_tapped; }};
    }

    /// The open dialog's question, which names `name` after `lead`.
    Shown deleteQuestion(const QString &lead, const QString &name)
    {
        // The expected question is the lead, then the name, then a fixed tail. For "A&&B" in the
        // model dialog it is: Are you sure you want to delete "A&&B"? This action cannot be
        // undone.
        auto *label = labelStartingWith(topDialog(), lead);
        Shown shown{label->text(), accessibleName(label), {}, label, nullptr, {}, {}};
        shown.expected = lead + name + u"\"? This action cannot be undone."_s;
        return shown;
    }

    Shown modelDeleteDialog(const QString &name)
    {
        // Events are processed so that the dialog exists before topDialog looks for it. cleanup
        // closes it.
        showDeleteCustomModelDialog(window(), customModel(name));
        QCoreApplication::processEvents();
        return deleteQuestion(u"Are you sure you want to delete \""_s, name);
    }

    Shown promptDeleteDialog(const QString &name)
    {
        auto prompt = CustomPrompt::create(name, u"p"_s, CustomPromptType::analysis, 3);
        // The editor's Delete button opens the confirmation whose question is then read.
        auto *editor = new CreatePromptScreen(prompt, window());
        window()->layout()->addWidget(editor);
        QCoreApplication::processEvents();
        test::button(editor, u"Delete"_s)->click();
        QCoreApplication::processEvents();
        return deleteQuestion(u"Are you sure you want to delete the prompt \""_s, name);
    }

    Shown messageBar(const QString &text)
    {
        // shownText may be a cut of the text; the test then checks the bar's height and the
        // console.
        showMessageBar(window(), text);
        auto *bar = MessageBar::current(window());
        auto *label = bar->findChild<QLabel *>(u"messageBarText"_s);
        return {bar->shownText(), accessibleName(label), text, label, nullptr, {}, {}};
    }

    // The argument is unused: the name comes from the model list, which makeScope filled with the
    // same text. A click counts as a reaction when the current content equals a newly created
    // model selection screen.
    Shown modelChip(const QString &)
    {
        m_workspace = new ContentPreview(window());
        window()->layout()->addWidget(m_workspace);
        QCoreApplication::processEvents();
        auto *chip = m_workspace->findChild<QPushButton *>(u"modelChip"_s);
        const QString name = c().read(aiModelsProvider).first()->name;
        return {shownMnemonicText(chip->text()),
                accessibleName(chip),
                oneLineName(name),
                nullptr,
                chip,
                QPoint(chip->width() / 2, chip->height() / 2),
                [this] {
                    return c().read(currentContentProvider) == AIModelSelectionScreen::create();
                }};
    }

    // Replaces the prompt list with one prompt whose body also holds an "&". The entry is the last
    // library button whose accessible name equals the name. When none matches, empty text is
    // returned, which fails the checks, and no click is tried.
    Shown libraryEntry(const QString &name)
    {
        m_prompts->setState(
            {CustomPrompt::create(name, u"Q&A text"_s, CustomPromptType::analysis, 4)});
        showPromptDialog(window(), [] {});
        auto *card = qobject_cast<PromptDialog *>(topDialog()->content());
        card->showLibrary();
        QTest::qWait(150); // the library is built once more 100 ms later
        QPushButton *entry = nullptr;
        for (auto *b :
             card->findChild<QWidget *>(u"promptLibraryView"_s)->findChildren<QPushButton *>()) {
            if (accessibleName(b) == name)
                entry = b;
        }
        if (!entry)
            return {QString(), QString(), name, nullptr, nullptr, {}, {}};
        QObject::connect(entry, &QPushButton::clicked, this, [this] { m_tapped = true; });
        // The click lands 40 px into the button at mid height.
        return {shownMnemonicText(entry->text()), accessibleName(entry),      name, nullptr, entry,
                QPoint(40, entry->height() / 2),  [this] { return m_tapped; }};
    }

    // The view stands alone, outside the window, and was given the container. The project
    // directory is the temporary directory, and the tree holds one item at directory/name. A click
    // 60 px right of the row's centre counts only if the selection becomes exactly that path.
    Shown treeRow(const QString &name)
    {
        m_tree = std::make_unique<FileTreeView>(c());
        m_tree->resize(320, 600);
        m_tree->show();
        const QString dir = m_dir.path();
        c().notifier(projectDirectoryProvider).setState(dir);
        c().notifier(fileTreeProvider)
            .setState(std::make_shared<const std::vector<FileItem>>(
                std::vector<FileItem>{FileItem{dir + u'/' + name, name, false, {}}}));
        QCoreApplication::processEvents();
        QTreeView *tree = m_tree->treeView();
        const QModelIndex row = m_tree->model()->index(0, 0);
        const QRect rect = tree->visualRect(row);
        QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(tree);
        const QString accessible =
            iface && iface->childCount() > 0 ? iface->child(0)->text(QAccessible::Name) : QString();
        return {row.data().toString(),
                accessible,
                oneLineName(name),
                nullptr,
                tree->viewport(),
                rect.center() + QPoint(60, 0),
                [this, dir, name] {
                    return c().read(selectedFilesProvider)->paths()
                           == QStringList{dir + u'/' + name};
                }};
    }

    // The chip's accessible name loses a leading "File: " before comparison. No click is checked.
    Shown fileChip(const QString &name)
    {
        auto *chip = new FileChip(name, Qt::white, Qt::black, Qt::blue, window());
        chip->show();
        auto *label = chip->findChild<QLabel *>(u"fileChipName"_s);
        const QString prefix = u"File: "_s;
        const QString accessible = accessibleName(chip);
        return {label->text(),
                accessible.startsWith(prefix) ? accessible.mid(prefix.size()) : accessible,
                oneLineName(name),
                label,
                nullptr,
                {},
                {}};
    }

private Q_SLOTS:
    // The row "picture never to read" points an image source at the FIFO made here. Any attempt to
    // read that picture sets the watcher's flag for the rest of the run.
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        // A picture that would make any label that drew it far taller than a line.
        m_fixture = m_dir.filePath(u"fixture.png"_s);
        QImage image(kFixtureSize, kFixtureSize, QImage::Format_ARGB32);
        image.fill(Qt::red);
        QVERIFY(image.save(m_fixture));
        m_fifo = std::make_unique<FifoWatch>(m_dir.filePath(u"never-read"_s));
    }
    // Stops and joins the watcher thread at the end of the run.
    void cleanupTestCase() { m_fifo.reset(); }

    void init()
    {
        // Each row starts with a new database instance, a new fake platform and cleared flags.
        AppDatabase::resetInstanceForTesting();
        m_platform = std::make_unique<test::FakePlatform>();
        m_tapped = false;
        m_fifo->reset();
    }
    // Widgets go before the container: the window was given a raw pointer to it and the tree view
    // a reference.
    void cleanup()
    {
        // Each pass closes the topmost dialog with no result, until none is left. Without a
        // window, nothing is closed.
        while (auto *dialog = m_window ? ModalDialog::top(m_window.get()) : nullptr)
            dialog->done(std::nullopt);
        delete m_workspace.data();
        m_tree.reset();
        m_window.reset();
        qApp->setStyleSheet(QString());
        m_container.reset();
        m_prompts.reset();
        AppDatabase::resetInstanceForTesting();
        m_platform.reset();
    }

    // Ten widget kinds times nine texts gives 90 rows, each named "kind, text label".
    void outsideText_everyWidgetKind_showsAsTyped_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("text");
        const QList<std::pair<const char *, QString>> texts{
            {"bold markup", u"<b>Bold</b> model"_s},
            {"escaped markup", u"Fish &lt;b&gt; Chips"_s},
            {"entity first", u"A &lt;i&gt;x"_s},
            {"picture on disk", u"<img src=\""_s + m_dir.filePath(u"fixture.png"_s) + u"\">"_s},
            {"picture never to read", u"<img src="_s + m_dir.filePath(u"never-read"_s) + u'>'},
            {"ampersand", u"R&D model"_s},
            {"double ampersand", u"A&&B"_s},
            {"line feed", u"first\nsecond"_s},
            {"one megabyte", QString(1 << 20, u'n')},
        };
        // The last kind, "file chip", is the one reached by the final else in the test.
        for (const char *kind : {"model row", "prompt entry", "prompt entry tooltip",
                                 "model delete dialog", "prompt delete dialog", "message bar",
                                 "model chip", "dialog library entry", "tree row", "file chip"}) {
            for (const auto &[label, text] : texts)
                QTest::addRow("%s, %s", kind, label) << QString::fromUtf8(kind) << text;
        }
    }
    // The console capture starts after the scope is built, so it holds only output from building
    // and showing the widget.
    void outsideText_everyWidgetKind_showsAsTyped()
    {
        QFETCH(QString, kind);
        QFETCH(QString, text);
        makeScope(text);
        test::ConsoleCapture console;
        Shown shown;
        if (kind == u"model row")
            shown = modelRow(text);
        else if (kind == u"prompt entry")
            shown = promptEntry(text, false);
        else if (kind == u"prompt entry tooltip")
            shown = promptEntry(text, true);
        else if (kind == u"model delete dialog")
            shown = modelDeleteDialog(text);
        else if (kind == u"prompt delete dialog")
            shown = promptDeleteDialog(text);
        else if (kind == u"message bar")
            shown = messageBar(text);
        else if (kind == u"model chip")
            shown = modelChip(text);
        else if (kind == u"dialog library entry")
            shown = libraryEntry(text);
        else if (kind == u"tree row")
            shown = treeRow(text);
        else
            shown = fileChip(text);
        QCoreApplication::processEvents();
        // Drawn, so that a picture it named would be read now.
        window()->grab();

        // Only the first 200 characters go into the failure message, which keeps the one-megabyte
        // row readable.
        QVERIFY2(showsOrCuts(shown.text, shown.expected), qPrintable(shown.text.left(200)));
        QVERIFY2(showsOrCuts(shown.accessible, shown.expected),
                 qPrintable(shown.accessible.left(200)));
        QVERIFY(!m_fifo->opened());
        if (shown.label) {
            QCOMPARE(shown.label->textFormat(), Qt::PlainText);
            // The one-megabyte row may wrap to a tall label, so the height limit is waived for
            // texts over 1000 characters.
            QVERIFY(shown.label->sizeHint().height() < kFixtureSize || text.size() > 1000);
        }
        if (kind == u"message bar" && shown.text != text) {
            // Cut to a few lines; the whole text went to the console.
            const int line = shown.label->fontMetrics().lineSpacing();
            // At most kMaxLines lines plus one line of slack.
            QVERIFY(shown.label->heightForWidth(shown.label->width())
                    <= MessageBar::kMaxLines * line + line);
            QVERIFY(console.contains(text));
        }
        // Only kinds that set reacted get a click. The QPointer check fails if the target was
        // destroyed.
        if (shown.reacted) {
            QVERIFY(shown.clickTarget);
            QTest::mouseClick(shown.clickTarget, Qt::LeftButton, {}, shown.clickAt);
            QCoreApplication::processEvents();
            QVERIFY(shown.reacted());
        }
    }

    // Buttons and menu entries make no keyboard shortcut of an "&" in a name.
    void setLiteralText_ampersands_makeNoMnemonic_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addRow("one") << u"R&D model"_s;
        QTest::addRow("doubled") << u"A&&B"_s;
        QTest::addRow("trailing") << u"Q&"_s;
    }
    void setLiteralText_ampersands_makeNoMnemonic()
    {
        QFETCH(QString, text);
        QPushButton button;
        setLiteralText(&button, text);
        QVERIFY(QKeySequence::mnemonic(button.text()).isEmpty());
        // For "R&D model" the button text must be one that shows back as "R&D model", such as
        // "R&&D model"; a plain "R&D model" would show "RD model".
        QCOMPARE(shownMnemonicText(button.text()), text);
        QCOMPARE(accessibleName(&button), text);
    }
};

// Creates the application and runs every private slot. The moc include follows because the
// Q_OBJECT class lives in this file.
QTEST_MAIN(LiteralTextTest)
#include "literal_text_test.moc"
