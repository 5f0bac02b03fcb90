/*
 * Reads an RSS appcast token by token and keeps the releases it lists. A depth counter tracks the
 * open elements so that the root and channel checks apply only at their own levels. Each item is
 * filled in while it is open and checked when it closes. Only items with a dotted-number version
 * are kept. newestItem then picks the highest displayVersion by comparing numbers segment by
 * segment.
 */
#include "platform/appcast.h"

#include <QRegularExpression>
#include <QXmlStreamReader>

#include <stdexcept>

namespace quillmere::platform {

namespace {
// Appcast attributes live in their own XML namespace; match them by local name.
QString attribute(const QXmlStreamAttributes &attrs, QLatin1String name)
{
    // The first attribute with that local name wins. An absent one gives an empty string, which
    // callers treat as not given.
    for (const auto &a : attrs) {
        if (a.name() == name)
            return a.value().toString();
    }
    return {};
}

// The feed comes from the network: only https links may reach the browser, never a local file,
// a plain-text connection or another application's scheme.
QUrl webLink(const QString &text)
{
    // Strict parsing rejects malformed text instead of repairing it, so a plain http address, or
    // an https one without a host, yields an empty QUrl.
    const QUrl url(text, QUrl::StrictMode);
    return url.isValid() && url.scheme().toLower() == QLatin1String("https")
                   && !url.host().isEmpty()
               ? url
               : QUrl();
}

// Versions are compared and shown: anything but dotted numbers is not a version of ours. Each
// part stays a number that compares as one (at most nine digits), and a version has few parts.
bool isDottedNumber(const QString &version)
{
    // Static, so the pattern is compiled once. "10.2.33" matches, while "1.2-beta", "1..2" or nine
    // parts do not.
    static const QRegularExpression pattern(
        QRegularExpression::anchoredPattern(QStringLiteral("[0-9]{1,9}(\\.[0-9]{1,9}){0,7}")));
    return pattern.match(version).hasMatch();
}
} // namespace

QList<AppcastItem> parseAppcast(const QByteArray &xml)
{
    QList<AppcastItem> items;
    QXmlStreamReader reader(xml);
    std::optional<AppcastItem> current;
    bool channel = false;
    // Counts the elements open at the current token: 1 for the root, 2 for its children.
    int depth = 0;
    while (!reader.atEnd()) {
        reader.readNext();
        // Closing elements are counted down before the start checks below, so siblings reuse the
        // same depth.
        if (reader.isEndElement())
            --depth;
        if (reader.isStartElement()) {
            ++depth;
            const auto name = reader.name();
            // A page that is not a feed (a captive portal, a wrong address) must not read as
            // "no newer version".
            if (depth == 1 && name != QLatin1String("rss"))
                throw std::runtime_error("not an update feed: no appcast channel");
            // Only a channel directly under the root counts.
            if (depth == 2 && name == QLatin1String("channel"))
                channel = true;
            // An earlier item that never closed is discarded here.
            if (name == QLatin1String("item")) {
                current = AppcastItem{};
            } else if (current) {
                if (name == QLatin1String("enclosure")) {
                    const auto attrs = reader.attributes();
                    // A later enclosure in the same item overwrites the download link.
                    current->download = webLink(attribute(attrs, QLatin1String("url")));
                    // Only a non-empty attribute overrides, so a version element read earlier
                    // survives an enclosure without one.
                    if (const QString v = attribute(attrs, QLatin1String("version")); !v.isEmpty())
                        current->version = v;
                    if (const QString v = attribute(attrs, QLatin1String("shortVersionString"));
                        !v.isEmpty())
                        current->shortVersion = v;
                } else if (name == QLatin1String("title")) {
                    current->title = reader.readElementText().trimmed();
                    // readElementText consumes the closing tag, so no end token reaches the loop;
                    // the depth is lowered here instead.
                    --depth;
                } else if (name == QLatin1String("version")) {
                    current->version = reader.readElementText().trimmed();
                    --depth;
                } else if (name == QLatin1String("shortVersionString")) {
                    current->shortVersion = reader.readElementText().trimmed();
                    --depth;
                } else if (name == QLatin1String("releaseNotesLink")
                           || name == QLatin1String("fullReleaseNotesLink")) {
                    current->releaseNotes = webLink(reader.readElementText().trimmed());
                    --depth;
                } else if (name == QLatin1String("link") && current->releaseNotes.isEmpty()) {
                    current->releaseNotes = webLink(reader.readElementText().trimmed());
                    --depth;
                }
            }
        } else if (reader.isEndElement() && reader.name() == QLatin1String("item") && current) {
            // Both fields are checked, even the one not displayed, and one bad item rejects the
            // whole feed.
            for (const QString &v : {current->version, current->shortVersion}) {
                if (!v.isEmpty() && !isDottedNumber(v))
                    throw std::runtime_error(
                        "malformed update feed: a version is not a dotted number");
            }
            // An item with neither version field is dropped without error.
            if (!current->displayVersion().isEmpty())
                items.append(*current);
            current.reset();
        }
    }
    // atEnd is also true after a reader error, so the error is checked once the loop ends.
    if (reader.hasError())
        throw std::runtime_error("malformed update feed: " + reader.errorString().toStdString());
    // Reached by an rss root with no channel directly under it.
    if (!channel)
        throw std::runtime_error("not an update feed: no appcast channel");
    return items;
}

int compareVersions(const QString &a, const QString &b)
{
    const QStringList pa = a.split(QLatin1Char('.'));
    const QStringList pb = b.split(QLatin1Char('.'));
    // Runs over the longer list; the shorter side is padded with "0", so "1.2" equals "1.2.0".
    for (qsizetype i = 0; i < std::max(pa.size(), pb.size()); ++i) {
        const QString sa = i < pa.size() ? pa[i] : QStringLiteral("0");
        const QString sb = i < pb.size() ? pb[i] : QStringLiteral("0");
        bool oka = false, okb = false;
        const qlonglong na = sa.toLongLong(&oka);
        const qlonglong nb = sb.toLongLong(&okb);
        // Numeric when both segments parse: "1.10" against "1.9" compares 10 with 9 and gives 1.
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
        // The strict comparison keeps the earliest of equal versions; an empty list gives nothing.
        if (!best || compareVersions(item.displayVersion(), best->displayVersion()) > 0)
            best = item;
    }
    return best;
}

} // namespace quillmere::platform
