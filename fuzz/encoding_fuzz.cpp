// The conversions between GBK, UTF-8 and UTF-16 on any bytes: GBK text of
// real characters comes back unchanged from UTF-8 and from UTF-16, UTF-8 text
// comes back whenever Utf8SurvivesGbk says it does, the lengths and offsets
// agree with the conversions, and the look-up tables agree with iconv.

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "fuzz/fuzz_check.h"
#include "text/encoding.h"

using namespace telvoro;

namespace {

// Strictly well-formed UTF-8 (no overlong forms, surrogates or code points
// past U+10FFFF).
bool WellFormedUtf8(std::string_view s) {
  for (std::size_t i = 0; i < s.size();) {
    const auto b = static_cast<unsigned char>(s[i]);
    std::size_t n;
    unsigned char lo = 0x80, hi = 0xBF;
    if (b < 0x80) {
      n = 1;
    } else if (b >= 0xC2 && b <= 0xDF) {
      n = 2;
    } else if (b >= 0xE0 && b <= 0xEF) {
      n = 3;
      if (b == 0xE0) lo = 0xA0;
      if (b == 0xED) hi = 0x9F;
    } else if (b >= 0xF0 && b <= 0xF4) {
      n = 4;
      if (b == 0xF0) lo = 0x90;
      if (b == 0xF4) hi = 0x8F;
    } else {
      return false;
    }
    if (i + n > s.size()) return false;
    for (std::size_t k = 1; k < n; ++k) {
      const auto c = static_cast<unsigned char>(s[i + k]);
      if (c < lo || c > hi) return false;
      lo = 0x80;
      hi = 0xBF;
    }
    i += n;
  }
  return true;
}

std::string Utf16ToUtf8(std::u16string_view w) {
  std::string out;
  for (char16_t c : w) {
    const auto cp = static_cast<std::uint32_t>(c);
    if (cp < 0x80) {
      out += static_cast<char>(cp);
    } else if (cp < 0x800) {
      out += static_cast<char>(0xC0 | (cp >> 6));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
      out += static_cast<char>(0xE0 | (cp >> 12));
      out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    }
  }
  return out;
}

constexpr std::string_view kReplacementUtf8 = "\xEF\xBF\xBD";

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);

  // The bytes as GBK.
  {
    const std::string utf8 = GbkToUtf8(bytes);
    FUZZ_CHECK(WellFormedUtf8(utf8));
    FUZZ_CHECK(utf8.find('\0') == std::string::npos || bytes.find('\0') != std::string_view::npos);
    const std::u16string utf16 = GbkToUtf16(bytes);
    FUZZ_CHECK(Utf16ToUtf8(utf16) == utf8);
    FUZZ_CHECK(utf16.size() <= bytes.size());
    // Text of real characters only (nothing read as U+FFFD) comes back.
    if (utf8.find(kReplacementUtf8) == std::string::npos) {
      FUZZ_CHECK(Utf8ToGbk(utf8) == bytes);
      FUZZ_CHECK(Utf16ToGbk(utf16) == bytes);
      FUZZ_CHECK(Utf8SurvivesGbk(utf8));
    }
    // Offsets: the GBK prefix found for a UTF-8 offset converts to that offset,
    // or to the end of the character the offset lies in.
    FUZZ_CHECK(GbkOffsetOfUtf8Offset(bytes, utf8.size()) == bytes.size());
    FUZZ_CHECK(GbkOffsetOfUtf8Offset(bytes, utf8.size() + 1) == bytes.size());
    FUZZ_CHECK(GbkOffsetOfUtf8Offset(bytes, 0) == 0);
    std::size_t previous = 0;
    for (std::size_t k = 1; k <= 8 && !utf8.empty(); ++k) {
      const std::size_t offset = utf8.size() * k / 8;
      const std::size_t gbk = GbkOffsetOfUtf8Offset(bytes, offset);
      FUZZ_CHECK(gbk >= previous && gbk <= bytes.size());
      previous = gbk;
      const std::size_t reached = GbkToUtf8(bytes.substr(0, gbk)).size();
      FUZZ_CHECK(reached >= offset && reached - offset < 3);
      FUZZ_CHECK(utf8.compare(0, reached, GbkToUtf8(bytes.substr(0, gbk))) == 0);
    }
  }

  // The bytes as UTF-8.
  {
    const std::string gbk = Utf8ToGbk(bytes);
    FUZZ_CHECK(gbk.size() == GbkLengthOfUtf8(bytes));
    FUZZ_CHECK(gbk.size() <= bytes.size());
    const bool survives = Utf8SurvivesGbk(bytes);
    FUZZ_CHECK(survives == (GbkToUtf8(gbk) == bytes));
    if (survives) {
      FUZZ_CHECK(WellFormedUtf8(bytes));
      // The tables hold what iconv's code page 936 says, character for character.
      const auto strict = ConvertStrict(bytes, "UTF-8", "GBK");
      FUZZ_CHECK(strict && *strict == gbk);
    }
    // Whatever came in, the GBK that comes out is text of real characters:
    // substitutes are characters too.
    FUZZ_CHECK(GbkToUtf8(gbk).find(kReplacementUtf8) == std::string::npos);
  }

  // The bytes as UTF-16 (unpaired surrogates included).
  {
    std::u16string utf16(size / 2, u'\0');
    std::memcpy(utf16.data(), data, utf16.size() * 2);
    const std::string gbk = Utf16ToGbk(utf16);
    FUZZ_CHECK(gbk.size() <= utf16.size() * 2);
    FUZZ_CHECK(GbkToUtf8(gbk).find(kReplacementUtf8) == std::string::npos);
  }
  return 0;
}
