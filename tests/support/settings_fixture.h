#pragma once
// A window showing the settings screen in a shell, over a fresh platform, database and keyring.

#include "main_startup.h"
#include "platform/browser_launcher.h"
#include "platform/credential_store.h"
#include "platform/package_info.h"
#include "platform/registry.h"
#include "providers/theme_provider.h"
#include "screens/settings_screen.h"
#include "services/database.h"
#include "services/key_protection.h"
#include "widgets/kit/message_bar.h"
#include "widgets/kit/modal_dialog.h"
#include "widgets/scope/current_theme.h"
#include "widgets/scope/provider_scope.h"
#include "widgets/shell/app_shell.h"

#include "support/fake_credential_stores.h"
#include "support/fake_platform.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

#include <memory>
#include <stdexcept>

namespace quillmere::test {

/// Opens what it is told it can, unless its browser fails to start; remembers every address it
/// opened.
class FakeBrowserLauncher final : public platform::BrowserLauncher
{
public:
    QCoro::Task<bool> canLaunch(QUrl url) override
    {
        asked.append(url);
        if (failure)
            throw std::runtime_error("launcher broke");
        co_return canOpen;
    }
    QCoro::Task<bool> launch(QUrl url) override
    {
        if (!starts)
            co_return false;
        opened.append(url);
        co_return true;
    }
    bool canOpen = true;
    bool starts = true; // false: the browser fails to start
    bool failure = false;
    QList<QUrl> asked;
    QList<QUrl> opened;
};

class FakePackageInfo final : public platform::PackageInfo
{
public:
    QString version() const override { return QStringLiteral("2.1.0"); }
    QString buildNumber() const override { return QStringLiteral("7"); }
};

/// The settings screen in a shell inside a scoped window. The theme starts as `mode`.
struct SettingsFixture
{
    explicit SettingsFixture(ThemeMode mode = ThemeMode::dark,
                             QColor accent = QColor::fromRgba(kDefaultAccentColor))
        : platform(std::make_unique<FakePlatform>())
    {
        AppDatabase::resetInstanceForTesting();
        resetKeyProtectionForTesting();
        platform::registry().add<platform::CredentialStore>(
            QStringLiteral("keychain"), std::make_shared<MemoryCredentialStore>());
        platform::registry().add<platform::BrowserLauncher>(QStringLiteral("browser_launcher"),
                                                            browser);
        container = std::make_unique<state::Container>(withScreenRoutes({
            currentContentProvider.overrideWithValue(SettingsScreen::create()),
            themeProvider.overrideWith(
                [mode](state::Ref &) { return std::make_shared<ThemeModeNotifier>(mode); }),
            accentColorProvider.overrideWith(
                [accent](state::Ref &) { return std::make_shared<AccentColorNotifier>(accent); }),
        }));
        // As the root does: the theme's style sheet app-wide.
        const auto theme = std::make_shared<const AppTheme>(
            buildTheme(accent, mode == ThemeMode::light ? Brightness::light : Brightness::dark));
        container->set(currentThemeProvider, std::shared_ptr<const AppTheme>(theme));
        qApp->setStyleSheet(theme->styleSheet());
        window = std::make_unique<QWidget>();
        setProviderScope(window.get(), container.get());
        auto *layout = new QVBoxLayout(window.get());
        layout->setContentsMargins(0, 0, 0, 0);
        shell = new AppShell(
            *container, [](QWidget *parent) { return new QWidget(parent); }, window.get());
        layout->addWidget(shell);
        window->resize(1100, 760);
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    }
    ~SettingsFixture()
    {
        window.reset();
        container.reset();
        qApp->setStyleSheet(QString());
        AppDatabase::resetInstanceForTesting();
        platform.reset();
    }

    state::Container &c() { return *container; }
    /// The screen the pane shows now.
    QWidget *screen() const { return shell->rightPane(); }
    /// The named widget of the screen that is shown (replaced content goes later).
    template<class T = QWidget>
    T *find(const QString &name) const
    {
        if (!screen())
            return nullptr;
        for (T *w : screen()->findChildren<T *>(name)) {
            if (w->isVisibleTo(window.get()))
                return w;
        }
        return nullptr;
    }
    void selectTab(const QString &label)
    {
        auto *item = find<QPushButton>(QStringLiteral("settingsTab_") + label);
        QVERIFY(item);
        item->click();
    }
    /// The text of the message bar shown now, if any.
    QString messageText() const
    {
        auto *bar = MessageBar::current(window.get());
        return bar ? bar->text() : QString();
    }

    std::unique_ptr<FakePlatform> platform;
    std::shared_ptr<FakeBrowserLauncher> browser = std::make_shared<FakeBrowserLauncher>();
    std::unique_ptr<state::Container> container;
    std::unique_ptr<QWidget> window;
    AppShell *shell = nullptr;
};

} // namespace quillmere::test
