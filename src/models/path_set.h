#pragma once

#include <QSet>
#include <QString>
#include <QStringList>

#include <memory>

namespace quillmere {

/// An immutable set of paths that iterates in insertion order.
class PathSet
{
public:
    PathSet() = default;
    /// Keeps the first occurrence of each path.
    explicit PathSet(const QStringList &paths);

    bool contains(const QString &path) const { return m_index.contains(path); }
    qsizetype size() const { return m_paths.size(); }
    bool isEmpty() const { return m_paths.isEmpty(); }
    /// The paths in insertion order.
    const QStringList &paths() const { return m_paths; }

private:
    QStringList m_paths;
    QSet<QString> m_index;
};

/// Published sets are never changed; listeners compare them by identity.
using PathSetPtr = std::shared_ptr<const PathSet>;

} // namespace quillmere
