#include "platform/appcast.h"

#include <QXmlStreamReader>

#include <stdexcept>

namespace quillmere::platform {

namespace {
// Appcast attributes live in their own XML namespace; match them by local name.
QString attribute(const QXmlStreamAttributes &attrs, QLatin1String name)
{
    for (const auto &a : attrs) {
        if (a.name() == name)
            return a.value().toString();
    }
    return {};
}

// The feed comes from the network: only web links may reach the browser, never a local file or
// another application's scheme.
QUrl webLink(const QString &text)
{
    const QUrl url(text);
    const QString scheme = url.scheme().toLower();
    return url.isValid() && (scheme == QLatin1String("https") || scheme == QLatin1String("http"))
               ? url
               : QUrl();
}
} // namespace

QList<AppcastItem> parseAppcast(const QByteArray &xml)
{
    QList<AppcastItem> items;
    QXmlStreamReader reader(xml);
    std::optional<AppcastItem> current;
    while (!reader.atEnd()) {
        reader.readNext();
        if (reader.isStartElement()) {
            const auto name = reader.name();
            if (name == QLatin1String("item")) {
                current = AppcastItem{};
            } else if (current) {
                if (name == QLatin1String("enclosure")) {
                    const auto attrs = reader.attributes();
                    current->download = webLink(attribute(attrs, QLatin1String("url")));
                    if (const QString v = attribute(attrs, QLatin1String("version")); !v.isEmpty())
                        current->version = v;
                    if (const QString v = attribute(attrs, QLatin1String("shortVersionString"));
                        !v.isEmpty())
                        current->shortVersion = v;
                } else if (name == QLatin1String("title")) {
                    current->title = reader.readElementText().trimmed();
                } else if (name == QLatin1String("version")) {
                    current->version = reader.readElementText().trimmed();
                } else if (name == QLatin1String("shortVersionString")) {
                    current->shortVersion = reader.readElementText().trimmed();
                } else if (name == QLatin1String("releaseNotesLink")
                           || name == QLatin1String("fullReleaseNotesLink")) {
                    current->releaseNotes = webLink(reader.readElementText().trimmed());
                } else if (name == QLatin1String("link") && current->releaseNotes.isEmpty()) {
                    current->releaseNotes = webLink(reader.readElementText().trimmed());
                }
            }
        } else if (reader.isEndElement() && reader.name() == QLatin1String("item") && current) {
            if (!current->displayVersion().isEmpty())
                items.append(*current);
            current.reset();
        }
    }
    if (reader.hasError())
        throw std::runtime_error("malformed update feed: " + reader.errorString().toStdString());
    return items;
}

int compareVersions(const QString &a, const QString &b)
{
    const QStringList pa = a.split(QLatin1Char('.'));
    const QStringList pb = b.split(QLatin1Char('.'));
    for (qsizetype i = 0; i < std::max(pa.size(), pb.size()); ++i) {
        const QString sa = i < pa.size() ? pa[i] : QStringLiteral("0");
        const QString sb = i < pb.size() ? pb[i] : QStringLiteral("0");
        bool oka = false, okb = false;
        const qlonglong na = sa.toLongLong(&oka);
        const qlonglong nb = sb.toLongLong(&okb);
        if (oka && okb) {
            if (na != nb)
                return na < nb ? -1 : 1;
        } else if (const int c = QString::compare(sa, sb); c != 0) {
            return c < 0 ? -1 : 1;
        }
    }
    return 0;
}

std::optional<AppcastItem> newestItem(const QList<AppcastItem> &items)
{
    std::optional<AppcastItem> best;
    for (const auto &item : items) {
        if (!best || compareVersions(item.displayVersion(), best->displayVersion()) > 0)
            best = item;
    }
    return best;
}

} // namespace quillmere::platform
