#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QUrl>

#include <optional>

namespace quillmere::platform {

/// One release in an appcast feed.
struct AppcastItem
{
    QString title;
    QString version; // the build version
    QString shortVersion; // the version shown to people, when given
    QUrl releaseNotes; // https only; empty otherwise
    QUrl download; // https only; empty otherwise

    /// The version compared with the installed one.
    QString displayVersion() const { return shortVersion.isEmpty() ? version : shortVersion; }
};

/// Reads the items of an RSS appcast; throws std::runtime_error on malformed XML, on a document
/// without an appcast channel and on a version that is not a dotted number ("1.2.3").
QList<AppcastItem> parseAppcast(const QByteArray &xml);

/// Compares dotted versions numerically segment by segment ("1.10" > "1.9"); negative, zero or
/// positive like strcmp. Missing segments count as 0; non-numeric parts compare as text.
int compareVersions(const QString &a, const QString &b);

/// The newest item, if any.
std::optional<AppcastItem> newestItem(const QList<AppcastItem> &items);

} // namespace quillmere::platform
