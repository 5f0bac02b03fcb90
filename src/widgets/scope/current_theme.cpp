/*
 * Declares the theme and platform-brightness providers with built-in defaults, and gives widgets
 * two ways to reach the theme: a single read through the nearest container, or a binding that
 * applies the theme now and again on each change.
 */
#include "widgets/scope/current_theme.h"

#include "widgets/scope/provider_scope.h"

namespace quillmere {

namespace {
ThemePtr defaultTheme()
{
    // Built once from a fixed colour and dark brightness on the first call, then shared, so every
    // fallback returns the same object.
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
#ifdef QT_NO_DEBUG
    // A release build still paints (in the built-in theme) rather than end the program.
    if (!isInProviderScope(context))
        return defaultTheme();
#endif
    // Debug builds get here even outside a scope, where containerOf ends the program.
    return containerOf(context).read(currentThemeProvider);
}

void bindTheme(QWidget *widget, std::function<void(const AppTheme &)> apply)
{
    state::bind(widget, containerOf(widget), currentThemeProvider,
                [apply = std::move(apply)](const ThemePtr &theme) { apply(*theme); });
}

} // namespace quillmere
