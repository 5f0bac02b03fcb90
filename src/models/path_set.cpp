/*
 * Builds the set once and drops later duplicates; the list keeps insertion order, while the hash
 * set answers contains.
 */
#include "models/path_set.h"

namespace quillmere {

PathSet::PathSet(const QStringList &paths)
{
    m_paths.reserve(paths.size());
    m_index.reserve(paths.size());
    for (const auto &path : paths) {
        if (!m_index.contains(path)) {
            m_index.insert(path);
            m_paths.append(path);
        }
    }
}

} // namespace quillmere
