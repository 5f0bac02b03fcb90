#pragma once

#include <QString>

namespace quillmere {

/// Address of the update feed (appcast). QUILLMERE_UPDATE_FEED_URL replaces it.
QString updateFeedUrl();
/// Address of the maker's web site, without a trailing slash. QUILLMERE_SITE_URL replaces it.
QString makerSiteBaseUrl();

} // namespace quillmere
