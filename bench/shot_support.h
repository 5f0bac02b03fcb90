// What the screenshot drivers share: the window's state for a theme mode, an in-memory
// preference store, a settle that lets the window lay out and paint, a look-up of a button by its
// text, and the saving of each picture with a report of what became of it.
#pragma once

#include "main_startup.h"
#include "platform/app_directories.h"
#include "platform/preferences.h"
#include "platform/registry.h"
#include "providers/ai_provider.h"
#include "providers/custom_model_provider.h"
#include "providers/theme_provider.h"
#include "screens/ai_model_selection_screen_state.h"
#include "screens/code_context_screen_content.h"
#include "widgets/shell/app_shell.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QImageWriter>
#include <QMap>
#include <QPixmap>
#include <QPushButton>
#include <QTemporaryDir>
#include <QVariant>

#include <cstdio>

namespace quillmere::shots {

class MemoryPreferences final : public platform::PreferenceStore
{
public:
    std::optional<QString> getString(const QString &k) const override
    {
        return m.contains(k) ? std::optional<QString>(m[k].toString()) : std::nullopt;
    }
    std::optional<qint64> getInt(const QString &k) const override
    {
        return m.contains(k) ? std::optional<qint64>(m[k].toLongLong()) : std::nullopt;
    }
    std::optional<bool> getBool(const QString &k) const override
    {
        return m.contains(k) ? std::optional<bool>(m[k].toBool()) : std::nullopt;
    }
    std::optional<double> getDouble(const QString &k) const override
    {
        return m.contains(k) ? std::optional<double>(m[k].toDouble()) : std::nullopt;
    }
    void setString(const QString &k, const QString &v) override { m[k] = v; }
    void setInt(const QString &k, qint64 v) override { m[k] = v; }
    void setBool(const QString &k, bool v) override { m[k] = v; }
    void setDouble(const QString &k, double v) override { m[k] = v; }
    void remove(const QString &k) override { m.remove(k); }
    void clear() override { m.clear(); }
    QStringList keys() const override { return m.keys(); }

private:
    QMap<QString, QVariant> m;
};

/// The documents folder inside a driver's temporary home.
class TempDirectories final : public platform::AppDirectories
{
public:
    explicit TempDirectories(QString path)
        : m_path(std::move(path))
    {}
    QString documentsDirectory() const override
    {
        QDir().mkpath(m_path);
        return m_path;
    }

private:
    QString m_path;
};

/// Points HOME and the XDG folders into `home`; call before the application is made.
inline void useTemporaryHome(const QTemporaryDir &home)
{
    qputenv("HOME", home.path().toUtf8());
    qputenv("XDG_CONFIG_HOME", home.filePath(QStringLiteral("config")).toUtf8());
    qputenv("XDG_DATA_HOME", home.filePath(QStringLiteral("data")).toUtf8());
}

/// Registers in-memory preferences and a documents folder inside `home`.
inline void registerTemporaryPlatform(const QTemporaryDir &home)
{
    platform::registry().add<platform::PreferenceStore>(QStringLiteral("preferences"),
                                                        std::make_shared<MemoryPreferences>());
    platform::registry().add<platform::AppDirectories>(
        QStringLiteral("app_directories"),
        std::make_shared<TempDirectories>(home.filePath(QStringLiteral("documents"))));
}

/// The state of a shot window: a key for every provider, gpt-4o as the model, `models` as the
/// catalogue (none: the catalogue with the database's custom models, as at a real start), the
/// theme in `mode`, the workspace in the right pane and the routes bound as the root binds them.
inline std::vector<state::Override> windowOverrides(ThemeMode mode,
                                                    std::optional<QList<AIModelPtr>> models)
{
    const std::optional<QString> key = QStringLiteral("local-test-key");
    std::vector<state::Override> overrides{
        geminiApiKeyProvider.overrideWithValue(key),
        openAIApiKeyProvider.overrideWithValue(key),
        anthropicApiKeyProvider.overrideWithValue(key),
        xAIApiKeyProvider.overrideWithValue(key),
        currentModelProvider.overrideWithValue(QStringLiteral("gpt-4o")),
        themeProvider.overrideWith(
            [mode](state::Ref &) { return std::make_shared<ThemeModeNotifier>(mode); }),
        currentContentProvider.overrideWithValue(CodeContextScreenContent::create()),
    };
    if (models)
        overrides.push_back(aiModelsProvider.overrideWithValue(std::move(*models)));
    return withScreenRoutes(std::move(overrides));
}

/// Runs the event loop for `ms` milliseconds.
inline void settle(int ms = 300)
{
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms)
        QApplication::processEvents(QEventLoop::AllEvents, 20);
}

/// The first button below `root` with `text`, visible ones only when `visibleOnly`.
inline QPushButton *buttonIn(QWidget *root, const QString &text, bool visibleOnly = true)
{
    for (auto *b : root->findChildren<QPushButton *>()) {
        if (b->text() == text && (!visibleOnly || b->isVisible()))
            return b;
    }
    return nullptr;
}

/// Saves a driver's pictures and says what became of each: its path on standard output once
/// written, an error on standard error when it was not.
class ShotWriter
{
public:
    /// Saves `picture` at `path`, in the format its suffix names; false when nothing was written.
    bool save(const QPixmap &picture, const QString &path)
    {
        QImageWriter writer(path);
        if (!writer.write(picture.toImage())) {
            std::fprintf(stderr, "Could not save %s: %s\n", qPrintable(path),
                         qPrintable(writer.errorString()));
            m_failed = true;
            return false;
        }
        std::printf("%s\n", qPrintable(path));
        return true;
    }

    /// The driver's exit status: 1 once a picture could not be saved, else 0.
    int exitCode() const { return m_failed ? 1 : 0; }

private:
    bool m_failed = false;
};

} // namespace quillmere::shots
