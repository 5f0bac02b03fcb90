#pragma once

// The stored theme mode and accent colour, and the state holders that own them at run time.

#include "providers/persisted_notifier.h"

#include <QColor>
#include <QCoroTask>
#include <QString>

#include <optional>

namespace quillmere {

/// In this order: follow the platform, light, dark.
enum class ThemeMode { system, light, dark };

/// "system", "light" or "dark".
QString themeModeName(ThemeMode mode);

inline constexpr ThemeMode kDefaultThemeMode = ThemeMode::dark;
inline constexpr QRgb kDefaultAccentColor = 0xFF60A5FA;

/// Theme values in the preference store: "theme_mode" as "ThemeMode.<name>", "accent_color" as
/// the colour's 32-bit ARGB value. Throws std::runtime_error when no preference store exists.
class ThemePreferences
{
public:
    static QCoro::Task<ThemeMode> loadThemeMode();
    static QCoro::Task<void> saveThemeMode(ThemeMode mode);
    static QCoro::Task<QColor> loadAccentColor();
    static QCoro::Task<void> saveAccentColor(QColor color);
};

class ThemeModeNotifier : public PersistedNotifier<ThemeMode>
{
public:
    /// Without an initial theme the state is dark until the stored mode has been loaded; the load
    /// starts at once, without waiting for it.
    static std::shared_ptr<ThemeModeNotifier>
    create(std::optional<ThemeMode> initialTheme = std::nullopt);
    /// Holds `initialTheme` (dark without one) and loads nothing: create loads.
    explicit ThemeModeNotifier(std::optional<ThemeMode> initialTheme = std::nullopt);

    /// Publishes the new mode first, then stores it; a failing store reaches the caller.
    QCoro::Task<void> setTheme(ThemeMode mode);

private:
    QCoro::Task<void> _loadTheme();
};

class AccentColorNotifier : public PersistedNotifier<QColor>
{
public:
    /// Without an initial colour the state is 0xFF60A5FA until the stored colour has been
    /// loaded; the load starts at once, without waiting for it.
    static std::shared_ptr<AccentColorNotifier>
    create(std::optional<QColor> initialColor = std::nullopt);
    /// Holds `initialColor` (0xFF60A5FA without one) and loads nothing: create loads.
    explicit AccentColorNotifier(std::optional<QColor> initialColor = std::nullopt);

    /// Publishes the new colour first, then stores it; a failing store reaches the caller.
    QCoro::Task<void> setAccentColor(QColor color);

private:
    QCoro::Task<void> _loadAccentColor();
};

extern const state::NotifierProvider<ThemeModeNotifier> themeProvider;
extern const state::NotifierProvider<AccentColorNotifier> accentColorProvider;

} // namespace quillmere
