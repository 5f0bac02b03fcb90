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
};

} // namespace quillmere
