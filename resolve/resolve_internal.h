#pragma once
// The part of ResolvePlayerAddress that needs no network: the page search over
// a body already fetched. It can be checked (and fuzzed) on its own.

#include <atomic>
#include <memory>

#include "text/text.h"

namespace telvoro::internal {

// The player address that the three rows find in the body (read up to its
// first zero byte and decoded as DecodePage does), or the empty Text. Once
// *cancelled turns true the rows not yet searched are given up.
Text PlayerAddressInBody(std::shared_ptr<const Bytes> body, const std::atomic<bool>* cancelled = nullptr);

}  // namespace telvoro::internal
