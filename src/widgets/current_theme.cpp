/*
 * Supplies the theme in force. The theme provider starts from one shared default dark theme, and
 * the brightness provider starts dark. currentTheme reads the nearest container's theme, or that
 * same default when the widget has no container above it.
 */
#include "widgets/current_theme.h"

#include "widgets/provider_scope.h"

namespace quillmere {

namespace {
ThemePtr defaultTheme()
{
    // Built on the first call and then shared, so every fallback returns the same pointer.
    static const ThemePtr theme = std::make_shared<const AppTheme>(
        buildTheme(QColor::fromRgba(0xFF60A5FA), Brightness::dark));
    return theme;
}
} // namespace

const state::StateProvider<ThemePtr> currentThemeProvider("currentThemeProvider", [](state::Ref &) {
    return defaultTheme();
});

const state::StateProvider<Brightness> platformBrightnessProvider("platformBrightnessProvider",
                                                                  [](state::Ref &) {
                                                                      return Brightness::dark;
                                                                  });

ThemePtr currentTheme(const QWidget *context)
{
    if (auto *c = findContainer(context))
        return c->read(currentThemeProvider);
    return defaultTheme();
}

} // namespace quillmere
