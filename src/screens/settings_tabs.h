#pragma once

// The settings screen's tabs, for the screen's own files (settings_*.cpp) only: each tab builds
// its content in its own file and keeps its parts to itself.

class QWidget;

namespace quillmere {

/// The tab contents, each built below `screen`.
QWidget *_buildAppearanceContent(QWidget *screen);
QWidget *_buildApiKeysContent(QWidget *screen);
QWidget *_buildUpdatesContent(QWidget *screen);
QWidget *_buildSystemContent(QWidget *screen);
QWidget *_buildLegalContent(QWidget *screen);
QWidget *_buildAboutContent(QWidget *screen);

/// Wraps a tab's column (made by settingsColumn) in the screen's scroll frame.
QWidget *_buildScrollableContent(QWidget *column);

} // namespace quillmere
