// The resolver's work on a downloaded page, without the download: the page
// decoded piece by piece is what decoding it whole gives, the three rows find
// what a plain scan for their markers finds (first match of a row, lazy
// capture on one line, letters in any case), and so does the search for the
// page's vcode where no row gives an address, also when the body arrives in
// pieces cut anywhere, and they take time linear in the page: some inputs are
// also repeated into a page of about 100 KB, which must go through in well
// under 50 ms of CPU time even under the sanitizers. The input's first line is
// also taken as the page's address: an id found in it is one the site could
// write, on one of the family's hosts, and the embed player is built from it.

#include <telvoro/config.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "fuzz/fuzz_check.h"
#include "resolve/regex_object_internal.h"
#include "resolve/resolve.h"
#include "resolve/resolve_internal.h"
#include "text/encoding.h"

using namespace telvoro;

namespace {

constexpr std::size_t kBigPage = 100 * 1024;
constexpr double kBigPageMilliseconds = 50;

// The plain scan below is the yardstick, not the code under test: no coverage
// feedback from it, and it should cost little beside the resolver.
#define YARDSTICK __attribute__((no_sanitize("coverage")))

YARDSTICK char Fold(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; }

YARDSTICK bool StandsAt(std::string_view s, std::size_t i, std::string_view marker) {
  if (marker.size() > s.size() - i) return false;
  for (std::size_t k = 0; k < marker.size(); ++k)
    if (Fold(s[i + k]) != Fold(marker[k])) return false;
  return true;
}

// The capture of the first match of left(.*?)right, where "." is anything but
// a line feed; nullopt when there is none. Linear: a line on which a left
// marker finds no right marker has no match in it.
YARDSTICK std::optional<std::string_view> FirstCapture(std::string_view s, std::string_view left, std::string_view right) {
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (!StandsAt(s, i, left)) continue;
    std::size_t k = i + left.size();
    for (; k < s.size(); ++k) {
      if (StandsAt(s, k, right)) return s.substr(i + left.size(), k - i - left.size());
      if (s[k] == '\n') break;
    }
    if (k >= s.size()) return std::nullopt;
    i = k;  // the line feed; the loop steps past it
  }
  return std::nullopt;
}

// A first capture gives an address when it is neither empty nor longer than
// any address.
YARDSTICK bool Gives(const std::optional<std::string_view>& g) {
  return g && !g->empty() && g->size() <= internal::kLongestCapture;
}

Text ExpectedAddress(std::string_view utf8) {
  if (auto g = FirstCapture(utf8, "value=\"http://", "swf\" >"); Gives(g))
    return Text("http://") + Text(Utf8ToGbk(*g)) + Text("swf");
  if (auto g = FirstCapture(utf8, ",icode: '", "' "); Gives(g))
    return Text("http://") + Text(config::kTudouWebHost) + Text("/v/") + Text(Utf8ToGbk(*g)) + Text("/v.swf");
  if (auto g = FirstCapture(utf8, "value=\"", ";autoplay=0"); Gives(g)) return Text(Utf8ToGbk(*g));
  return Text();
}

YARDSTICK bool IsIdCharacter(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '=';
}

// The id of the first place where vcode, blanks, ":", blanks, "'", an id and
// "'" stand in a row, found the slow way.
YARDSTICK std::string ExpectedVcode(std::string_view s) {
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (!StandsAt(s, i, "vcode")) continue;
    std::size_t k = i + 5;
    const auto blanks = [&] {
      while (k < s.size() && (s[k] == ' ' || StandsAt(s, k, "\xE3\x80\x80"))) k += s[k] == ' ' ? 1 : 3;
    };
    blanks();
    if (k == s.size() || s[k++] != ':') continue;
    blanks();
    if (k == s.size() || s[k++] != '\'') continue;
    std::size_t end = k;
    while (end < s.size() && IsIdCharacter(s[end])) ++end;
    if (end > k && end < s.size() && s[end] == '\'') return std::string(s.substr(k, end - k));
  }
  return {};
}

// What an id found in an address must be: id characters only, from an
// address that names one of the family's hosts; a Flash player's id is also
// a page's, and the embed player is built from it.
YARDSTICK void CheckAddress(std::string_view address) {
  const std::string id = internal::YoukuIdOfAddress(address);
  const std::string flashId = internal::YoukuIdOfFlashAddress(address);
  FUZZ_CHECK(flashId.empty() || flashId == id);
  if (id.empty()) return;
  for (char c : id) FUZZ_CHECK(IsIdCharacter(c));
  std::string lower(address);
  for (char& c : lower) c = Fold(c);
  bool named = false;
  for (const char* host : {"v.youku.com/", "m.youku.com/", "play.tudou.com/", "video.tudou.com/", "player.youku.com/"}) {
    for (const char* scheme : {"", "http://", "https://"}) {
      const std::size_t at = lower.find(std::string(scheme) + host);
      named = named || at == 0;
    }
  }
  FUZZ_CHECK(named);
  FUZZ_CHECK(internal::EmbedPlayer(id) == Text(std::string(config::kYoukuEmbedOrigin) + "/embed/" + id));
}

// An old number's id: "X" and the base64 of four times the number, checked
// where the number fits in 64 bits.
YARDSTICK void CheckNumber(std::string_view input) {
  const std::string_view digits = input.substr(0, std::min<std::size_t>(15, input.find_first_not_of("0123456789")));
  if (digits.empty()) return;
  const std::string id = internal::IdOfNumber(digits);
  FUZZ_CHECK(id.size() >= 5 && id[0] == 'X' && (id.size() - 1) % 4 == 0);
  static constexpr std::string_view kBase64 = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string decoded;
  std::uint32_t bits = 0;
  int held = 0;
  for (char c : std::string_view(id).substr(1)) {
    if (c == '=') break;
    const std::size_t v = kBase64.find(c);
    FUZZ_CHECK(v != std::string_view::npos);
    bits = (bits << 6) | static_cast<std::uint32_t>(v);
    held += 6;
    if (held >= 8) {
      held -= 8;
      decoded += static_cast<char>((bits >> held) & 0xFF);
    }
  }
  FUZZ_CHECK(decoded == std::to_string(4 * std::stoull(std::string(digits))));
}

// Checks the page and gives the CPU time the resolver's search took.
double Check(const std::shared_ptr<const Bytes>& body) {
  std::string_view page(reinterpret_cast<const char*>(body->data()), body->size());
  page = page.substr(0, page.find('\0'));

  // Decoding piece by piece gives what decoding the whole page gives.
  const Text decoded = DecodePage(Text(page));
  FUZZ_CHECK(decoded.bytes().size() <= page.size());
  const std::string utf8 = GbkToUtf8(decoded.bytes());
  const PreparedSubject prepared = PreparePage(body, page);
  FUZZ_CHECK(prepared.utf8 == utf8);
  if (Utf8SurvivesGbk(page)) FUZZ_CHECK(prepared.utf8.data() == page.data());  // no copy made

  const double begin = telvoro::fuzz::CpuMilliseconds();
  const Text address = internal::PlayerAddressInBody(body);
  const double spent = telvoro::fuzz::CpuMilliseconds() - begin;
  const Text expected = ExpectedAddress(utf8);
  FUZZ_CHECK(address == expected);

  // The body as it arrives from the network: pieces whose sizes the bytes
  // choose, so that a finding reproduces, through the decoder and the search.
  const std::string_view all(reinterpret_cast<const char*>(body->data()), body->size());
  std::size_t seed = std::hash<std::string_view>{}(all);
  auto nextSize = [&seed] {
    seed = seed * 6364136223846793005u + 1442695040888963407u;
    return 1 + (seed >> 33) % 97;
  };
  internal::PageDecoder decoder;
  std::string decoded2;
  const auto out = [&decoded2](std::string_view text) { decoded2 += text; };
  internal::PageSearch search;
  for (std::size_t at = 0; at < all.size();) {
    const std::string_view piece = all.substr(at, nextSize());
    decoder.Read(piece, out);
    search.Read(piece);
    at += piece.size();
  }
  decoder.Finish(out);
  FUZZ_CHECK(decoded2 == utf8);
  FUZZ_CHECK(search.Finish() == expected);

  // The vcode counts where no row gives an address; where one does, the
  // search may have stopped before it.
  const std::string vcode = ExpectedVcode(utf8);
  FUZZ_CHECK(search.VcodeId() == vcode || (!expected.empty() && search.VcodeId().empty()));
  // The input's first line as the page's address: the fourth source's order.
  const std::string_view pageAddress = all.substr(0, std::min<std::size_t>(all.find_first_of(std::string_view("\n\0", 2)), 4096));
  CheckAddress(pageAddress);
  const std::string addressId = internal::YoukuIdOfAddress(pageAddress);
  const Text player = internal::PlayerAddressOfPage(Text(std::string(pageAddress)), search);
  if (!expected.empty()) {
    FUZZ_CHECK(player == expected);
  } else if (!vcode.empty()) {
    FUZZ_CHECK(player == internal::EmbedPlayer(vcode));
  } else {
    FUZZ_CHECK(player == (addressId.empty() ? Text() : internal::EmbedPlayer(addressId)));
  }
  return spent;
}

// Whether the search took longer than a big page may take, pro rata, also
// when run again (one slow run may be the machine's doing).
bool TooSlow(const std::shared_ptr<const Bytes>& body, double spent) {
  const double allowed = kBigPageMilliseconds * (1.0 + static_cast<double>(body->size()) / kBigPage);
  if (spent <= allowed) return false;
  const double least = telvoro::fuzz::LeastCpuMilliseconds([&] { internal::PlayerAddressInBody(body); }, allowed);
  if (least <= allowed) return false;
  std::fprintf(stderr, "a page of %zu bytes took %.1f ms of CPU time\n", body->size(), least);
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto body = std::make_shared<const Bytes>(data, data + size);
  CheckNumber(std::string_view(reinterpret_cast<const char*>(data), size));
  // However small the input, the time it takes is held against that of a big page.
  FUZZ_CHECK(!TooSlow(body, Check(body)));

  // One input in 64, chosen by its bytes so that a finding reproduces, is
  // repeated into a page of about 100 KB.
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const std::string_view unit = input.substr(0, input.find('\0'));
  if (!unit.empty() && std::hash<std::string_view>{}(input) % 64 == 0) {
    std::string big(unit);
    while (big.size() < kBigPage) big += big;
    const auto bigBody = std::make_shared<const Bytes>(big.begin(), big.end());
    FUZZ_CHECK(!TooSlow(bigBody, Check(bigBody)));
  }
  return 0;
}
