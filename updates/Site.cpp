/*
 * Builds the feed address and the per-user update folder from the site origin fixed at build time.
 */
#include "updates/Site.h"

#include "ombrevallis/Identity.h"

#ifndef FERNHOLLOW_SITE_ORIGIN
#error "FERNHOLLOW_SITE_ORIGIN must name the maker's web-site origin"
#endif

namespace fernhollow::updates {

const std::string& siteOrigin() {
    // Built on the first call; each later call returns the same string.
    static const std::string origin = FERNHOLLOW_SITE_ORIGIN;
    return origin;
}

std::string feedUrl() { return siteOrigin() + "/updates.json"; }

std::filesystem::path updatesFolder(const std::filesystem::path& userDataFolder) {
    return userDataFolder / ombrevallis::kVendorName / kFolderName;
}

}  // namespace fernhollow::updates
