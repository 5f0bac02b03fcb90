/*
 * Reads and writes the theme mode and accent colour in the preference store found through the
 * platform registry, and ties them to two persisted state holders. Each holder starts from a given
 * value or the default. create starts a detached load only when no value is given, and the load's
 * result then becomes the state. The setters publish first and store afterwards. Both providers
 * build holders without an initial value, so each one loads from the store.
 */
#include "providers/theme_provider.h"

#include "platform/preferences.h"
#include "platform/registry.h"
#include "utils/task_errors.h"

#include <stdexcept>

namespace quillmere {

namespace {
const QString kThemeModeKey = QStringLiteral("theme_mode");
const QString kAccentColorKey = QStringLiteral("accent_color");

// The store is looked up again on each call. Inside the coroutines below, the throw becomes the
// task's error and is raised where the task is awaited.
std::shared_ptr<platform::PreferenceStore> preferences()
{
    auto store = platform::get<platform::PreferenceStore>();
    if (!store)
        throw std::runtime_error("no preference store is available");
    return store;
}

QString storedForm(ThemeMode mode)
{
    // For example, dark is stored as "ThemeMode.dark".
    return QStringLiteral("ThemeMode.") + themeModeName(mode);
}
} // namespace

QString themeModeName(ThemeMode mode)
{
    // There is no default case: dark breaks out to the final return, so any value outside the
    // three cases also yields "dark".
    switch (mode) {
    case ThemeMode::system:
        return QStringLiteral("system");
    case ThemeMode::light:
        return QStringLiteral("light");
    case ThemeMode::dark:
        break;
    }
    return QStringLiteral("dark");
}

QCoro::Task<ThemeMode> ThemePreferences::loadThemeMode()
{
    const std::optional<QString> stored = preferences()->getString(kThemeModeKey);
    if (!stored)
        co_return kDefaultThemeMode;
    // Each mode's stored form is compared in turn. A string matching none of them, such as a bare
    // "dark", falls through to the default, just as a missing key does.
    for (ThemeMode mode : {ThemeMode::system, ThemeMode::light, ThemeMode::dark})
        if (*stored == storedForm(mode))
            co_return mode;
    co_return kDefaultThemeMode;
}

QCoro::Task<void> ThemePreferences::saveThemeMode(ThemeMode mode)
{
    preferences()->setString(kThemeModeKey, storedForm(mode));
    co_return;
}

QCoro::Task<QColor> ThemePreferences::loadAccentColor()
{
    const std::optional<qint64> stored = preferences()->getInt(kAccentColorKey);
    if (!stored)
        co_return QColor::fromRgba(kDefaultAccentColor);
    // Only the low 32 bits are kept, after an unsigned cast. For example, a stored -1 becomes
    // 0xFFFFFFFF, which is opaque white.
    co_return QColor::fromRgba(static_cast<QRgb>(static_cast<quint64>(*stored) & 0xFFFFFFFFu));
}

QCoro::Task<void> ThemePreferences::saveAccentColor(QColor color)
{
    // rgba() is an unsigned 32-bit value, so the stored integer is never negative. For example,
    // the default 0xFF60A5FA is stored as 4284524026.
    preferences()->setInt(kAccentColorKey, static_cast<qint64>(color.rgba()));
    co_return;
}

// ---------------------------------------------------------------------------------------------

ThemeModeNotifier::ThemeModeNotifier(std::optional<ThemeMode> initialTheme)
    : PersistedNotifier<ThemeMode>(initialTheme.value_or(kDefaultThemeMode))
{}

std::shared_ptr<ThemeModeNotifier> ThemeModeNotifier::create(std::optional<ThemeMode> initialTheme)
{
    // The shared_ptr must own the holder before the load starts, because loadInto calls
    // shared_from_this to stay alive across its await.
    auto notifier = std::make_shared<ThemeModeNotifier>(initialTheme);
    // Given an initial theme, nothing is loaded, and the value stays until setTheme changes it.
    if (!initialTheme) {
        // A failed load keeps the default; the console says why.
        startDetached(notifier->_loadTheme(), errorLead(QStringLiteral("ThemeModeNotifier"),
                                                        QStringLiteral("loading the theme mode")));
    }
    return notifier;
}

QCoro::Task<void> ThemeModeNotifier::_loadTheme()
{
    // The static loader is the load function. Its errors reach the detached task and are reported
    // with the lead set in create.
    return loadInto(&ThemePreferences::loadThemeMode);
}

QCoro::Task<void> ThemeModeNotifier::setTheme(ThemeMode mode)
{
    // The state changes before the write, so listeners see the new mode even when the store then
    // throws.
    return publishThenStore(mode, &ThemePreferences::saveThemeMode);
}

AccentColorNotifier::AccentColorNotifier(std::optional<QColor> initialColor)
    : PersistedNotifier<QColor>(initialColor.value_or(QColor::fromRgba(kDefaultAccentColor)))
{}

std::shared_ptr<AccentColorNotifier> AccentColorNotifier::create(std::optional<QColor> initialColor)
{
    auto notifier = std::make_shared<AccentColorNotifier>(initialColor);
    // As with the theme: a load starts only when no colour is given, and a failed load keeps the
    // default.
    if (!initialColor) {
        startDetached(notifier->_loadAccentColor(),
                      errorLead(QStringLiteral("AccentColorNotifier"),
                                QStringLiteral("loading the accent colour")));
    }
    return notifier;
}

QCoro::Task<void> AccentColorNotifier::_loadAccentColor()
{
    return loadInto(&ThemePreferences::loadAccentColor);
}

QCoro::Task<void> AccentColorNotifier::setAccentColor(QColor color)
{
    // The colour is published before the write, so the UI updates even if storing fails.
    return publishThenStore(color, &ThemePreferences::saveAccentColor);
}

// The holder is built without an initial theme, so the stored mode is loaded in the background.
const state::NotifierProvider<ThemeModeNotifier> themeProvider("themeProvider", [](state::Ref &) {
    return ThemeModeNotifier::create();
});

const state::NotifierProvider<AccentColorNotifier>
    accentColorProvider("accentColorProvider",
                        [](state::Ref &) { return AccentColorNotifier::create(); });

} // namespace quillmere
