#pragma once

#include <QChar>
#include <QColor>
#include <QIcon>
#include <QRawFont>
#include <QString>
#include <QStringList>

#include <optional>

class QPainter;

namespace quillmere {

/// Glyphs of the Material Icons font.
namespace icons {
inline constexpr char16_t autoAwesome = 0xe65f;
inline constexpr char16_t close = 0xe5cd;
inline constexpr char16_t code = 0xe86f;
inline constexpr char16_t dataObject = 0xead3;
inline constexpr char16_t settings = 0xe8b8;
inline constexpr char16_t description = 0xe873;
inline constexpr char16_t article = 0xef42;
inline constexpr char16_t removeCircleOutline = 0xe15d;
inline constexpr char16_t insertDriveFile = 0xe24d;
inline constexpr char16_t folder = 0xe2c7;
inline constexpr char16_t folderOpen = 0xe2c8;
inline constexpr char16_t arrowDown = 0xe313;
inline constexpr char16_t arrowRight = 0xe315;
inline constexpr char16_t arrowBack = 0xe5c4;
inline constexpr char16_t autoFixHigh = 0xe663;
inline constexpr char16_t formatQuote = 0xe244;
inline constexpr char16_t infoOutline = 0xe88f;
inline constexpr char16_t localLibrary = 0xe54b;
inline constexpr char16_t arrowForwardIos = 0xe5e1;
inline constexpr char16_t palette = 0xe40a;
inline constexpr char16_t key = 0xe0da;
inline constexpr char16_t systemUpdate = 0xe62a;
inline constexpr char16_t gavel = 0xe90e;
inline constexpr char16_t info = 0xe88e;
inline constexpr char16_t update = 0xe923;
inline constexpr char16_t history = 0xe889;
inline constexpr char16_t openInNew = 0xe89e;
inline constexpr char16_t restart = 0xf053;
inline constexpr char16_t privacyTip = 0xf0dc;
inline constexpr char16_t robot = 0xf06c;
inline constexpr char16_t psychology = 0xea4a;
inline constexpr char16_t bolt = 0xea0b;
inline constexpr char16_t deleteIcon = 0xe872;
inline constexpr char16_t radioChecked = 0xe837;
inline constexpr char16_t radioUnchecked = 0xe836;
inline constexpr char16_t add = 0xe145;
inline constexpr char16_t questionAnswer = 0xe8af;
inline constexpr char16_t contentCopy = 0xe14d;
inline constexpr char16_t fullscreen = 0xe5d0;
inline constexpr char16_t fullscreenExit = 0xe5d1;
inline constexpr char16_t refresh = 0xe5d5;
inline constexpr char16_t stop = 0xe047;
inline constexpr char16_t clear = 0xe14c;
inline constexpr char16_t libraryBooks = 0xe02f;
inline constexpr char16_t flare = 0xe3e4;
inline constexpr char16_t formatListNumbered = 0xe242;
inline constexpr char16_t textFields = 0xe262;
inline constexpr char16_t textSnippet = 0xf1c6;
inline constexpr char16_t storage = 0xe1db;
inline constexpr char16_t developerBoard = 0xe30d;
inline constexpr char16_t edit = 0xe3c9;
inline constexpr char16_t editNote = 0xe745;
inline constexpr char16_t warning = 0xe002;
} // namespace icons

/// The title face when installed, else the nearest sans, in order of preference.
QStringList titleFontFamilies();

/// Resolves the fonts the interface uses first (title and body faces) and reads the icon font;
/// safe on any thread.
void warmFonts();

/// The icon font compiled into the program, at `pixelSize`.
QRawFont iconRawFont(int pixelSize);

/// Draws `glyph` centred in `rect`.
void drawIcon(QPainter &painter, const QRectF &rect, char16_t glyph, const QColor &color,
              int pixelSize);

/// A QIcon showing `glyph` in `color`, drawn when shown; disabled in `disabledColor` when given,
/// else greyed by the style.
QIcon glyphIcon(char16_t glyph, const QColor &color, int pixelSize,
                std::optional<QColor> disabledColor = std::nullopt);

} // namespace quillmere
