// What a page declares of its player, and an oEmbed answer: whatever the
// bytes, the tokenizer and the JSON reader end, and what they give is a web
// address the player may load (http or https with a host, ASCII, no blank or
// control character, at most 16 KiB) that is not the page's own. The first
// byte chooses the surface: even, the input is a page; odd, an oEmbed answer.

#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz/fuzz_check.h"
#include "resolve/declared.h"
#include "web/address.h"

using namespace telvoro;

namespace {

constexpr const char* kPage = "https://video.example.com/watch?v=1";

// No name server is asked while fuzzing.
bool NeverLocal(std::string_view, const std::atomic<bool>*) { return false; }

void CheckAddress(const std::string& address) {
  FUZZ_CHECK(address.size() <= internal::kLongestAddress);
  FUZZ_CHECK(IsWebAddress(address));
  for (char c : address) FUZZ_CHECK(static_cast<unsigned char>(c) > 0x20 && static_cast<unsigned char>(c) < 0x7f);
  FUZZ_CHECK(address.rfind("http://", 0) == 0 || address.rfind("https://", 0) == 0);
  FUZZ_CHECK(address != kPage);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::string_view input(reinterpret_cast<const char*>(data) + 1, size - 1);
  const internal::PageOrigin origin{kPage, (data[0] & 2) ? "GBK" : "", false};
  if ((data[0] & 1) == 0) {
    const internal::DeclaredPlayer declared = internal::ReadDeclarations(input, origin, nullptr, NeverLocal);
    if (declared.player) CheckAddress(declared.player->address);
    if (!declared.oembed.empty()) {
      CheckAddress(declared.oembed);
      FUZZ_CHECK(!declared.player);
    }
  } else if (const auto player = internal::OembedPlayer(input, "https://video.example.com/oembed", origin, nullptr, NeverLocal)) {
    CheckAddress(*player);
  }
  return 0;
}
