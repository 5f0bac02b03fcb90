// The API Keys tab and its key dialog, against the real key holder and database with an
// in-memory credential store.

#include "main_startup.h"
#include "providers/custom_model_provider.h"
#include "screens/settings_screen.h"

#include "support/await.h"
#include "support/console_capture.h"
#include "support/settings_fixture.h"
#include "support/widget_lookup.h"
#include "widgets/scope/current_theme.h"

#include <QAccessible>
#include <QLineEdit>
#include <QSqlQuery>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace quillmere;

namespace {

const QString kNotSaved = u"API key not saved; it works until the application closes"_s;

struct KeysFixture
{
    explicit KeysFixture(ThemeMode mode = ThemeMode::dark)
        : f(mode)
    {
        // The cards make the key holder; its load must be done before a key is set.
        f.selectTab(u"API Keys"_s);
        QTRY_COMPARE(console.matching(u"[ApiKeyNotifier] Loaded keys from"_s).size(), 1);
    }
    QWidget *card(const QString &provider) const
    {
        return f.find<QWidget>(u"apiKeyCard_"_s + provider);
    }
    QString status(const QString &provider) const
    {
        return card(provider)->findChild<QLabel *>(u"keyStatus"_s)->text();
    }
    QPushButton *keyButton(const QString &provider) const
    {
        return card(provider)->findChild<QPushButton *>(u"keyButton"_s);
    }
    ModalDialog *top() const { return ModalDialog::top(f.window.get()); }
    /// Opens the key dialog of `provider` and returns its field.
    QLineEdit *open(const QString &provider)
    {
        keyButton(provider)->click();
        auto *dialog = top();
        if (!dialog || dialog->content()->objectName() != "apiKeyDialog"_L1)
            return nullptr;
        return dialog->content()->findChild<QLineEdit *>(u"apiKeyField"_s);
    }
    /// Types `text` into `provider`'s key dialog and saves; true once the dialog has closed and
    /// the message shows.
    bool saveInDialog(const QString &provider, const QString &text)
    {
        QLineEdit *field = open(provider);
        if (!field)
            return false;
        QTest::keyClicks(field, text);
        test::button(top(), u"Save"_s)->click();
        return QTest::qWaitFor([this] { return !top() && !message().isEmpty(); });
    }
    /// Clears `provider`'s key in its dialog, by saving an empty entry or through "Clear" and its
    /// confirmation; true once the dialogs have closed.
    bool clearInDialog(const QString &provider, bool emptyEntry)
    {
        QLineEdit *field = open(provider);
        if (!field)
            return false;
        if (emptyEntry) {
            field->clear();
            test::button(top(), u"Save"_s)->click();
        } else {
            test::button(top(), u"Clear"_s)->click();
            test::button(top(), u"Clear"_s)->click();
        }
        return QTest::qWaitFor([this] { return !top(); });
    }
    /// No credential store to seal keys with.
    static void makeCredentialStoreUnreachable()
    {
        platform::registry().add<platform::CredentialStore>(
            u"keychain"_s, std::make_shared<test::UnreachableCredentialStore>());
        resetKeyProtectionForTesting();
    }
    void setKey(const QString &key, const QString &provider)
    {
        test::await(f.c().notifier(apiKeyProvider).setApiKey(key, provider));
    }
    std::optional<QString> memoryKey(const QString &provider)
    {
        return f.c().read(apiKeyProvider).value(provider);
    }
    /// The api_key column of `provider`'s row, as stored.
    std::optional<QString> storedValue(const QString &provider)
    {
        const QVariant v = test::await(AppDatabase::instance()->run([provider](QSqlDatabase &c) {
            QSqlQuery q(c);
            q.prepare(u"SELECT api_key FROM api_keys WHERE provider = ?"_s);
            q.addBindValue(provider);
            return q.exec() && q.next() ? q.value(0) : QVariant();
        }));
        return v.isValid() ? std::optional<QString>(v.toString()) : std::nullopt;
    }
    QString message() const
    {
        auto *bar = MessageBar::current(f.window.get());
        return bar ? bar->text() : QString();
    }

    test::ConsoleCapture console;
    test::SettingsFixture f;
};
} // namespace

class SettingsApiKeysTest : public QObject
{
    Q_OBJECT
private slots:
    void tab_firstShowing_infoCardAndFourCardsInBrandOrder()
    {
        KeysFixture k;
        QCOMPARE(k.f.find<QLabel>(u"apiKeyInfoText"_s)->text(),
                 u"API keys are used for the AI Analysis and Question Enhancing features. Please "
                 "note you are billed through the llm providers and charged for the usage with "
                 "them not by Quillmere. Your keys are stored locally and securely on your device. "
                 "Never share your API keys with others."_s);
        QStringList order;
        for (auto *w : k.f.screen()->findChildren<QWidget *>()) {
            if (w->objectName().startsWith("apiKeyCard_"_L1) && w->isVisibleTo(k.f.window.get()))
                order.append(w->findChild<QLabel *>(u"keyTitle"_s)->text());
        }
        QCOMPARE(order, QStringList({u"Google API Key"_s, u"Anthropic API Key"_s,
                                     u"OpenAI API Key"_s, u"xAI API Key"_s}));
        QCOMPARE(k.status(u"gemini"_s), u"No API key set"_s);
        QCOMPARE(k.keyButton(u"gemini"_s)->text(), u"Set Key"_s);
        QStringList steps;
        for (auto *l : k.card(u"anthropic"_s)->findChildren<QLabel *>(u"keyStep"_s))
            steps.append(l->text());
        QCOMPARE(steps.size(), 5);
        QCOMPARE(steps[2], u"3. Navigate to \"API Keys\" section"_s);
        QVERIFY(steps[0].startsWith(u"1. Visit the Anthropic Console ("_s));
    }

    void infoCard_themeMode_primaryBorderContrastHeading_data()
    {
        QTest::addColumn<ThemeMode>("mode");
        QTest::addColumn<QColor>("heading");
        QTest::addRow("dark") << ThemeMode::dark << QColor(Qt::white);
        QTest::addRow("light") << ThemeMode::light << QColor(Qt::black);
    }
    void infoCard_themeMode_primaryBorderContrastHeading()
    {
        QFETCH(ThemeMode, mode);
        QFETCH(QColor, heading);
        KeysFixture k(mode);
        QWidget *card = k.f.find<QWidget>(u"apiKeyInfoCard"_s);
        QVERIFY(card);
        QLabel *title = nullptr;
        for (auto *l : card->findChildren<QLabel *>()) {
            if (l->text() == "About API Keys"_L1)
                title = l;
        }
        QVERIFY(title);
        QCOMPARE(title->palette().color(title->foregroundRole()), heading);
        // The border is the primary colour itself, not a tint of it.
        const QImage image = card->grab().toImage();
        const QColor top = image.pixelColor(image.width() / 2, 0);
        const QColor primary = currentTheme(card)->colorScheme.primary;
        QVERIFY2(top.alpha() == 255 && std::abs(top.red() - primary.red()) <= 2
                     && std::abs(top.green() - primary.green()) <= 2
                     && std::abs(top.blue() - primary.blue()) <= 2,
                 qPrintable(top.name(QColor::HexArgb) + u" vs "_s + primary.name()));
    }

    void keyCardAndDialog_eachBrand_guideAndDialogTexts_data()
    {
        QTest::addColumn<QString>("provider");
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("visit");
        QTest::addColumn<QStringList>("steps");
        QTest::addRow("Google") << u"gemini"_s << u"Google"_s << u"Visit Google AI Studio"_s
                                << QStringList{u"2. Sign in with your Google account"_s,
                                               u"3. Navigate to \"Get API Key\" at top of screen"_s,
                                               u"4. Create a new API key or use an existing one"_s,
                                               u"5. Copy and paste your API key here"_s};
        QTest::addRow("Anthropic")
            << u"anthropic"_s << u"Anthropic"_s << u"Visit the Anthropic Console"_s
            << QStringList{u"2. Sign in or create an account"_s,
                           u"3. Navigate to \"API Keys\" section"_s, u"4. Create a new API key"_s,
                           u"5. Copy and paste your API key here"_s};
        QTest::addRow("OpenAI") << u"openai"_s << u"OpenAI"_s << u"Visit the OpenAI Platform"_s
                                << QStringList{u"2. Sign in or create an account"_s,
                                               u"3. Go to \"API Keys\" in your profile settings"_s,
                                               u"4. Create a new secret key"_s,
                                               u"5. Copy and paste your API key here"_s};
        QTest::addRow("xAI") << u"xai"_s << u"xAI"_s << u"Visit the xAI Developer Portal"_s
                             << QStringList{u"2. Sign in or create an account"_s,
                                            u"3. Navigate to \"API Keys\" section"_s,
                                            u"4. Generate a new API key"_s,
                                            u"5. Copy and paste your API key here"_s};
    }
    void keyCardAndDialog_eachBrand_guideAndDialogTexts()
    {
        QFETCH(QString, provider);
        QFETCH(QString, label);
        QFETCH(QString, visit);
        QFETCH(QStringList, steps);
        KeysFixture k;
        auto *guide = k.card(provider)->findChild<QWidget *>(u"keyGuide"_s);
        QStringList lines;
        for (auto *l : guide->findChildren<QLabel *>())
            lines.append(l->text());
        QCOMPARE(lines.size(), 6);
        QCOMPARE(lines[0], u"How to get a "_s + label + u" API key:"_s);
        // Step 1 ends with the provider's address, without scheme, in parentheses.
        QVERIFY2(lines[1].startsWith(u"1. "_s + visit + u" ("_s) && lines[1].endsWith(u')')
                     && !lines[1].contains(u"://"_s),
                 qPrintable(lines[1]));
        QCOMPARE(lines.mid(2), steps);

        QVERIFY(k.open(provider));
        auto *dialog = k.top()->content();
        QCOMPARE(dialog->findChild<QLabel *>(u"dialogTitle"_s)->text(), label + u" API Key"_s);
        bool prompt = false;
        for (auto *l : dialog->findChildren<QLabel *>())
            prompt = prompt || l->text() == u"Enter your API key for "_s + label + u':';
        QVERIFY(prompt);
        QCOMPARE(dialog->findChild<QLineEdit *>(u"apiKeyField"_s)->placeholderText(),
                 u"Enter API key"_s);
    }

    void save_enteredKey_trimmedSealedAndReported_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("stored");
        QTest::addRow("plain") << u"sk-plain-1"_s << u"sk-plain-1"_s;
        QTest::addRow("spaces around, space inside kept") << u"  sk-a b\t "_s << u"sk-a b"_s;
    }
    void save_enteredKey_trimmedSealedAndReported()
    {
        QFETCH(QString, typed);
        QFETCH(QString, stored);
        KeysFixture k;
        QLineEdit *field = k.open(u"gemini"_s);
        QVERIFY(field);
        QCOMPARE(field->echoMode(), QLineEdit::Password);
        QCOMPARE(field->accessibleName(), u"Enter API key"_s);
        QTRY_COMPARE(field->window()->focusWidget(), field); // typed into at once
        QVERIFY(field->text().isEmpty());
        QVERIFY(!test::button(k.top(), u"Clear"_s)->isVisible());
        QTest::keyClicks(field, typed);
        test::button(k.top(), u"Save"_s)->click();
        QTRY_VERIFY(!k.top());
        QCOMPARE(k.memoryKey(u"gemini"_s), std::optional<QString>(stored));
        QTRY_COMPARE(k.message(), u"Google API key saved"_s);
        auto *bar = MessageBar::current(k.f.window.get());
        QCOMPARE(bar->options().durationMs, 2000);
        QCOMPARE(bar->backgroundColor(), currentTheme(k.f.screen())->success);
        QCOMPARE(k.status(u"gemini"_s), u"API key is set"_s);
        QCOMPARE(k.keyButton(u"gemini"_s)->text(), u"Update"_s);
        // The database holds the key sealed, never as typed, and gives it back.
        const auto value = k.storedValue(u"gemini"_s);
        QVERIFY(value && !value->isEmpty());
        QVERIFY(!value->contains(stored));
        QCOMPARE(test::await(AppDatabase::instance()->getApiKey(u"gemini"_s)),
                 std::optional<QString>(stored));
        QVERIFY(k.console.matching(stored).isEmpty());
    }

    // No credential store to seal with (nothing stored), or a database that refuses the row
    // (the preference copy alone, unread at the next start): the message says the key is kept
    // for this session instead of reporting a save.
    void save_keyNotInDatabase_errorMessageNotSaved_data()
    {
        QTest::addColumn<bool>("databaseRefuses");
        QTest::addColumn<QString>("console");
        QTest::addRow("stored nowhere") << false << u"Failed to save anthropic API key anywhere"_s;
        QTest::addRow("preferences only")
            << true << u"Saved anthropic API key to preferences only"_s;
    }
    void save_keyNotInDatabase_errorMessageNotSaved()
    {
        QFETCH(bool, databaseRefuses);
        QFETCH(QString, console);
        KeysFixture k;
        if (databaseRefuses) {
            QVERIFY(test::await(AppDatabase::instance()->run([](QSqlDatabase &c) {
                        return QSqlQuery(c).exec(
                            u"CREATE TEMP TRIGGER refuse_keys BEFORE INSERT ON "
                            "api_keys BEGIN SELECT RAISE(ABORT, 'database is "
                            "locked'); END"_s);
                    })).toBool());
        } else {
            KeysFixture::makeCredentialStoreUnreachable();
        }
        QVERIFY(k.saveInDialog(u"anthropic"_s, u"sk-ant-kept"_s));
        QCOMPARE(
            k.message(),
            u"Anthropic API key could not be saved; it is kept until the application closes"_s);
        auto *bar = MessageBar::current(k.f.window.get());
        QCOMPARE(bar->backgroundColor(), currentTheme(k.f.screen())->colorScheme.error);
        QCOMPARE(k.memoryKey(u"anthropic"_s), std::optional<QString>(u"sk-ant-kept"_s));
        QCOMPARE(k.status(u"anthropic"_s), kNotSaved);
        QCOMPARE(k.storedValue(u"anthropic"_s), std::nullopt);
        QCOMPARE(k.f.platform->preferences().getString(u"anthropic"_s).has_value(),
                 databaseRefuses);
        QCOMPARE(k.console.matching(console).size(), 1);
        QVERIFY(k.console.matching(u"sk-ant-kept"_s).isEmpty());
    }

    // Opening API Keys again loads the keys afresh; the database has no row for a key it never
    // took, and the load must not wipe the key kept in memory. The card never calls it set.
    void reopen_keyStoredNowhere_keptButNotShownSet()
    {
        KeysFixture k;
        KeysFixture::makeCredentialStoreUnreachable();
        QVERIFY(k.saveInDialog(u"xai"_s, u"xai-kept"_s));

        k.f.selectTab(u"Appearance"_s);
        k.f.selectTab(u"API Keys"_s);
        QTRY_COMPARE(k.console.matching(u"[ApiKeyNotifier] Loaded keys from"_s).size(), 2);
        QCOMPARE(k.memoryKey(u"xai"_s), std::optional<QString>(u"xai-kept"_s));
        QCOMPARE(k.status(u"xai"_s), kNotSaved);
        QCOMPARE(k.keyButton(u"xai"_s)->text(), u"Update"_s);

        // Once a save reaches the database, the key is set.
        platform::registry().add<platform::CredentialStore>(
            u"keychain"_s, std::make_shared<test::MemoryCredentialStore>());
        resetKeyProtectionForTesting();
        QVERIFY(k.saveInDialog(u"xai"_s, u"-2"_s));
        QTRY_COMPARE(k.message(), u"xAI API key saved"_s);
        QCOMPARE(k.status(u"xai"_s), u"API key is set"_s);
    }

    // A locked keyring is asked once at start however many keys are sealed, once more when the
    // user opens API Keys, and opens every key once it has been unlocked; its secret stays.
    void lockedStore_startAndOpeningKeys_askedOnceEach_data()
    {
        QTest::addColumn<int>("sealedKeys");
        QTest::addRow("one sealed key") << 1;
        QTest::addRow("four sealed keys") << 4;
    }
    void lockedStore_startAndOpeningKeys_askedOnceEach()
    {
        QFETCH(int, sealedKeys);
        test::ConsoleCapture console;
        test::SettingsFixture f;
        auto store = std::make_shared<test::LockableCredentialStore>();
        platform::registry().add<platform::CredentialStore>(u"keychain"_s, store);
        const QStringList names{u"gemini"_s, u"openai"_s, u"anthropic"_s, u"xai"_s};
        for (int i = 0; i < sealedKeys; ++i)
            test::await(AppDatabase::instance()->setApiKey(names[i], u"key-"_s + names[i]));
        const auto secrets = store->secrets;

        // The next start, with the keyring locked and its prompt dismissed.
        resetKeyProtectionForTesting();
        store->locked = true;
        store->reportsLock = true;
        store->reads = 0;
        const StartupValues values = test::await(readStartupValues());
        QCOMPARE(store->reads, 1);
        for (const QString &name : names)
            QCOMPARE(values.keys.value(name), std::nullopt);
        f.c().read(apiKeyProvider); // the holder is made with the window and loads again
        QTRY_COMPARE(console.matching(u"[ApiKeyNotifier] Loaded keys from"_s).size(), 1);
        QCOMPARE(store->reads, 1);

        f.selectTab(u"API Keys"_s);
        QTRY_COMPARE(console.matching(u"[ApiKeyNotifier] Loaded keys from"_s).size(), 2);
        QCOMPARE(store->reads, 2);

        // Unlocked: opening the keys again reads them all with the secret there was.
        store->locked = false;
        f.selectTab(u"Appearance"_s);
        f.selectTab(u"API Keys"_s);
        QTRY_COMPARE(console.matching(u"[ApiKeyNotifier] Loaded keys from"_s).size(), 3);
        QCOMPARE(store->reads, 3);
        for (int i = 0; i < sealedKeys; ++i)
            QTRY_COMPARE(f.c().read(apiKeyProvider).value(names[i]),
                         std::optional<QString>(u"key-"_s + names[i]));
        QCOMPARE(store->secrets, secrets);
        QCOMPARE(store->writes, 1);
    }

    void save_emptyOrBlank_deletesWithoutAsking_data()
    {
        QTest::addColumn<QString>("entry");
        QTest::addRow("empty") << QString();
        QTest::addRow("white space only") << u"   "_s;
    }
    void save_emptyOrBlank_deletesWithoutAsking()
    {
        QFETCH(QString, entry);
        KeysFixture k;
        k.setKey(u"sk-old"_s, u"openai"_s);
        QLineEdit *field = k.open(u"openai"_s);
        QCOMPARE(field->text(), u"sk-old"_s);
        field->setText(entry);
        test::button(k.top(), u"Save"_s)->click();
        QTRY_VERIFY(!k.top());
        QCOMPARE(k.memoryKey(u"openai"_s), std::nullopt);
        QTRY_COMPARE(k.message(), u"OpenAI API key cleared"_s);
        auto *bar = MessageBar::current(k.f.window.get());
        QCOMPARE(bar->options().durationMs, 2000);
        QVERIFY(!bar->options().backgroundColor.isValid());
        QCOMPARE(k.status(u"openai"_s), u"No API key set"_s);
        QCOMPARE(k.keyButton(u"openai"_s)->text(), u"Set Key"_s);
        QCOMPARE(k.storedValue(u"openai"_s), std::nullopt);
    }

    void open_withKey_filledHiddenWithClear_saveUnchangedStoresAgain()
    {
        KeysFixture k;
        k.setKey(u"sk-same"_s, u"xai"_s);
        QLineEdit *field = k.open(u"xai"_s);
        QCOMPARE(field->text(), u"sk-same"_s);
        QCOMPARE(field->displayText(), QString(7, QChar(0x2022)));
        QVERIFY(!field->displayText().contains(u"sk"_s));
        QVERIFY(test::button(k.top(), u"Clear"_s)->isVisible());
        k.console.clear();
        test::button(k.top(), u"Save"_s)->click();
        QTRY_COMPARE(k.message(), u"xAI API key saved"_s);
        QVERIFY(k.console.contains(u"[ApiKeyNotifier] Setting new xai API key"_s));
        QCOMPARE(k.memoryKey(u"xai"_s), std::optional<QString>(u"sk-same"_s));
    }

    void rebuild_emptiedField_storedKeyBack()
    {
        KeysFixture k;
        k.setKey(u"sk-back"_s, u"anthropic"_s);
        QLineEdit *field = k.open(u"anthropic"_s);
        field->clear();
        k.f.window->resize(1000, 700);
        QTRY_COMPARE(field->text(), u"sk-back"_s);
        // A field with text of the user's keeps it.
        field->setText(u"sk-new"_s);
        k.f.window->resize(1050, 720);
        QCoreApplication::processEvents();
        QCOMPARE(field->text(), u"sk-new"_s);
    }

    void clear_thenCancel_keyAndDialogKept()
    {
        KeysFixture k;
        k.setKey(u"sk-keep"_s, u"gemini"_s);
        k.open(u"gemini"_s);
        auto *keyDialog = k.top();
        test::button(keyDialog, u"Clear"_s)->click();
        QTRY_VERIFY(k.top() != keyDialog);
        auto *confirm = k.top();
        QCOMPARE(confirm->content()->findChild<QLabel *>(u"dialogTitle"_s)->text(),
                 u"Clear API Key?"_s);
        bool found = false;
        for (auto *l : confirm->content()->findChildren<QLabel *>())
            found = found
                    || l->text()
                           == u"Are you sure you want to clear your Google API key? You won't be "
                              "able to use Google services until you set a new key."_s;
        QVERIFY(found);
        test::button(confirm, u"Cancel"_s)->click();
        QTRY_COMPARE(k.top(), keyDialog);
        QCOMPARE(k.memoryKey(u"gemini"_s), std::optional<QString>(u"sk-keep"_s));
        QVERIFY(k.message().isEmpty());
    }

    void clear_thenClear_bothClosedKeyGoneOneMessage()
    {
        KeysFixture k;
        k.setKey(u"sk-gone"_s, u"gemini"_s);
        k.open(u"gemini"_s);
        test::button(k.top(), u"Clear"_s)->click();
        auto *confirm = k.top();
        QVERIFY(confirm->content()->objectName() == "clearKeyConfirmation"_L1);
        int messages = 0;
        test::button(confirm, u"Clear"_s)->click();
        QTRY_VERIFY(!k.top());
        QTRY_COMPARE(k.message(), u"Google API key cleared"_s);
        auto *bar = MessageBar::current(k.f.window.get());
        QObject::connect(bar, &MessageBar::closed, [&] { ++messages; });
        bar->dismiss();
        QCoreApplication::processEvents();
        QCOMPARE(messages, 1);
        QVERIFY(!MessageBar::current(k.f.window.get()));
        QCOMPARE(k.memoryKey(u"gemini"_s), std::nullopt);
        QCOMPARE(k.storedValue(u"gemini"_s), std::nullopt);
        QCOMPARE(k.status(u"gemini"_s), u"No API key set"_s);
    }

    // A database that refuses to delete the row keeps the key for the next start: the message
    // says so instead of reporting it cleared.
    void clear_databaseRefuses_errorMessageNotCleared_data()
    {
        QTest::addColumn<bool>("emptyEntry");
        QTest::addRow("empty entry saved") << true;
        QTest::addRow("Clear confirmed") << false;
    }
    void clear_databaseRefuses_errorMessageNotCleared()
    {
        QFETCH(bool, emptyEntry);
        KeysFixture k;
        k.setKey(u"sk-stays"_s, u"anthropic"_s);
        QVERIFY(k.storedValue(u"anthropic"_s));
        QVERIFY(test::await(AppDatabase::instance()->run([](QSqlDatabase &c) {
                    return QSqlQuery(c).exec(
                        u"CREATE TEMP TRIGGER refuse_key_delete BEFORE DELETE ON api_keys "
                        "BEGIN SELECT RAISE(ABORT, 'database is locked'); END"_s);
                })).toBool());
        QVERIFY(k.clearInDialog(u"anthropic"_s, emptyEntry));
        QTRY_COMPARE(k.message(), u"Anthropic API key could not be cleared from storage; it "
                                  "comes back when the application starts again"_s);
        auto *bar = MessageBar::current(k.f.window.get());
        QCOMPARE(bar->backgroundColor(), currentTheme(k.f.screen())->colorScheme.error);
        QCOMPARE(k.memoryKey(u"anthropic"_s), std::nullopt);
        QVERIFY(k.storedValue(u"anthropic"_s));
        QVERIFY(k.console.matching(u"sk-stays"_s).isEmpty());
        QVERIFY(test::await(AppDatabase::instance()->run([](QSqlDatabase &c) {
                    return QSqlQuery(c).exec(u"DROP TRIGGER refuse_key_delete"_s);
                })).toBool());
    }

    // A preference folder that cannot be written while the database deletes the row: the next
    // start reads the database, so the key is cleared, and the message says so.
    void clear_preferencesUnwritable_databaseCleared_saysCleared_data()
    {
        QTest::addColumn<bool>("emptyEntry");
        QTest::addRow("empty entry saved") << true;
        QTest::addRow("Clear confirmed") << false;
    }
    void clear_preferencesUnwritable_databaseCleared_saysCleared()
    {
        QFETCH(bool, emptyEntry);
        KeysFixture k;
        k.setKey(u"sk-gone"_s, u"openai"_s);
        QVERIFY(k.storedValue(u"openai"_s));
        k.f.platform->preferences().failWrites = true;
        QVERIFY(k.clearInDialog(u"openai"_s, emptyEntry));
        QTRY_COMPARE(k.message(), u"OpenAI API key cleared"_s);
        QCOMPARE(k.storedValue(u"openai"_s), std::nullopt);
        QCOMPARE(k.status(u"openai"_s), u"No API key set"_s);
        k.f.platform->preferences().failWrites = false;
    }

    void closeWithoutSaving_nothingStored_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addRow("cancel") << u"Cancel"_s;
        QTest::addRow("close cross") << u"cross"_s;
        QTest::addRow("click beside") << u"barrier"_s;
    }
    void closeWithoutSaving_nothingStored()
    {
        QFETCH(QString, how);
        KeysFixture k;
        QLineEdit *field = k.open(u"gemini"_s);
        field->setText(u"sk-dropped"_s);
        auto *dialog = k.top();
        if (how == "barrier"_L1)
            QTest::mouseClick(dialog, Qt::LeftButton, {}, QPoint(3, 3));
        else if (how == "cross"_L1)
            dialog->content()->findChild<QAbstractButton *>(u"keyDialogClose"_s)->click();
        else
            test::button(dialog, how)->click();
        QTRY_VERIFY(!k.top());
        QCOMPARE(k.memoryKey(u"gemini"_s), std::nullopt);
        QVERIFY(k.message().isEmpty());
        // The next opening has a fresh, empty field.
        QVERIFY(k.open(u"gemini"_s)->text().isEmpty());
    }

    void save_oneBrand_otherCardsUnchanged()
    {
        KeysFixture k;
        k.open(u"openai"_s)->setText(u"sk-only-openai"_s);
        test::button(k.top(), u"Save"_s)->click();
        QTRY_COMPARE(k.status(u"openai"_s), u"API key is set"_s);
        for (const QString &other : {u"gemini"_s, u"anthropic"_s, u"xai"_s}) {
            QCOMPARE(k.status(other), u"No API key set"_s);
            QCOMPARE(k.memoryKey(other), std::nullopt);
        }
    }

    void keyCard_accessibleOrder_titleStatusButton()
    {
        KeysFixture k;
        QWidget *card = k.card(u"gemini"_s);
        QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(card);
        QVERIFY(iface);
        QStringList names;
        for (int i = 0; i < iface->childCount(); ++i) {
            const QString name = iface->child(i)->text(QAccessible::Name);
            if (!name.isEmpty())
                names.append(name);
        }
        const qsizetype title = names.indexOf(u"Google API Key"_s);
        const qsizetype status = names.indexOf(u"No API key set"_s);
        const qsizetype button = names.indexOf(u"Set Key for Google"_s);
        QVERIFY2(title >= 0 && title < status && status < button, qPrintable(names.join(u'|')));
    }
};

QTEST_MAIN(SettingsApiKeysTest)
#include "settings_api_keys_test.moc"
