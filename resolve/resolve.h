#pragma once
#include <atomic>

#include "text/text.h"

namespace telvoro {

// The page, read as UTF-8, turned into GBK.
Text DecodePage(const Text& page);
// The embeddable player address of a video page of one of the three sites, or
// the empty Text when none is found (or the page cannot be fetched). Once
// *cancelled turns true the fetch and what is left of the search are given up
// within a few tens of milliseconds; the result is then not to be used.
Text ResolvePlayerAddress(const Text& pageAddress, const std::atomic<bool>* cancelled = nullptr);

}  // namespace telvoro
