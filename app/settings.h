// The game's two address settings: the store page shared with a screenshot, and the "more" page.
//
// Both can be changed for a build or a test through the environment (SKERROW_STORE_LINK,
// SKERROW_MORE_LINK); the defaults are the published pages.
#pragma once

#include <cstdlib>
#include <string>

inline std::string storeLink() {
    if (const char* v = std::getenv("SKERROW_STORE_LINK"); v && *v) return v;
    return "https://play.google.com/store/apps/details?id=com.velmoor.skerrow";
}

inline std::string moreLink() {
    if (const char* v = std::getenv("SKERROW_MORE_LINK"); v && *v) return v;
    return "https://play.google.com/store/apps/developer?id=Velmoor";
}
