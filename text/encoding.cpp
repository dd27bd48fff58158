#include "text/encoding.h"

#include <iconv.h>
#include <locale.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <string>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace telvoro {
namespace {

using Byte = unsigned char;
constexpr char32_t kReplacement = 0xFFFD;

// iconv converts one character at a time on a cache miss; a page uses a few
// thousand distinct characters, so the caches fill quickly and the hot loops
// below never call iconv.
class Iconv {
 public:
  Iconv(const char* to, const char* from) : cd_(iconv_open(to, from)) {}
  ~Iconv() {
    if (cd_ != reinterpret_cast<iconv_t>(-1)) iconv_close(cd_);
  }
  Iconv(const Iconv&) = delete;
  Iconv& operator=(const Iconv&) = delete;
  // Converts all of in into out (at most outSize bytes); false on any failure.
  bool Convert(const char* in, std::size_t inSize, char* out, std::size_t outSize, std::size_t* written) {
    if (cd_ == reinterpret_cast<iconv_t>(-1)) return false;
    iconv(cd_, nullptr, nullptr, nullptr, nullptr);
    char* ip = const_cast<char*>(in);
    char* op = out;
    std::size_t il = inSize, ol = outSize;
    if (iconv(cd_, &ip, &il, &op, &ol) == static_cast<std::size_t>(-1) || il != 0) return false;
    if (iconv(cd_, nullptr, nullptr, &op, &ol) == static_cast<std::size_t>(-1)) return false;
    *written = outSize - ol;
    return true;
  }
  // Converts from the start of in for as long as it can: up to the first
  // sequence that does not convert, or all of it. *consumed and *written tell
  // how far it came; false when it could not start.
  bool ConvertPrefix(const char* in, std::size_t inSize, char* out, std::size_t outSize, std::size_t* consumed,
                     std::size_t* written) {
    if (cd_ == reinterpret_cast<iconv_t>(-1)) return false;
    iconv(cd_, nullptr, nullptr, nullptr, nullptr);
    char* ip = const_cast<char*>(in);
    char* op = out;
    std::size_t il = inSize, ol = outSize;
    iconv(cd_, &ip, &il, &op, &ol);
    *consumed = inSize - il;
    *written = outSize - ol;
    return true;
  }

 private:
  iconv_t cd_;
};

// The iconv descriptors below are shared, and iconv keeps state in them: a
// cache miss converts under this lock, whichever thread meets it.
std::mutex iconvLock;

// Code points go to and from iconv as the C library's wide characters (UCS-4
// in the machine's byte order, char32_t's): one conversion step, where UTF-32
// would add a second one and a module of its own to load.
constexpr const char* kWide = "WCHAR_T";
static_assert(sizeof(wchar_t) == sizeof(char32_t));

Iconv& Decoder() {  // GBK to code points; the caller holds iconvLock
  static Iconv cd(kWide, "CP936");
  return cd;
}
Iconv& Encoder() {  // code points to GBK; the caller holds iconvLock
  static Iconv cd("CP936", kWide);
  return cd;
}

// iconv's look-alikes come from the LC_CTYPE of the calling thread, which a
// desktop program sets from the user's environment and a test leaves at "C"
// (which has none for accented letters). Looking up in one fixed locale makes
// a character's substitute the same everywhere. C.UTF-8 comes with the C
// library and has the look-alikes of accented Latin letters; plain "C" is the
// fallback where it is missing.
class FixedLocale {
 public:
  FixedLocale() : previous_(uselocale(Locale())) {}
  ~FixedLocale() { uselocale(previous_); }
  FixedLocale(const FixedLocale&) = delete;
  FixedLocale& operator=(const FixedLocale&) = delete;

 private:
  static locale_t Locale() {
    static const locale_t fixed = [] {
      locale_t l = newlocale(LC_ALL_MASK, "C.UTF-8", static_cast<locale_t>(0));
      if (l == static_cast<locale_t>(0)) l = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
      return l == static_cast<locale_t>(0) ? LC_GLOBAL_LOCALE : l;
    }();
    return fixed;
  }
  locale_t previous_;
};

// GBK double-byte character (lead << 8 | trail) -> code point + 1; 0: not looked up yet.
std::array<std::atomic<std::uint32_t>, 65536> gbkToUnicode{};
// BMP code point -> GBK bytes: bit 24 set when known, bits 16..17 the byte count,
// the low 16 bits the bytes (lead << 8 | trail, or the single byte); kNoOwnForm
// (bit 25 alone) for a character whose look-alike is not looked up yet.
std::array<std::atomic<std::uint32_t>, 65536> unicodeToGbk{};

// A page of Chinese text meets a few thousand characters for the first time;
// asking iconv for one at a time cost more than reading the page. A miss
// converts the whole row of its lead byte (or block of code points) in one
// call; where the call stops at a sequence that does not convert, that one
// goes the single way and the call goes on after it. Each character is looked
// up alone all the same (code page 936 keeps no state between characters), so
// the tables hold what one character at a time gives.

char32_t LookUpPairAlone(Byte lead, Byte trail) {
  const char in[2] = {static_cast<char>(lead), static_cast<char>(trail)};
  char out[8];
  std::size_t n = 0;
  char32_t cp = kReplacement;
  if (Decoder().Convert(in, 2, out, sizeof out, &n) && n == 4) std::memcpy(&cp, out, 4);
  return cp;
}

// Fills the row of lead: every trail byte 40..FE but 7F. The caller holds iconvLock.
void FillRow(Byte lead) {
  constexpr std::size_t kTrails = 0xFE - 0x40;  // 40..FE without 7F
  Byte trails[kTrails];
  char in[2 * kTrails];
  std::size_t count = 0;
  for (unsigned t = 0x40; t <= 0xFE; ++t) {
    if (t == 0x7F) continue;
    trails[count] = static_cast<Byte>(t);
    in[2 * count] = static_cast<char>(lead);
    in[2 * count + 1] = static_cast<char>(t);
    ++count;
  }
  char32_t out[kTrails];
  for (std::size_t k = 0; k < count;) {
    std::size_t consumed = 0, written = 0;
    if (!Decoder().ConvertPrefix(in + 2 * k, 2 * (count - k), reinterpret_cast<char*>(out), sizeof out, &consumed,
                          &written) ||
        consumed % 2 != 0 || written != consumed * 2) {
      consumed = written = 0;  // not one character per pair: none of this call counts
    }
    for (std::size_t j = 0; j < consumed / 2; ++j) {
      gbkToUnicode[(static_cast<unsigned>(lead) << 8) | trails[k + j]].store(static_cast<std::uint32_t>(out[j]) + 1,
                                                                              std::memory_order_relaxed);
    }
    k += consumed / 2;
    if (k < count) {
      const char32_t cp = LookUpPairAlone(lead, trails[k]);
      gbkToUnicode[(static_cast<unsigned>(lead) << 8) | trails[k]].store(static_cast<std::uint32_t>(cp) + 1,
                                                                          std::memory_order_relaxed);
      ++k;
    }
  }
}

char32_t LookUpPair(Byte lead, Byte trail) {
  const unsigned key = (static_cast<unsigned>(lead) << 8) | trail;
  std::uint32_t v = gbkToUnicode[key].load(std::memory_order_relaxed);
  if (v == 0) {
    const std::lock_guard lock(iconvLock);
    v = gbkToUnicode[key].load(std::memory_order_relaxed);
    if (v == 0) {
      if (trail >= 0x40 && trail <= 0xFE && trail != 0x7F) FillRow(lead);
      v = gbkToUnicode[key].load(std::memory_order_relaxed);
      if (v == 0) {
        v = static_cast<std::uint32_t>(LookUpPairAlone(lead, trail)) + 1;
        gbkToUnicode[key].store(v, std::memory_order_relaxed);
      }
    }
  }
  return static_cast<char32_t>(v - 1);
}

std::uint32_t Packed(const char* bytes, std::size_t n) {
  const std::uint32_t b = n == 1 ? static_cast<Byte>(bytes[0])
                                 : (static_cast<std::uint32_t>(static_cast<Byte>(bytes[0])) << 8) | static_cast<Byte>(bytes[1]);
  return (1u << 24) | (static_cast<std::uint32_t>(n) << 16) | b;
}

// The character's own GBK form, or kNoOwnForm.
constexpr std::uint32_t kNoOwnForm = 1u << 25;
std::uint32_t OwnGbkOf(char32_t cp) {
  char in[4];
  std::memcpy(in, &cp, 4);
  char out[16];
  std::size_t n = 0;
  if (Encoder().Convert(in, 4, out, sizeof out, &n) && n >= 1 && n <= 2) return Packed(out, n);
  return kNoOwnForm;
}

// The look-alike of a character without a GBK form of its own (iconv's
// transliteration), else "?". Only the look-alikes depend on the locale, which
// is loaded the first time a page holds such a character.
std::uint32_t LookAlikeOf(char32_t cp) {
  const FixedLocale fixedLocale;
  static Iconv lookAlike("CP936//TRANSLIT", kWide);
  char in[4];
  std::memcpy(in, &cp, 4);
  char out[16];
  std::size_t n = 0;
  if (lookAlike.Convert(in, 4, out, sizeof out, &n) && n >= 1 && n <= 2 && out[0] != 0) return Packed(out, n);
  return Packed("?", 1);
}

// Fills the block of 64 code points around cp (never ASCII, never a
// surrogate: those blocks are whole). The caller holds iconvLock.
void FillBlock(char32_t cp) {
  constexpr std::size_t kBlock = 64;
  const char32_t first = cp & ~static_cast<char32_t>(kBlock - 1);
  char32_t in[kBlock];
  for (std::size_t j = 0; j < kBlock; ++j) in[j] = first + static_cast<char32_t>(j);
  char out[2 * kBlock];
  for (std::size_t k = 0; k < kBlock;) {
    std::size_t consumed = 0, written = 0;
    if (!Encoder().ConvertPrefix(reinterpret_cast<const char*>(in + k), 4 * (kBlock - k), out, sizeof out, &consumed,
                             &written) ||
        consumed % 4 != 0) {
      consumed = written = 0;
    }
    // Split the output into characters: a byte of 81 or more leads two bytes.
    // Unless it splits into exactly one character of one or two bytes per code
    // point, none of this call counts.
    std::uint32_t packed[kBlock];
    std::size_t chars = 0, at = 0;
    while (at < written && chars < consumed / 4) {
      const std::size_t n = static_cast<Byte>(out[at]) >= 0x81 ? 2 : 1;
      if (at + n > written) break;
      packed[chars++] = Packed(out + at, n);
      at += n;
    }
    const std::size_t done = chars == consumed / 4 && at == written ? chars : 0;
    for (std::size_t j = 0; j < done; ++j) unicodeToGbk[in[k + j]].store(packed[j], std::memory_order_relaxed);
    k += done;
    if (k < kBlock) {
      unicodeToGbk[in[k]].store(OwnGbkOf(in[k]), std::memory_order_relaxed);
      ++k;
    }
  }
}

std::uint32_t GbkOf(char32_t cp) {
  if (cp < 0x80) return (1u << 24) | (1u << 16) | cp;
  if (cp > 0xFFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return (1u << 24) | (1u << 16) | '?';
  std::uint32_t v = unicodeToGbk[cp].load(std::memory_order_relaxed);
  if (v == 0 || v == kNoOwnForm) {
    const std::lock_guard lock(iconvLock);
    v = unicodeToGbk[cp].load(std::memory_order_relaxed);
    if (v == 0) {
      FillBlock(cp);
      v = unicodeToGbk[cp].load(std::memory_order_relaxed);
    }
    if (v == kNoOwnForm) {
      v = LookAlikeOf(cp);
      unicodeToGbk[cp].store(v, std::memory_order_relaxed);
    }
  }
  return v;
}

inline char* PutGbk(char* o, char32_t cp) {
  const std::uint32_t v = GbkOf(cp);
  if (((v >> 16) & 3) == 2) *o++ = static_cast<char>((v >> 8) & 0xFF);
  *o++ = static_cast<char>(v & 0xFF);
  return o;
}

inline std::size_t GbkLength(char32_t cp) { return (GbkOf(cp) >> 16) & 3; }

// Decodes the UTF-8 character at i; a malformed sequence yields U+FFFD and
// consumes its maximal valid prefix (at least one byte).
inline char32_t DecodeUtf8(std::string_view s, std::size_t& i) {
  const Byte b0 = static_cast<Byte>(s[i]);
  if (b0 < 0x80) {
    ++i;
    return b0;
  }
  int need;
  char32_t cp;
  Byte lo = 0x80, hi = 0xBF;
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    need = 1;
    cp = b0 & 0x1F;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    need = 2;
    cp = b0 & 0x0F;
    if (b0 == 0xE0) lo = 0xA0;
    if (b0 == 0xED) hi = 0x9F;
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    need = 3;
    cp = b0 & 0x07;
    if (b0 == 0xF0) lo = 0x90;
    if (b0 == 0xF4) hi = 0x8F;
  } else {
    ++i;
    return kReplacement;
  }
  ++i;
  for (int k = 0; k < need; ++k) {
    if (i >= s.size()) return kReplacement;
    const Byte b = static_cast<Byte>(s[i]);
    if (b < lo || b > hi) return kReplacement;
    lo = 0x80;
    hi = 0xBF;
    cp = (cp << 6) | (b & 0x3F);
    ++i;
  }
  return cp;
}

inline char* PutUtf8(char* o, char32_t cp) {
  if (cp < 0x80) {
    *o++ = static_cast<char>(cp);
  } else if (cp < 0x800) {
    *o++ = static_cast<char>(0xC0 | (cp >> 6));
    *o++ = static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    *o++ = static_cast<char>(0xE0 | (cp >> 12));
    *o++ = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    *o++ = static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    *o++ = static_cast<char>(0xF0 | (cp >> 18));
    *o++ = static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    *o++ = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    *o++ = static_cast<char>(0x80 | (cp & 0x3F));
  }
  return o;
}

inline std::size_t AsciiRun(std::string_view s, std::size_t i, std::size_t end);

// Converts character by character through a fixed chunk, which keeps the inner
// loop free of std::string bookkeeping. put(o, cp) writes at most 4 bytes.
// strays(in, i, o, limit) converts a run of bytes that are each a U+FFFD of
// their own, as far as the chunk has room, and gives the new o (o itself
// when there is none at i).
template <typename Decode, typename Put, typename Strays>
std::string ConvertChunked(std::string_view in, std::size_t reserve, Decode decode, Put put, Strays strays) {
  std::string out;
  out.reserve(reserve);
  char chunk[16384];
  char* o = chunk;
  char* const limit = chunk + sizeof chunk - 4;
  for (std::size_t i = 0; i < in.size();) {
    if (o >= limit) {
      out.append(chunk, static_cast<std::size_t>(o - chunk));
      o = chunk;
    }
    // The run is measured no further than the chunk takes: measuring all of
    // it at every step would cost the square of a long run's length.
    const std::size_t room = static_cast<std::size_t>(limit - o);
    if (const std::size_t n = AsciiRun(in, i, in.size() - i < room ? in.size() : i + room)) {
      std::memcpy(o, in.data() + i, n);
      o += n;
      i += n;
      continue;
    }
    if (char* const after = strays(in, i, o, limit); after != o) {
      o = after;
      continue;
    }
    o = put(o, decode(in, i));
  }
  out.append(chunk, static_cast<std::size_t>(o - chunk));
  return out;
}

// Decodes the GBK character at i. A lead byte with a trail byte in 40..FE (not
// 7F) is one character, U+FFFD when it names none; any other byte of 80 or more
// alone is U+FFFD, except 80, the euro sign of code page 936.
inline char32_t DecodeGbk(std::string_view s, std::size_t& i) {
  const Byte b0 = static_cast<Byte>(s[i]);
  if (b0 < 0x80) {
    ++i;
    return b0;
  }
  if (b0 == 0x80) {
    ++i;
    return 0x20AC;
  }
  if (b0 != 0xFF && i + 1 < s.size()) {
    const Byte b1 = static_cast<Byte>(s[i + 1]);
    if (b1 >= 0x40 && b1 <= 0xFE && b1 != 0x7F) {
      i += 2;
      return LookUpPair(b0, b1);
    }
  }
  ++i;
  return kReplacement;
}

// Length of the run of ASCII bytes starting at i and ending at end at the
// latest. Whole pages are mostly ASCII: sixteen bytes at a time where the
// machine has SSE2, else eight, and the first byte of 0x80 or more found from
// the mask, never by a byte loop. Every load lies wholly before end.
inline std::size_t AsciiRun(std::string_view s, std::size_t i, std::size_t end) {
  const std::size_t start = i;
  const char* const p = s.data();
  const std::size_t n = end;
#if defined(__SSE2__)
  while (i + 16 <= n) {
    const int mask = _mm_movemask_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i)));
    if (mask != 0) return i + static_cast<std::size_t>(std::countr_zero(static_cast<unsigned>(mask))) - start;
    i += 16;
  }
#endif
  while (i + 8 <= n) {
    std::uint64_t w;
    std::memcpy(&w, p + i, 8);
    w &= 0x8080808080808080ull;
    if (w != 0) {
      if constexpr (std::endian::native == std::endian::little) return i + std::countr_zero(w) / 8 - start;
      break;
    }
    i += 8;
  }
  while (i < n && static_cast<Byte>(p[i]) < 0x80) ++i;
  return i - start;
}

}  // namespace

namespace {

// A byte that begins no UTF-8 character: a continuation byte, C0, C1 or
// F5..FF. Where a character may begin, each of them is a U+FFFD of its own.
inline bool BeginsNoCharacter(char c) {
  const auto b = static_cast<Byte>(c);
  return (b >= 0x80 && b < 0xC2) || b > 0xF4;
}

// A page of nothing but such bytes went through the general decoder a byte
// at a time, several times slower than a page of text: a run of them is
// written as the one GBK form of U+FFFD over and over.
inline char* PutStraysAsGbk(std::string_view s, std::size_t& i, char* o, char* limit) {
  if (!BeginsNoCharacter(s[i])) return o;
  const std::uint32_t v = GbkOf(kReplacement);
  const std::size_t width = (v >> 16) & 3;
  const std::size_t room = static_cast<std::size_t>(limit - o) / width;
  const std::size_t end = s.size() - i < room ? s.size() : i + room;
  std::size_t n = i;
#if defined(__SSE2__)
  // Sixteen at a time: as signed bytes, 80..C1 lie below -62 and F5..FF
  // between -12 and 0.
  const __m128i low = _mm_set1_epi8(-62), high = _mm_set1_epi8(-12), zero = _mm_setzero_si128();
  while (n + 16 <= end) {
    const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s.data() + n));
    const __m128i strays =
        _mm_or_si128(_mm_cmpgt_epi8(low, x), _mm_and_si128(_mm_cmpgt_epi8(x, high), _mm_cmpgt_epi8(zero, x)));
    if (_mm_movemask_epi8(strays) != 0xFFFF) break;
    n += 16;
  }
#endif
  while (n < end && BeginsNoCharacter(s[n])) ++n;
  if (width == 1) {
    std::memset(o, static_cast<int>(v & 0xFF), n - i);
    o += n - i;
  } else {
    for (std::size_t k = i; k < n; ++k) {
      *o++ = static_cast<char>((v >> 8) & 0xFF);
      *o++ = static_cast<char>(v & 0xFF);
    }
  }
  i = n;
  return o;
}

}  // namespace

std::string Utf8ToGbk(std::string_view utf8) {
  // GBK never needs more bytes than UTF-8 for the same characters.
  return ConvertChunked(
      utf8, utf8.size(), [](std::string_view s, std::size_t& i) { return DecodeUtf8(s, i); },
      [](char* o, char32_t cp) { return PutGbk(o, cp); }, PutStraysAsGbk);
}

std::size_t GbkLengthOfUtf8(std::string_view utf8) {
  std::size_t n = 0;
  for (std::size_t i = 0; i < utf8.size();) {
    if (const std::size_t run = AsciiRun(utf8, i, utf8.size())) {
      n += run;
      i += run;
      continue;
    }
    n += GbkLength(DecodeUtf8(utf8, i));
  }
  return n;
}

std::size_t GbkOffsetOfUtf8Offset(std::string_view gbk, std::size_t utf8Offset) {
  std::size_t i = 0;
  std::size_t utf8 = 0;
  while (i < gbk.size() && utf8 < utf8Offset) {
    const std::size_t want = utf8Offset - utf8;
    if (const std::size_t n = AsciiRun(gbk, i, want < gbk.size() - i ? i + want : gbk.size())) {
      i += n;
      utf8 += n;
      continue;
    }
    // The same reading of the bytes as GbkToUtf8's, so that a byte that names
    // no character (its U+FFFD takes three bytes) or the one-byte euro sign 80
    // counts for what it becomes.
    const char32_t cp = DecodeGbk(gbk, i);
    utf8 += cp < 0x80 ? 1 : cp < 0x800 ? 2 : 3;
  }
  return i;
}

namespace {

// Whether the character's GBK form (its own, or its look-alike) is read back
// as the character.
bool ComesBack(char32_t cp) {
  const std::uint32_t v = GbkOf(cp);
  const Byte first = static_cast<Byte>(((v >> 16) & 3) == 2 ? (v >> 8) & 0xFF : v & 0xFF);
  return ((v >> 16) & 3) == 2 ? first >= 0x81 && LookUpPair(first, static_cast<Byte>(v & 0xFF)) == cp
                              : first == 0x80 && cp == 0x20AC;
}

}  // namespace

namespace internal {
bool ComesBackThroughGbk(char32_t cp) { return ComesBack(cp); }
}  // namespace internal

namespace {

// One bit per BMP code point, set for a character that comes back, in two
// tables: the characters of two bytes in UTF-8 (below U+0800) and those of
// three. 8 KB in all, which stay in the first-level cache while whole pages
// are checked. The table of three-byte characters holds no bit below U+0800,
// so that an overlong three-byte form never passes as a character.
//
// Working them out from iconv as a page met its characters cost more than
// reading the page: a Chinese page meets thousands. They are worked out once,
// from this machine's iconv, when the library is built
// (gbk_round_trip_gen.cpp); the library that program links has none.
#if defined(TELVORO_GBK_ROUND_TRIP_BITS)
#include TELVORO_GBK_ROUND_TRIP_BITS
#else
#define TELVORO_TWO_BYTE_BITS 0
#define TELVORO_THREE_BYTE_BITS 0
#endif
constexpr std::array<std::uint64_t, 0x800 / 64> twoByteBits{TELVORO_TWO_BYTE_BITS};
constexpr std::array<std::uint64_t, 0x10000 / 64> threeByteBits{TELVORO_THREE_BYTE_BITS};

// cp is in the BMP.
inline bool KnownToComeBack(char32_t cp) {
  return ((cp < 0x800 ? twoByteBits[cp >> 6] : threeByteBits[cp >> 6]) >> (cp & 63)) & 1;
}

// Whether the low three bytes of w (in reading order) are a three-byte
// character known to come back: its first byte's low four bits and the
// second's low six pick the word of its block of 64, the third's low six the
// bit. The caller has checked the bytes' form.
inline bool ThreeBytesKnown(std::uint64_t w) {
  const std::size_t block = ((w & 0x0F) << 6) | ((w >> 8) & 0x3F);
  return (threeByteBits[block] >> ((w >> 16) & 63)) & 1;
}

// The eight bytes at p in reading order, the first the lowest.
inline std::uint64_t LoadLittle64(const Byte* p) {
  std::uint64_t w;
  std::memcpy(&w, p, sizeof w);
  if constexpr (std::endian::native == std::endian::big) w = __builtin_bswap64(w);
  return w;
}

// A lead byte E0..EF and two continuation bytes; twice over.
constexpr std::uint64_t kThreeMask = 0xC0C0F0, kThreeForm = 0x8080E0;
constexpr std::uint64_t kSixMask = kThreeMask | kThreeMask << 24, kSixForm = kThreeForm | kThreeForm << 24;

}  // namespace

bool Utf8SurvivesGbk(std::string_view utf8) {
  const auto* const p = reinterpret_cast<const Byte*>(utf8.data());
  const std::size_t n = utf8.size();
  std::size_t i = 0;
  for (;;) {
    i += AsciiRun(utf8, i, n);
    if (i == n) return true;
    // Chinese text comes in runs of three-byte characters: two of them are
    // read at a time from one load, or one, where eight bytes are left and
    // the characters are known; the top bit of the byte after them tells
    // whether the run goes on. Everything else is read one character at a
    // time below.
    for (;;) {
      if (n - i >= 8) {
        const std::uint64_t w = LoadLittle64(p + i);
        if ((w & kSixMask) == kSixForm && ThreeBytesKnown(w) && ThreeBytesKnown(w >> 24)) {
          i += 6;
          if (((w >> 48) & 0x80) == 0) break;
          continue;
        }
        if ((w & kThreeMask) == kThreeForm && ThreeBytesKnown(w)) {
          i += 3;
          if (((w >> 24) & 0x80) == 0) break;
          continue;
        }
      }
      // One character: the two- and three-byte ones without DecodeUtf8's
      // general checks. An overlong three-byte form (E0 80..9F) is no
      // character, and surrogates (ED A0..BF) have no GBK form: both fail, as
      // they do when DecodeUtf8 reads them as U+FFFD. Every sequence cut
      // short or malformed goes the general way.
      const Byte b0 = p[i];
      char32_t cp;
      if (b0 >= 0xE0 && b0 <= 0xEF && n - i >= 3 && (p[i + 1] & 0xC0) == 0x80 && (p[i + 2] & 0xC0) == 0x80) {
        cp = (static_cast<char32_t>(b0 & 0x0F) << 12) | (static_cast<char32_t>(p[i + 1] & 0x3F) << 6) |
             (p[i + 2] & 0x3F);
        if (cp < 0x800) return false;
        i += 3;
      } else if (b0 >= 0xC2 && b0 <= 0xDF && n - i >= 2 && (p[i + 1] & 0xC0) == 0x80) {
        cp = (static_cast<char32_t>(b0 & 0x1F) << 6) | (p[i + 1] & 0x3F);
        i += 2;
      } else {
        // A malformed sequence decodes as U+FFFD, which has no GBK form: it
        // fails too, as does every character beyond the BMP.
        cp = DecodeUtf8(utf8, i);
        if (cp > 0xFFFF) return false;
      }
      if (!KnownToComeBack(cp)) return false;
      if (i == n || p[i] < 0x80) break;
    }
  }
}

std::string GbkToUtf8(std::string_view gbk) {
  return ConvertChunked(
      gbk, gbk.size() + gbk.size() / 2, [](std::string_view s, std::size_t& i) { return DecodeGbk(s, i); },
      [](char* o, char32_t cp) { return PutUtf8(o, cp); },
      [](std::string_view, std::size_t&, char* o, char*) { return o; });
}

std::u16string GbkToUtf16(std::string_view gbk) {
  std::u16string out;
  out.reserve(gbk.size());
  for (std::size_t i = 0; i < gbk.size();) out += static_cast<char16_t>(DecodeGbk(gbk, i));  // GBK lies in the BMP
  return out;
}

std::string Utf16ToGbk(std::u16string_view utf16) {
  std::string out;
  out.reserve(utf16.size() * 2);
  for (std::size_t i = 0; i < utf16.size(); ++i) {
    char32_t cp = utf16[i];
    if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < utf16.size() && utf16[i + 1] >= 0xDC00 && utf16[i + 1] <= 0xDFFF) {
      cp = 0x10000 + ((cp - 0xD800) << 10) + (utf16[i + 1] - 0xDC00);
      ++i;
    }
    char buf[2];
    out.append(buf, static_cast<std::size_t>(PutGbk(buf, cp) - buf));
  }
  return out;
}

std::optional<std::string> ConvertStrict(std::string_view input, const char* from, const char* to) {
  auto name = [](const char* n) -> std::string {
    std::string s = n ? n : "";
    for (char& c : s) c = static_cast<char>(std::toupper(static_cast<Byte>(c)));
    // Code page 936 is what the program means by GBK.
    if (s == "GBK" || s == "GB2312" || s == "936" || s == "CP936") return "CP936";
    if (s == "UTF8" || s == "65001") return "UTF-8";
    return s;
  };
  const std::string f = name(from), t = name(to);
  iconv_t cd = iconv_open(t.c_str(), f.c_str());
  if (cd == reinterpret_cast<iconv_t>(-1)) return std::nullopt;
  std::string out(input.size() * 2 + 16, '\0');
  char* ip = const_cast<char*>(input.data());
  std::size_t il = input.size();
  std::size_t used = 0;
  bool ok = true;
  // One pass over the input, then one to flush any shift state.
  for (bool flushing = false;;) {
    char* op = out.data() + used;
    std::size_t ol = out.size() - used;
    const std::size_t r = flushing ? iconv(cd, nullptr, nullptr, &op, &ol) : iconv(cd, &ip, &il, &op, &ol);
    used = out.size() - ol;
    if (r == static_cast<std::size_t>(-1)) {
      if (errno == E2BIG) {
        out.resize(out.size() * 2);
        continue;
      }
      ok = false;  // EILSEQ or EINVAL: the input does not convert whole
      break;
    }
    if (flushing) break;
    flushing = il == 0;
    if (!flushing) {
      ok = false;
      break;
    }
  }
  iconv_close(cd);
  if (!ok) return std::nullopt;
  out.resize(used);
  return out;
}

}  // namespace telvoro
