// Every tab of the settings screen built under the root's theme, in both modes; with
// QUILLMERE_SNAPSHOT_DIR set, each is saved there as a PNG for a look by eye.

#include "main_startup.h"
#include "my_app.h"
#include "providers/custom_model_provider.h"
#include "screens/settings_screen.h"

#include "support/await.h"
#include "support/settings_fixture.h"

#include <QDir>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace quillmere;

// Each row of the data table supplies one ThemeMode under the column "mode", so the test body runs
// once in dark and once in light.
class SettingsSnapshotTest : public QObject
{
    Q_OBJECT
private slots:
    void eachTab_bothModes_builtInTheme_data()
    {
        QTest::addColumn<ThemeMode>("mode");
        QTest::addRow("dark") << ThemeMode::dark;
        QTest::addRow("light") << ThemeMode::light;
    }
    void eachTab_bothModes_builtInTheme()
    {
        QFETCH(ThemeMode, mode);
        // The database and key protection are reset before anything reads them. An in-memory
        // credential store is registered under "keychain", so the key saved below stays inside the
        // test.
        test::FakePlatform platform;
        AppDatabase::resetInstanceForTesting();
        resetKeyProtectionForTesting();
        platform::registry().add<platform::CredentialStore>(
            u"keychain"_s, std::make_shared<test::MemoryCredentialStore>());
        platform::registry().add<platform::PackageInfo>(u"package_info"_s,
                                                        std::make_shared<test::FakePackageInfo>());
        // The current content is overridden with the settings screen, so MyApp opens on settings,
        // and the theme notifier is built with the row's mode.
        state::Container container(withScreenRoutes({
            currentContentProvider.overrideWithValue(SettingsScreen::create()),
            themeProvider.overrideWith(
                [mode](state::Ref &) { return std::make_shared<ThemeModeNotifier>(mode); }),
        }));
        // The root sits in a zero-margin layout, so a grab of the window holds only the app, at
        // 1280 x 800.
        QWidget window;
        auto *layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        auto *root = new MyApp(container, &window);
        layout->addWidget(root);
        window.resize(1280, 800);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // The key is stored before the tabs are visited, so the API Keys tab and the dialog below
        // show the state for a brand that has a key.
        test::await(container.notifier(apiKeyProvider).setApiKey(u"sk-test"_s, u"anthropic"_s));

        const QString dir = qEnvironmentVariable("QUILLMERE_SNAPSHOT_DIR");
        for (const auto &entry : settingsSidebarEntries()) {
            auto *pane = root->home()->rightPane();
            pane->findChild<QPushButton *>(u"settingsTab_"_s + entry.label)->click();
            QLabel *header = nullptr;
            // QTRY_VERIFY retries the lambda until some sectionHeader label is visible. Only a
            // visible one counts, because more than one header can be among the pane's children.
            // Its text must then match the entry's label, which proves the click switched tabs.
            QTRY_VERIFY((header = [&]() -> QLabel * {
                for (auto *l : pane->findChildren<QLabel *>(u"sectionHeader"_s)) {
                    if (l->isVisible())
                        return l;
                }
                return nullptr;
            }()));
            QCOMPARE(header->text(), entry.label);
            QTest::qWait(30);
            if (!dir.isEmpty()) {
                // Spaces are removed and the label is lowercased. For example, "API Keys" becomes
                // "apikeys", and the mode name from themeModeName is appended after it.
                const QString name = u"h7-settings-%1-%2.png"_s.arg(
                    QString(entry.label).remove(u' ').toLower(), themeModeName(mode));
                QVERIFY(window.grab().save(QDir(dir).filePath(name)));
            }
        }
        // The key dialog of a brand with a key: hidden field filled, "Clear" shown.
        auto *pane = root->home()->rightPane();
        pane->findChild<QPushButton *>(u"settingsTab_API Keys"_s)->click();
        QPushButton *keyButton = nullptr;
        // Several widgets can carry this card name, and only one visible within the window
        // supplies the button. If none is visible, keyButton stays null and the QVERIFY below
        // fails.
        for (auto *card : pane->findChildren<QWidget *>(u"apiKeyCard_anthropic"_s)) {
            if (card->isVisibleTo(&window))
                keyButton = card->findChild<QPushButton *>(u"keyButton"_s);
        }
        QVERIFY(keyButton);
        keyButton->click();
        auto *dialog = ModalDialog::top(root);
        QVERIFY(dialog);
        QTest::qWait(30);
        if (!dir.isEmpty())
            QVERIFY(window.grab().save(
                QDir(dir).filePath(u"h7-settings-keydialog-%1.png"_s.arg(themeModeName(mode)))));
        // The dialog is closed without a result, and the database is reset so nothing it holds
        // carries past this test.
        dialog->done(std::nullopt);
        AppDatabase::resetInstanceForTesting();
    }
};

QTEST_MAIN(SettingsSnapshotTest)
#include "settings_snapshot_test.moc"
