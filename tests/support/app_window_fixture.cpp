/*
 * Sets up a full application window for UI tests, with fakes standing in for platform services.
 * The constructor registers an in-memory keychain and a fake Finder resolver in the platform
 * registry, then seeds the theme and accent preferences. start builds the main window around an
 * engine view and waits for the app root to appear. snapshot saves a window image. The destructor
 * tears down in reverse: window, then database singleton, then fakes.
 */
#include "support/app_window_fixture.h"

#include "engine_view.h"
#include "main.h"
#include "my_app.h"
#include "platform/credential_store.h"
#include "services/database.h"

#include "support/fake_credential_stores.h"
#include "support/fake_finder_resolver.h"

#include <QDir>
#include <QTest>

namespace quillmere::test {

AppWindowFixture::AppWindowFixture(const QString &themeMode, QRgb accent)
    : m_platform(std::make_unique<FakePlatform>())
    , m_fakes(std::make_unique<FakeWindowPlatform>())
{
    auto &r = platform::registry();
    r.add<platform::CredentialStore>(QStringLiteral("keychain"),
                                     std::make_shared<MemoryCredentialStore>());
    r.add<platform::FinderResolver>(QStringLiteral("finder_resolver"),
                                    std::make_shared<FakeFinderResolver>());
    m_platform->preferences().m_values[QStringLiteral("theme_mode")] = themeMode;
    // The accent is stored as a qint64 in preferences.
    m_platform->preferences().m_values[QStringLiteral("accent_color")] = qint64(accent);
}

AppWindowFixture::~AppWindowFixture()
{
    // The window goes first, before the database singleton and the platform fakes it was built on.
    m_window.reset();
    AppDatabase::resetInstanceForTesting();
    m_fakes.reset();
    m_platform.reset();
}

void AppWindowFixture::start(QSize size)
{
    // As the host does: the engine view is the main window's content and runs the entry point,
    // which puts the root into it.
    m_window = std::make_unique<QMainWindow>();
    // Setting the view as central widget hands its ownership to the window.
    auto *view = new EngineView(quillmere::main);
    m_window->setCentralWidget(view);
    m_window->resize(size);
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
    // The root exists only after the entry point has run, so this waits up to 10 seconds for it.
    QTRY_VERIFY_WITH_TIMEOUT(view->root(), 10000);
    // qobject_cast leaves m_root null if the root is not a MyApp.
    m_root = qobject_cast<MyApp *>(view->root());
}

void AppWindowFixture::snapshot(const QString &name) const
{
    // Without QUILLMERE_SNAPSHOT_DIR set, no image is saved.
    const QString dir = qEnvironmentVariable("QUILLMERE_SNAPSHOT_DIR");
    if (!dir.isEmpty())
        QVERIFY(m_window->grab().save(QDir(dir).filePath(name)));
}

} // namespace quillmere::test
