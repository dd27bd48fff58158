#pragma once
// How much of our scheme (ruffle_files.h) one page may take. Any page may ask
// for its files, and each answer is streamed from the user-interface process:
// a page asking in a loop would keep that process streaming 14 MB answers,
// and a page of many frames would start a Ruffle of some 30 MB in each.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace telvoro::shell::ruffle {

// Whether an address of our scheme carries a query. Ruffle and the player page
// never send one; a page that adds one only makes every request a new one.
bool HasQuery(std::string_view address);

// The Access-Control-Allow-Origin of an answer to a request whose Origin header
// is given: that origin when it is one ("scheme://host[:port]", or "null" for
// an opaque one), nothing without one (a classic script, which needs none) or
// for anything else.
std::optional<std::string> AllowedOrigin(std::optional<std::string_view> requestOrigin);

// What one view takes from the scheme: Ruffle started by at most kRuffles
// documents of its page (a page of frames, or of one frame loaded again and
// again, gets no more), and the same large file streamed to it at most
// kStreamsOfAFile times at once.
class SchemeShare {
 public:
  static constexpr int kRuffles = 4;
  static constexpr int kStreamsOfAFile = 4;
  static constexpr std::int64_t kLargeFile = 1 << 20;

  // The view has committed another page: its documents start Ruffle afresh.
  void NewPage() { ruffles_ = 0; }
  // A document of the page asks for Ruffle (ruffle.js): whether it gets it.
  bool StartRuffle();
  // Whether a file of that size may be streamed now. Each true is followed by
  // StreamEnded once the stream is let go of.
  bool StartStream(const std::string& name, std::int64_t size);
  void StreamEnded(const std::string& name);

 private:
  int ruffles_ = 0;
  std::map<std::string, int> streams_;  // large files being streamed, and how many times each
};

}  // namespace telvoro::shell::ruffle
