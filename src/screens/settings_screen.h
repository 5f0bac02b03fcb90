#pragma once

#include "models/ai_model.h"
#include "providers/theme_provider.h"
#include "state/container.h"
#include "widgets/shell/content_screen.h"

#include <QColor>
#include <QPointer>
#include <QString>

#include <QCoroTask>

#include <functional>

class QLabel;
class QPushButton;

namespace quillmere {

/// The tabs of the settings screen, in declaration order (not the sidebar's order).
enum class SettingsTab { appearance, apiKeys, updates, legal, about, system };

/// "SettingsTab." followed by the value's name.
QString settingsTabText(SettingsTab tab);

/// One sidebar entry: its label, icon and tab.
struct SettingsSidebarEntry
{
    QString label;
    char16_t icon;
    SettingsTab tab;
};
/// The six entries in sidebar order.
const QList<SettingsSidebarEntry> &settingsSidebarEntries();

/// The tab shown by the settings screen. Lives for the whole run; never stored or reset.
extern const state::StateProvider<SettingsTab> selectedSettingsTabProvider;

/// Accent colours of the Appearance tab.
inline constexpr QRgb kAccentPurple = 0xFF6C63FF;
inline constexpr QRgb kAccentBlue = 0xFF60A5FA;
inline constexpr QRgb kAccentGreen = 0xFF4ADE80;
inline constexpr QRgb kAccentRed = 0xFFFF5B7F;
inline constexpr QRgb kAccentWhite = 0xFFFFFFFF;
inline constexpr QRgb kAccentBlack = 0xFF000000;

/// The settings screen: a sidebar of tabs and the selected tab's content. It holds nothing of
/// its own; everything it shows comes from providers.
class SettingsScreen final : public ContentScreen
{
public:
    /// The one constant instance.
    static ContentScreenPtr create();

    QWidget *build(QWidget *parent) const override;
    QString typeName() const override { return QStringLiteral("SettingsScreen"); }

    /// Whether `screen` (the widget built by build()) is still shown in the pane.
    static bool isShown(const QPointer<QWidget> &screen);

    // Frame (settings_screen.cpp).
    static QWidget *_buildSidebarItem(char16_t icon, const QString &label, bool selected,
                                      std::function<void()> onTap, QWidget *parent);
    static QWidget *_buildContent(QWidget *screen, SettingsTab tab);
    static QWidget *_buildScrollableContent(QWidget *column);
    static QWidget *_buildSectionHeader(const QString &title);
    static QWidget *_buildDivider();

    // Appearance (settings_appearance_tab.cpp).
    static QWidget *_buildAppearanceContent(QWidget *screen);
    static QWidget *_buildThemeSelector(QWidget *screen);
    static QWidget *_buildAccentColorTile(QWidget *screen, const QString &label, QColor color);
    /// The theme radio's choice: swaps a white or black accent first, then sets the mode.
    static void chooseThemeMode(state::Container &container, ThemeMode mode);

    // API keys (settings_api_keys_tab.cpp).
    static QWidget *_buildApiKeysContent(QWidget *screen);
    static QWidget *_buildApiKeyInfoCard(QWidget *screen);
    static QWidget *_buildApiKeyCard(QWidget *screen, AIBrand brand);
    static QCoro::Task<> _showApiKeyDialog(QWidget *card, AIBrand brand);

    // Updates (settings_updates_tab.cpp).
    static QWidget *_buildUpdatesContent(QWidget *screen);
    static QCoro::Task<> _checkForUpdates(QPointer<QWidget> screen);
    static QCoro::Task<> _openChangelog(const QWidget *context);

    // System (settings_system_tab.cpp).
    static QWidget *_buildSystemContent(QWidget *screen);
    static QWidget *_buildSystemResetAppTile(QWidget *screen);
    static QCoro::Task<> _resetApp(QPointer<QWidget> screen);

    // Legal and About (settings_legal_about_tab.cpp).
    static QWidget *_buildLegalContent(QWidget *screen);
    static QWidget *_buildLegalTile(char16_t icon, std::function<void()> onTap,
                                    const QString &title);
    static QCoro::Task<> _showPrivacyPolicy(QPointer<QWidget> screen);
    static QCoro::Task<> _showDisclaimer(QPointer<QWidget> screen);
    static QWidget *_buildAboutContent(QWidget *screen);
    static QWidget *_buildAboutTile(QWidget *screen);
};

} // namespace quillmere
