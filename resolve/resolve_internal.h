#pragma once
// The part of ResolvePlayerAddress that needs no network: the page search over
// a body already fetched. It can be checked (and fuzzed) on its own.

#include <atomic>
#include <cstddef>
#include <memory>
#include <string_view>

#include "text/text.h"

namespace telvoro::internal {

// The three rows, tried in turn: a pattern (in the engine's UTF-8, matched
// ignoring letter case) and its lead, the literal that every match of it
// begins with, in small letters. The lead holds no letter that the engine
// folds together with a character of GBK other than its ASCII capital.
struct Row {
  const char* pattern;
  const char* lead;
};
extern const Row kRows[3];

// The first place where lead (small letters) stands in text, ASCII capitals
// taken for their small letters; npos when nowhere.
std::size_t FindLead(std::string_view text, std::string_view lead);

// The player address that the three rows find in the body (read up to its
// first zero byte and decoded as DecodePage does), or the empty Text. Once
// *cancelled turns true the rows not yet searched are given up.
Text PlayerAddressInBody(std::shared_ptr<const Bytes> body, const std::atomic<bool>* cancelled = nullptr);

}  // namespace telvoro::internal
