/*
 * Defines the settings screen: the tab name texts, the sidebar entries, the selected-tab provider
 * and the view widget. The view lays out a fixed-width sidebar, a one-pixel rule and a content
 * holder. It binds to selectedSettingsTabProvider so that each change calls showTab, which updates
 * the sidebar marks and replaces the content with a fresh build from _buildContent. Sidebar taps
 * write the provider rather than calling showTab, so every tab switch passes through the provider.
 * SettingsScreen keeps no state of its own: create returns one shared instance, and build makes a
 * new view each time.
 */
#include "screens/settings_screen.h"

#include "screens/settings_tabs.h"
#include "widgets/kit/icon_font.h"
#include "widgets/kit/settings_kit.h"
#include "widgets/kit/style_kit.h"
#include "widgets/scope/current_theme.h"
#include "widgets/scope/provider_scope.h"
#include "widgets/shell/routes.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

namespace quillmere {

// Maps each tab to "SettingsTab." plus its enumerator name, for example legal gives
// "SettingsTab.legal".
QString settingsTabText(SettingsTab tab)
{
    switch (tab) {
    case SettingsTab::appearance:
        return QStringLiteral("SettingsTab.appearance");
    case SettingsTab::apiKeys:
        return QStringLiteral("SettingsTab.apiKeys");
    case SettingsTab::updates:
        return QStringLiteral("SettingsTab.updates");
    case SettingsTab::legal:
        return QStringLiteral("SettingsTab.legal");
    case SettingsTab::about:
        return QStringLiteral("SettingsTab.about");
    case SettingsTab::system:
        return QStringLiteral("SettingsTab.system");
    }
    // Reached only for a value outside the listed enumerators; it yields an empty string.
    return {};
}

// Built once on first call. Its order differs from the enum: System comes before Legal and About.
const QList<SettingsSidebarEntry> &settingsSidebarEntries()
{
    static const QList<SettingsSidebarEntry> entries{
        {QStringLiteral("Appearance"), icons::palette, SettingsTab::appearance},
        {QStringLiteral("API Keys"), icons::key, SettingsTab::apiKeys},
        {QStringLiteral("Updates"), icons::systemUpdate, SettingsTab::updates},
        {QStringLiteral("System"), icons::settings, SettingsTab::system},
        {QStringLiteral("Legal"), icons::gavel, SettingsTab::legal},
        {QStringLiteral("About"), icons::info, SettingsTab::about},
    };
    return entries;
}

// Starts on appearance; nothing here writes it back to that value.
const state::StateProvider<SettingsTab>
    selectedSettingsTabProvider("selectedSettingsTabProvider",
                                [](state::Ref &) { return SettingsTab::appearance; });

namespace {
constexpr int kSidebarWidth = 180;
constexpr int kIconSize = 20;

/// Transparent in dark mode, the surface colour in light mode.
class Sidebar : public QWidget
{
public:
    using QWidget::QWidget;

protected:
    // In dark mode nothing is painted, so the parent's background shows through.
    void paintEvent(QPaintEvent *) override
    {
        const auto theme = currentTheme(this);
        if (!theme->isDark())
            QPainter(this).fillRect(rect(), theme->colorScheme.surface);
    }
};

class SidebarItem : public QPushButton
{
public:
    // The theme binding re-runs applyLook, so the icon colour follows theme changes as well as
    // selection.
    SidebarItem(char16_t icon, const QString &label, QWidget *parent)
        : QPushButton(label, parent)
        , m_icon(icon)
    {
        setVariant(this, Variant::sidebarItem);
        setCursor(Qt::PointingHandCursor);
        setIconSize(QSize(kIconSize, kIconSize));
        bindTheme(this, [this](const AppTheme &) { applyLook(); });
    }
    void setSelected(bool selected)
    {
        // The isValid check makes the first call go through even for false. An unset property
        // already reads as false, so without it a new item set to false would never get the
        // property that the style sheet matches.
        if (property("selected").toBool() == selected && property("selected").isValid())
            return;
        setProperty("selected", selected);
        // Property selectors are matched at polish time only.
        style()->unpolish(this);
        style()->polish(this);
        applyLook();
    }
    bool isSelected() const { return property("selected").toBool(); }

private:
    // The glyph is redrawn in the primary colour when selected, otherwise in onSurface at the
    // theme's muted opacity.
    void applyLook()
    {
        const auto theme = currentTheme(this);
        const QColor color = isSelected()
                                 ? theme->colorScheme.primary
                                 : withOpacity(theme->colorScheme.onSurface, theme->opacity.muted);
        setIcon(glyphIcon(m_icon, color, kIconSize));
    }
    char16_t m_icon;
};

// Returned as QWidget; buildSidebar casts it back to SidebarItem to keep it in m_items.
QWidget *_buildSidebarItem(char16_t icon, const QString &label, bool selected,
                           std::function<void()> onTap, QWidget *parent)
{
    auto *item = new SidebarItem(icon, label, parent);
    item->setSelected(selected);
    QObject::connect(item, &QPushButton::clicked, item, [onTap = std::move(onTap)] { onTap(); });
    return item;
}

// Each tab builds its content with the view as the screen, so the tab coroutines' QPointers point
// at this view.
QWidget *_buildContent(QWidget *screen, SettingsTab tab)
{
    switch (tab) {
    case SettingsTab::appearance:
        return _buildAppearanceContent(screen);
    case SettingsTab::apiKeys:
        return _buildApiKeysContent(screen);
    case SettingsTab::updates:
        return _buildUpdatesContent(screen);
    case SettingsTab::system:
        return _buildSystemContent(screen);
    case SettingsTab::legal:
        return _buildLegalContent(screen);
    case SettingsTab::about:
        return _buildAboutContent(screen);
    }
    // Reached only for a value outside the enum, giving an empty page.
    return new QWidget(screen);
}

/// The frame: sidebar, line and the selected tab's content, rebuilt when the tab changes.
class SettingsScreenView : public QWidget
{
public:
    // m_holder and its layout are made before the provider binding, because showTab adds content
    // to that layout.
    explicit SettingsScreenView(QWidget *parent)
        : QWidget(parent)
    {
        setObjectName(QStringLiteral("SettingsScreen"));
        auto &container = containerOf(this);
        auto *row = new QHBoxLayout(this);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(0);
        row->addWidget(buildSidebar(container));
        auto *line = new QWidget(this);
        line->setObjectName(QStringLiteral("settingsSidebarLine"));
        line->setFixedWidth(1);
        setVariant(line, Variant::accentRule);
        row->addWidget(line);
        m_holder = new QWidget(this);
        m_holder->setObjectName(QStringLiteral("settingsContent"));
        auto *holderLayout = new QVBoxLayout(m_holder);
        holderLayout->setContentsMargins(0, 0, 0, 0);
        // A stretch of 1 gives the holder all the width left beside the 180-pixel sidebar and the
        // rule.
        row->addWidget(m_holder, 1);
        state::bind(this, container, selectedSettingsTabProvider,
                    [this](SettingsTab tab) { showTab(tab); });
    }

private:
    QWidget *buildSidebar(state::Container &container)
    {
        auto *sidebar = new Sidebar(this);
        sidebar->setObjectName(QStringLiteral("settingsSidebar"));
        sidebar->setFixedWidth(kSidebarWidth);
        auto *column = new QVBoxLayout(sidebar);
        column->setContentsMargins(0, 16, 0, 16);
        column->setSpacing(2);
        auto *header = new QHBoxLayout;
        header->setContentsMargins(8, 0, 12, 12);
        header->setSpacing(4);
        auto *back = new QToolButton(sidebar);
        back->setObjectName(QStringLiteral("settingsBackButton"));
        back->setAutoRaise(true);
        setLiteralToolTip(back, QStringLiteral("Back"));
        back->setAccessibleName(QStringLiteral("Back"));
        back->setCursor(Qt::PointingHandCursor);
        back->setFocusPolicy(Qt::StrongFocus);
        back->setIconSize(QSize(22, 22));
        bindTheme(back, [back](const AppTheme &theme) {
            back->setIcon(glyphIcon(icons::arrowBack, theme.colorScheme.primary, 22));
        });
        // Back leaves settings for the workspace route; the selected tab stays in the provider.
        connect(back, &QToolButton::clicked, this, [this] { navigateTo(this, Route::workspace); });
        header->addWidget(back);
        auto *title = plainLabel(QStringLiteral("Settings"), sidebar);
        title->setObjectName(QStringLiteral("settingsTitle"));
        setVariant(title, Variant::sectionHeader);
        header->addWidget(title, 1);
        column->addLayout(header);
        // Initial selection marks come from the provider at build time; later changes arrive
        // through showTab.
        const SettingsTab current = container.read(selectedSettingsTabProvider);
        for (const auto &entry : settingsSidebarEntries()) {
            const SettingsTab tab = entry.tab;
            auto *item = static_cast<SidebarItem *>(_buildSidebarItem(
                entry.icon, entry.label, tab == current,
                [this, tab] {
                    auto &c = containerOf(this);
                    // The selected entry changes nothing.
                    if (c.read(selectedSettingsTabProvider) != tab)
                        c.set(selectedSettingsTabProvider, tab);
                },
                sidebar));
            item->setObjectName(QStringLiteral("settingsTab_") + entry.label);
            // These pairs let showTab re-mark the items. The items are children of the sidebar,
            // which is a child of this view.
            m_items.append({item, tab});
            column->addWidget(item);
        }
        column->addStretch(1);
        return sidebar;
    }

    // Marks exactly the matching item as selected and gives it first focus, then replaces the
    // content.
    void showTab(SettingsTab tab)
    {
        for (const auto &[item, itemTab] : m_items) {
            item->setSelected(itemTab == tab);
            if (itemTab == tab)
                setFirstFocus(this, item);
        }
        // The old content may hold the widget whose handler changed the tab: let it return.
        if (m_content) {
            m_content->hide();
            m_content->deleteLater();
        }
        // A new content tree is built on every switch, so a tab keeps no widget state across
        // switches.
        m_content = _buildContent(this, tab);
        m_holder->layout()->addWidget(m_content);
        m_content->show();
    }

    QWidget *m_holder = nullptr;
    // A QPointer, so it reads as null before the first tab and if the old content has already been
    // destroyed.
    QPointer<QWidget> m_content;
    QList<std::pair<SidebarItem *, SettingsTab>> m_items;
};
} // namespace

// Every call returns the same const instance.
ContentScreenPtr SettingsScreen::create()
{
    static const ContentScreenPtr instance = std::make_shared<const SettingsScreen>();
    return instance;
}

// A new view per call; the selected tab survives between views because it lives in the provider.
QWidget *SettingsScreen::build(QWidget *parent) const
{
    return new SettingsScreenView(parent);
}

bool SettingsScreen::isShown(const QPointer<QWidget> &screen)
{
    // Replaced content is hidden before it goes; a closed page hides its ancestors.
    return screen && screen->isVisibleTo(screen->window());
}

// The scroll frame is parented to the column's parent, which is the screen the column was built
// under.
QWidget *_buildScrollableContent(QWidget *column)
{
    return settingsScrollFrame(column, column->parentWidget());
}

} // namespace quillmere
