#include "resolve/resolve.h"

#include <telvoro/config.h>

#include <re2/re2.h>

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <bit>
#include <chrono>
#include <optional>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include "resolve/declared.h"
#include "resolve/regex_object.h"
#include "resolve/regex_object_internal.h"
#include "resolve/resolve_internal.h"
#include "text/ascii.h"
#include "text/encoding.h"
#include "web/address.h"
#include "web/web_request.h"

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace telvoro {
namespace {

// Pieces of about this size go through the conversions in turn; they stay in
// the cache, and no buffer of the page's size is made.
constexpr std::size_t kPieceBytes = 64 * 1024;

bool FoldedEqual(std::string_view s, std::size_t at, std::string_view lead) {
  for (std::size_t k = 0; k < lead.size(); ++k) {
    char c = s[at + k];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + ('a' - 'A'));
    if (c != lead[k]) return false;
  }
  return true;
}

// The first two bytes of the leads, each with bit 5 set: that turns an ASCII
// capital into its small letter, and where it makes another byte look like a
// lead's, the whole check turns the hit down; so one folding serves all.
struct BytePairs {
  static constexpr std::size_t kMaxPairs = 4;
  std::array<char, kMaxPairs> first{}, second{};
  std::size_t count = 0;
  // False when there is no room for another pair.
  bool Add(char a, char b) {
    a = static_cast<char>(a | 0x20);
    b = static_cast<char>(b | 0x20);
    for (std::size_t k = 0; k < count; ++k) {
      if (first[k] == a && second[k] == b) return true;
    }
    if (count == kMaxPairs) return false;
    first[count] = a;
    second[count++] = b;
    return true;
  }
  bool At(std::string_view text, std::size_t i) const {
    const char a = static_cast<char>(text[i] | 0x20), b = static_cast<char>(text[i + 1] | 0x20);
    for (std::size_t k = 0; k < count; ++k) {
      if (first[k] == a && second[k] == b) return true;
    }
    return false;
  }
};

// The first place at or after i where one of the pairs stands, or the text's
// size when there is none.
using PairScan = std::size_t (*)(std::string_view text, std::size_t i, const BytePairs& pairs);

std::size_t ScanTail(std::string_view text, std::size_t i, const BytePairs& pairs) {
  for (; i + 1 < text.size(); ++i) {
    if (pairs.At(text, i)) return i;
  }
  return text.size();
}

#if defined(__x86_64__)
// Sixteen places at a time, with the SSE2 of every x86-64.
template <std::size_t kPairs>
std::size_t ScanSse2(std::string_view text, std::size_t i, const BytePairs& pairs) {
  const char* const p = text.data();
  const __m128i fold = _mm_set1_epi8(0x20);
  __m128i first[kPairs], second[kPairs];
  for (std::size_t k = 0; k < kPairs; ++k) {
    first[k] = _mm_set1_epi8(pairs.first[k]);
    second[k] = _mm_set1_epi8(pairs.second[k]);
  }
  // Both loads end at or before the text's end.
  for (; i + 17 <= text.size(); i += 16) {
    const __m128i a = _mm_or_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i)), fold);
    const __m128i b = _mm_or_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i + 1)), fold);
    __m128i hit = _mm_and_si128(_mm_cmpeq_epi8(a, first[0]), _mm_cmpeq_epi8(b, second[0]));
    for (std::size_t k = 1; k < kPairs; ++k) {
      hit = _mm_or_si128(hit, _mm_and_si128(_mm_cmpeq_epi8(a, first[k]), _mm_cmpeq_epi8(b, second[k])));
    }
    if (const auto hits = static_cast<unsigned>(_mm_movemask_epi8(hit)); hits != 0) {
      return i + static_cast<std::size_t>(std::countr_zero(hits));
    }
  }
  return ScanTail(text, i, pairs);
}

// Thirty-two places at a time where the processor has AVX2.
template <std::size_t kPairs>
__attribute__((target("avx2"))) std::size_t ScanAvx2(std::string_view text, std::size_t i, const BytePairs& pairs) {
  const char* const p = text.data();
  const __m256i fold = _mm256_set1_epi8(0x20);
  __m256i first[kPairs], second[kPairs];
  for (std::size_t k = 0; k < kPairs; ++k) {
    first[k] = _mm256_set1_epi8(pairs.first[k]);
    second[k] = _mm256_set1_epi8(pairs.second[k]);
  }
  for (; i + 33 <= text.size(); i += 32) {
    const __m256i a = _mm256_or_si256(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + i)), fold);
    const __m256i b = _mm256_or_si256(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + i + 1)), fold);
    __m256i hit = _mm256_and_si256(_mm256_cmpeq_epi8(a, first[0]), _mm256_cmpeq_epi8(b, second[0]));
    for (std::size_t k = 1; k < kPairs; ++k) {
      hit = _mm256_or_si256(hit, _mm256_and_si256(_mm256_cmpeq_epi8(a, first[k]), _mm256_cmpeq_epi8(b, second[k])));
    }
    if (const auto hits = static_cast<unsigned>(_mm256_movemask_epi8(hit)); hits != 0) {
      return i + static_cast<std::size_t>(std::countr_zero(hits));
    }
  }
  return ScanSse2<kPairs>(text, i, pairs);
}
#endif

std::size_t ScanSse2Any(std::string_view text, std::size_t i, const BytePairs& pairs) {
#if defined(__x86_64__)
  switch (pairs.count) {
    case 1: return ScanSse2<1>(text, i, pairs);
    case 2: return ScanSse2<2>(text, i, pairs);
    case 3: return ScanSse2<3>(text, i, pairs);
    case 4: return ScanSse2<4>(text, i, pairs);
  }
#endif
  return ScanTail(text, i, pairs);
}

#if defined(__x86_64__)
std::size_t ScanAvx2Any(std::string_view text, std::size_t i, const BytePairs& pairs) {
  switch (pairs.count) {
    case 1: return ScanAvx2<1>(text, i, pairs);
    case 2: return ScanAvx2<2>(text, i, pairs);
    case 3: return ScanAvx2<3>(text, i, pairs);
    case 4: return ScanAvx2<4>(text, i, pairs);
  }
  return ScanTail(text, i, pairs);
}
#endif

PairScan ChosenPairScan() {
  static const PairScan chosen = [] {
#if defined(__x86_64__)
    if (__builtin_cpu_supports("avx2")) return &ScanAvx2Any;
#endif
    return &ScanSse2Any;
  }();
  return chosen;
}

}  // namespace

// The page as the patterns see it, gathered from the decoder: the page itself
// when it needs no change.
PreparedSubject PreparePage(std::shared_ptr<const Bytes> body, std::string_view page) {
  std::size_t inPlace = 0;  // bytes of the page given out as they stand
  std::shared_ptr<std::string> rebuilt;
  internal::PageDecoder decoder;
  decoder.ReadLast(page, [&](std::string_view text) {
    if (!rebuilt && text.data() == page.data() + inPlace) {
      inPlace += text.size();
      return;
    }
    if (!rebuilt) rebuilt = std::make_shared<std::string>(page.substr(0, inPlace));
    rebuilt->append(text);
  });
  PreparedSubject prepared;
  if (rebuilt) {
    prepared.utf8 = *rebuilt;
    prepared.owner = std::move(rebuilt);
  } else {
    prepared.utf8 = page;
    prepared.owner = std::move(body);
  }
  return prepared;
}

Text DecodePage(const Text& page) { return Text::FromUtf8(page.bytes()); }

namespace internal {

const Row kRows[3] = {
    {"value=\"http://(.*?)swf\" >", "value=\"http://", "swf\" >"},
    {",icode: '(.*?)' ", ",icode: '", "' "},
    {"value=\"(.*?);autoplay=0", "value=\"", ";autoplay=0"},
};

// The engine reads a page case-insensitively at about a byte a cycle; this
// finds where it may begin an order of magnitude faster: the first two bytes
// of the leads compared many places at a time, each hit checked whole.
void FindLeads(std::string_view text, std::span<const std::string_view> leads, std::span<std::size_t> at) {
  const std::size_t n = text.size();
  std::size_t left = 0;  // leads not found yet
  for (std::size_t k = 0; k < leads.size(); ++k) {
    at[k] = std::string_view::npos;
    if (leads[k].size() <= n) ++left;
  }
  // Whether a lead not found yet stands at i.
  const auto check = [&](std::size_t i) {
    bool found = false;
    for (std::size_t k = 0; k < leads.size(); ++k) {
      if (at[k] == std::string_view::npos && i + leads[k].size() <= n && FoldedEqual(text, i, leads[k])) {
        at[k] = i;
        --left;
        found = true;
      }
    }
    return found;
  };
  // The pairs of the leads not found yet: a lead found no longer makes hits
  // (a page of one lead over and over is searched for the others at full
  // speed). False when they do not fit.
  BytePairs pairs;
  const auto choosePairs = [&] {
    pairs = BytePairs();
    for (std::size_t k = 0; k < leads.size(); ++k) {
      if (at[k] != std::string_view::npos) continue;
      if (leads[k].size() < 2 || !pairs.Add(leads[k][0], leads[k][1])) return false;
    }
    return true;
  };
  if (!choosePairs()) {
    for (std::size_t i = 0; left > 0 && i <= n; ++i) check(i);
    return;
  }
  const PairScan scan = ChosenPairScan();
  for (std::size_t i = 0; left > 0; ++i) {
    i = scan(text, i, pairs);
    if (i == n) return;
    if (check(i)) choosePairs();
  }
}

std::size_t FindLead(std::string_view text, std::string_view lead) {
  std::size_t at = std::string_view::npos;
  FindLeads(text, std::span(&lead, 1), std::span(&at, 1));
  return at;
}

namespace {

bool IsIdCharacter(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '=';
}

std::size_t IdEnd(std::string_view text, std::size_t i) {
  while (i < text.size() && IsIdCharacter(text[i])) ++i;
  return i;
}

bool StartsFolded(std::string_view text, std::string_view lower) {
  return text.size() >= lower.size() && FoldedEqual(text, 0, lower);
}

// The id of a vcode whose lead stands at `at`; empty when no id follows it as
// it must. Blanks are the space and the full-width space, here in UTF-8.
std::string_view VcodeIdAt(std::string_view text, std::size_t at) {
  std::size_t i = at + kVcodeLead.size();
  const auto blanks = [&] {
    for (;;) {
      if (i < text.size() && text[i] == ' ') {
        ++i;
      } else if (text.substr(i).starts_with("\xE3\x80\x80")) {
        i += 3;
      } else {
        return;
      }
    }
  };
  blanks();
  if (i == text.size() || text[i] != ':') return {};
  ++i;
  blanks();
  if (i == text.size() || text[i] != '\'') return {};
  const std::size_t begin = ++i;
  i = IdEnd(text, i);
  if (i == begin || i == text.size() || text[i] != '\'') return {};
  return text.substr(begin, i - begin);
}

// The pages of the first site's family that name a video by its id: the host,
// what stands in front of the id and after it.
struct FamilyAddress {
  std::string_view host;
  std::string_view before;
  std::string_view after;
  bool afterOptional;
  bool flashPlayer;  // ids of digits only are the site's older numbers
};
constexpr FamilyAddress kFamilyAddresses[] = {
    {"v.youku.com", "/v_show/id_", ".html", false, false},
    {"m.youku.com", "/video/id_", ".html", false, false},
    {"play.tudou.com", "/v_show/id_", ".html", true, false},
    {"video.tudou.com", "/v/", ".html", false, false},
    {"player.youku.com", "/player.php/sid/", "/v.swf", false, true},
};

std::string IdOfFamilyAddress(std::string_view address, bool flashPlayerOnly) {
  if (StartsFolded(address, "http://")) {
    address.remove_prefix(7);
  } else if (StartsFolded(address, "https://")) {
    address.remove_prefix(8);
  } else if (const std::size_t marker = address.find("://");
             marker != std::string_view::npos && marker < address.find('/')) {
    return {};  // another scheme
  }
  const std::size_t hostEnd = std::min(address.find_first_of("/?#"), address.size());
  const std::string_view host = address.substr(0, hostEnd);
  std::string_view rest = address.substr(hostEnd);
  for (const FamilyAddress& family : kFamilyAddresses) {
    if (flashPlayerOnly && !family.flashPlayer) continue;
    if (host.size() != family.host.size() || !FoldedEqual(host, 0, family.host)) continue;
    if (!rest.starts_with(family.before)) return {};
    rest.remove_prefix(family.before.size());
    const std::size_t idEnd = IdEnd(rest, 0);
    const std::string_view id = rest.substr(0, idEnd);
    rest.remove_prefix(idEnd);
    if (rest.starts_with(family.after)) {
      rest.remove_prefix(family.after.size());
    } else if (!family.afterOptional) {
      return {};
    }
    if (id.empty() || !(rest.empty() || rest.front() == '?' || rest.front() == '#')) return {};
    if (family.flashPlayer && id.find_first_not_of("0123456789") == std::string_view::npos) return IdOfNumber(id);
    return std::string(id);
  }
  return {};
}

}  // namespace

VcodeMatch FindVcode(std::string_view text) {
  for (std::size_t from = 0; from < text.size();) {
    const std::size_t at = FindLead(text.substr(from), kVcodeLead);
    if (at == std::string_view::npos) break;
    if (const std::string_view id = VcodeIdAt(text, from + at); !id.empty()) return {from + at, id};
    from += at + 1;
  }
  return {};
}

std::string YoukuIdOfAddress(std::string_view address) { return IdOfFamilyAddress(address, false); }

std::string YoukuIdOfFlashAddress(std::string_view address) { return IdOfFamilyAddress(address, true); }

std::string IdOfNumber(std::string_view digits) {
  // Four times the number in decimal, without leading zeros.
  std::string times(digits.size() + 1, '0');
  int carry = 0;
  for (std::size_t k = digits.size(); k-- > 0;) {
    const int d = (digits[k] - '0') * 4 + carry;
    times[k + 1] = static_cast<char>('0' + d % 10);
    carry = d / 10;
  }
  times[0] = static_cast<char>('0' + carry);
  times.erase(0, std::min(times.find_first_not_of('0'), times.size() - 1));
  static constexpr char kBase64[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string id = "X";
  for (std::size_t i = 0; i < times.size(); i += 3) {
    const std::size_t n = std::min<std::size_t>(3, times.size() - i);
    std::uint32_t group = 0;
    for (std::size_t k = 0; k < 3; ++k) {
      group = (group << 8) | (k < n ? static_cast<unsigned char>(times[i + k]) : 0u);
    }
    for (std::size_t k = 0; k < 4; ++k) id += k <= n ? kBase64[(group >> (18 - 6 * k)) & 0x3F] : '=';
  }
  return id;
}

Text EmbedPlayer(std::string_view id) {
  return Text(std::string(config::kYoukuEmbedOrigin) + "/embed/" + std::string(id));
}

namespace {

bool IsContinuation(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

// How many continuation bytes a UTF-8 lead byte asks for; 0 for any other byte.
std::size_t ContinuationsOf(char c) {
  const auto b = static_cast<unsigned char>(c);
  return b >= 0xC2 && b <= 0xDF ? 1 : b >= 0xE0 && b <= 0xEF ? 2 : b >= 0xF0 && b <= 0xF4 ? 3 : 0;
}

// The conversions read a character from its first byte and at most three
// continuation bytes after it; a byte that is no continuation byte always
// begins a character, and so does a continuation byte with three of them in
// front of it. Cut there, text converts piece by piece as it does whole.
// A place to cut at p or up to three bytes before it; s begins a character
// and p >= 4.
std::size_t CutAtOrBefore(std::string_view s, std::size_t p) {
  for (std::size_t q = p; q + 3 >= p; --q) {
    if (!IsContinuation(s[q])) return q;
  }
  return p;
}

// The length of the end of s that may be a character the next bytes
// complete: a lead byte and fewer continuation bytes than it asks for.
std::size_t IncompleteEnd(std::string_view s) {
  for (std::size_t k = 1; k <= 3 && k <= s.size(); ++k) {
    const char c = s[s.size() - k];
    if (!IsContinuation(c)) return ContinuationsOf(c) >= k ? k : 0;
  }
  return 0;
}

}  // namespace

void PageDecoder::Decode(std::string_view piece, const Out& out) {
  if (piece.empty()) return;
  if (Utf8SurvivesGbk(piece)) {
    out(piece);
  } else {
    out(GbkToUtf8(Utf8ToGbk(piece)));
  }
}

void PageDecoder::Read(std::string_view bytes, const Out& out) { Take(bytes, false, out); }

void PageDecoder::ReadLast(std::string_view bytes, const Out& out) { Take(bytes, true, out); }

void PageDecoder::Finish(const Out& out) { Take({}, true, out); }

void PageDecoder::Restart() noexcept {
  held_.clear();
  ended_ = false;
}

void PageDecoder::Take(std::string_view bytes, bool last, const Out& out) {
  if (ended_) return;
  // The page ends at its first zero byte.
  if (const void* zero = bytes.empty() ? nullptr : std::memchr(bytes.data(), 0, bytes.size())) {
    bytes = bytes.substr(0, static_cast<std::size_t>(static_cast<const char*>(zero) - bytes.data()));
    last = true;
  }
  if (last) ended_ = true;
  if (!held_.empty()) {
    // The held character takes the continuation bytes it still asks for;
    // the first byte that is none ends it sooner.
    const std::size_t missing = ContinuationsOf(held_[0]) + 1 - held_.size();
    std::size_t n = 0;
    while (n < missing && n < bytes.size() && IsContinuation(bytes[n])) ++n;
    held_.append(bytes.substr(0, n));
    bytes.remove_prefix(n);
    if (n < missing && bytes.empty() && !last) return;
    if (Cancelled()) return;
    Decode(held_, out);
    held_.clear();
  }
  const std::size_t whole = bytes.size() - (last ? 0 : IncompleteEnd(bytes));
  for (std::size_t begin = 0; begin < whole;) {
    if (Cancelled()) return;
    const std::size_t end = whole - begin > kPieceBytes ? CutAtOrBefore(bytes, begin + kPieceBytes) : whole;
    Decode(bytes.substr(begin, end - begin), out);
    begin = end;
  }
  held_.assign(bytes.substr(whole));
}

HeldLine::~HeldLine() {
  if (capacity_ != 0) munmap(data_, capacity_);
}

namespace {
// A line's memory: first a small mapping, then large pages. A line of up to
// one large page keeps its memory for the next one.
constexpr std::size_t kSmallLineBytes = 64 * 1024;
constexpr std::size_t kLargePageBytes = 2 << 20;

// A mapping of size bytes (a multiple of the large page) that begins on a
// large page's boundary, for the kernel to fill with large pages.
void* MapLargePages(std::size_t size) {
  void* const mapped =
      mmap(nullptr, size + kLargePageBytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (mapped == MAP_FAILED) return MAP_FAILED;
  const auto at = reinterpret_cast<std::uintptr_t>(mapped);
  const std::uintptr_t aligned = (at + kLargePageBytes - 1) & ~(kLargePageBytes - 1);
  if (aligned > at) munmap(mapped, aligned - at);
  if (const std::size_t after = at + kLargePageBytes - aligned) munmap(reinterpret_cast<char*>(aligned + size), after);
  return reinterpret_cast<void*>(aligned);
}
}  // namespace

// On this virtual machine the first touch of each small page costs a fault
// dear enough that a long line filled page by page cost more than reading the
// rest of the page did; a large page takes one fault for 2 MiB. So a line
// longer than the small mapping goes to large pages at once, and grows there
// in place.
void HeldLine::Append(std::string_view text) {
  if (text.empty()) return;
  if (text.size() > capacity_ - size_) {
    const std::size_t needed = size_ + text.size();
    void* grown = MAP_FAILED;
    std::size_t capacity = kSmallLineBytes;
    if (capacity_ == 0 && needed <= kSmallLineBytes) {
      grown = mmap(nullptr, capacity, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    } else {
      capacity = std::max(capacity_ * 2, needed);
      capacity = (capacity + kLargePageBytes - 1) / kLargePageBytes * kLargePageBytes;
      if (capacity_ >= kLargePageBytes) {
        grown = mremap(data_, capacity_, capacity, MREMAP_MAYMOVE);
      } else if ((grown = MapLargePages(capacity)) != MAP_FAILED) {
        if (capacity_ != 0) {
          std::memcpy(grown, data_, size_);
          munmap(data_, capacity_);
        }
      }
      if (grown != MAP_FAILED) madvise(grown, capacity, MADV_HUGEPAGE);
    }
    if (grown == MAP_FAILED) throw std::bad_alloc();
    data_ = static_cast<char*>(grown);
    capacity_ = capacity;
  }
  std::memcpy(data_ + size_, text.data(), text.size());
  size_ += text.size();
}

void HeldLine::KeepLast(std::size_t n) noexcept {
  std::memmove(data_, data_ + size_ - n, n);
  size_ = n;
}

void HeldLine::Clear() noexcept {
  size_ = 0;
  if (capacity_ > kLargePageBytes) {
    munmap(data_, capacity_);
    data_ = nullptr;
    capacity_ = 0;
  }
}

PageSearch::PageSearch(const std::atomic<bool>* cancelled) : cancelled_(cancelled), decoder_(cancelled) {}

PageSearch::~PageSearch() = default;

void PageSearch::Restart() noexcept {
  decoder_.Restart();
  line_.Clear();
  for (Found& found : found_) {
    found.settled = false;
    found.capture = Text();
  }
  answered_ = false;
  lineHasLead_ = false;
  vcodeSettled_ = false;
  vcode_.clear();
}

void PageSearch::Read(std::string_view bytes) {
  if (answered_ || Cancelled()) return;
  decoder_.Read(bytes, [this](std::string_view text) { Take(text); });
}

void PageSearch::ReadLast(std::string_view bytes) {
  if (answered_ || Cancelled()) return;
  decoder_.ReadLast(bytes, [this](std::string_view text) { Take(text); });
}

Text PageSearch::Finish() {
  if (!answered_ && !Cancelled()) decoder_.Finish([this](std::string_view text) { Take(text); });
  // The page's last line, which no line feed ends.
  if (!line_.empty()) SearchLines(line_.View());
  line_.Clear();
  lineHasLead_ = false;
  if (Cancelled()) return Text();
  if (const Text& g = found_[0].capture; !g.empty()) return Text("http://") + g + Text("swf");
  if (const Text& g = found_[1].capture; !g.empty()) {
    return Text("http://") + Text(config::kTudouWebHost) + Text("/v/") + g + Text("/v.swf");
  }
  return found_[2].capture;
}

// Whole lines go to the rows; the line not yet ended waits for the rest.
void PageSearch::Take(std::string_view text) {
  if (answered_ || Cancelled()) return;
  const void* lastFeedAt = text.empty() ? nullptr : memrchr(text.data(), '\n', text.size());
  if (lastFeedAt == nullptr) {
    HoldLine(text);
    return;
  }
  const auto lastFeed = static_cast<std::size_t>(static_cast<const char*>(lastFeedAt) - text.data());
  std::string_view lines = text.substr(0, lastFeed + 1);
  if (!line_.empty()) {
    const std::size_t firstFeed = text.find('\n');
    line_.Append(text.substr(0, firstFeed + 1));
    SearchLines(line_.View());
    lines.remove_prefix(firstFeed + 1);
  }
  SearchLines(lines);
  line_.Clear();
  lineHasLead_ = false;
  HoldLine(text.substr(lastFeed + 1));
}

// Every match and every vcode begins with a lead, and is read from there on:
// of a line without a lead nothing is kept but its end, which may be the
// beginning of one. A long line of no lead (a page without line feeds) is so
// read in the memory of a short one.
void PageSearch::HoldLine(std::string_view text) {
  if (text.empty()) return;
  const std::size_t before = line_.View().size();
  line_.Append(text);
  if (lineHasLead_) return;
  static const std::array<std::string_view, std::size(kRows) + 1> kLeads = {kRows[0].lead, kRows[1].lead,
                                                                            kRows[2].lead, kVcodeLead};
  static const std::size_t kLongest =
      std::max({kLeads[0].size(), kLeads[1].size(), kLeads[2].size(), kLeads[3].size()});
  std::array<std::size_t, std::size(kLeads)> at{};
  // Only the bytes held before this text that a lead beginning there could
  // still reach into are read again.
  const std::size_t from = before < kLongest ? 0 : before - (kLongest - 1);
  FindLeads(line_.View().substr(from), kLeads, at);
  std::size_t first = std::string_view::npos;
  for (const std::size_t a : at) first = std::min(first, a);
  if (first != std::string_view::npos) {
    lineHasLead_ = true;
    line_.KeepLast(line_.View().size() - from - first);
  } else {
    line_.KeepLast(std::min(line_.View().size(), kLongest - 1));
  }
}

namespace {
// The long scans look at the cancel flag between stretches of this size:
// each takes well under a millisecond.
constexpr std::size_t kStretchBytes = 1 << 20;
}  // namespace

// A lead's first place in the text is in the first stretch that holds it
// whole: each stretch reaches as far past its end as the longest lead, less one.
void PageSearch::FindLeadsPatiently(std::string_view text, std::span<const std::string_view> leads,
                                    std::span<std::size_t> at) const {
  std::size_t longest = 0;
  for (std::size_t k = 0; k < leads.size(); ++k) {
    at[k] = std::string_view::npos;
    longest = std::max(longest, leads[k].size());
  }
  std::array<std::string_view, std::size(kRows) + 1> wanted;
  std::array<std::size_t, std::size(kRows) + 1> index{}, found{};
  for (std::size_t from = 0; from < text.size(); from += kStretchBytes) {
    if (from > 0 && Cancelled()) return;
    std::size_t count = 0;
    for (std::size_t k = 0; k < leads.size(); ++k) {
      if (at[k] != std::string_view::npos) continue;
      wanted[count] = leads[k];
      index[count++] = k;
    }
    if (count == 0) return;
    FindLeads(text.substr(from, kStretchBytes + longest - 1), std::span(wanted).first(count),
              std::span(found).first(count));
    for (std::size_t j = 0; j < count; ++j) {
      if (found[j] != std::string_view::npos) at[index[j]] = from + found[j];
    }
  }
}

std::size_t PageSearch::FindPatiently(std::string_view text, std::string_view lead) const {
  std::size_t at = std::string_view::npos;
  FindLeadsPatiently(text, std::span(&lead, 1), std::span(&at, 1));
  return at;
}

// The place of the first line feed at or after from, or the text's size.
std::size_t PageSearch::LineEndPatiently(std::string_view text, std::size_t from) const {
  while (from < text.size()) {
    const std::size_t n = std::min(kStretchBytes, text.size() - from);
    if (const void* feed = std::memchr(text.data() + from, '\n', n)) {
      return static_cast<std::size_t>(static_cast<const char*>(feed) - text.data());
    }
    from += n;
    if (Cancelled()) break;
  }
  return text.size();
}

// A row whose first match was seen, or behind a row that gave an address, is
// not searched again. The vcode is looked for in the same lines, from its
// lead's first place, until its first match is seen.
void PageSearch::SearchLines(std::string_view lines) {
  if (answered_ || Cancelled()) return;
  // The rows still searched, and the vcode while it is, their leads looked
  // for in one pass.
  std::array<std::size_t, std::size(kRows)> rows{};
  std::array<std::size_t, std::size(kRows) + 1> at{};
  std::array<std::string_view, std::size(kRows) + 1> leads;
  std::size_t searched = 0;
  for (std::size_t row = 0; row < found_.size(); ++row) {
    if (found_[row].settled) {
      if (!found_[row].capture.empty()) break;
      continue;
    }
    rows[searched] = row;
    leads[searched++] = kRows[row].lead;
  }
  const std::size_t vcode = vcodeSettled_ ? searched : searched + 1;
  leads[searched] = kVcodeLead;
  FindLeadsPatiently(lines, std::span(leads).first(vcode), std::span(at).first(vcode));
  if (vcode > searched) {
    for (std::size_t from = at[searched]; from != std::string_view::npos && !Cancelled();) {
      if (const std::string_view id = VcodeIdAt(lines, from); !id.empty()) {
        vcodeSettled_ = true;
        vcode_ = id;
        answered_ = Answered();
        break;
      }
      const std::size_t next = FindPatiently(lines.substr(from + 1), kVcodeLead);
      from = next == std::string_view::npos ? next : from + 1 + next;
    }
  }
  for (std::size_t k = 0; k < searched && !answered_ && !Cancelled(); ++k) {
    if (at[k] != std::string_view::npos) SearchRow(rows[k], lines, at[k]);
  }
}

// A row's first match in the lines begins at the first lead of the first line
// where its tail stands after that lead: "(.*?)" takes anything but a line
// feed, and a later lead on the same line has no tail that the first lacks.
// Its capture ends at the first tail after the lead. So each line is read
// twice at most, whatever it holds, and the engine reads no more than the
// match it confirms, which is short: a match whose capture would be longer
// than any address settles the row with nothing, unread by the engine.
void PageSearch::SearchRow(std::size_t row, std::string_view lines, std::size_t lead) {
  const std::string_view leadText = kRows[row].lead, tail = kRows[row].tail;
  while (lead != std::string_view::npos && !Cancelled()) {
    const std::size_t from = lead + leadText.size();
    const std::size_t lineEnd = LineEndPatiently(lines, from);
    const std::size_t capture = FindPatiently(lines.substr(from, lineEnd - from), tail);
    if (capture != std::string_view::npos && capture > kLongestCapture) {
      found_[row].settled = true;
      answered_ = Answered();
      return;
    }
    if (capture != std::string_view::npos) {
      // Compiled on first use: most pages hold the leads of one row or none.
      if (!engines_[row]) engines_[row] = MakeEngine(Text(kRows[row].pattern));
      re2::StringPiece groups[2];
      if (engines_[row] && engines_[row]->Match(re2::StringPiece(lines.data(), lines.size()), lead,
                                                from + capture + tail.size(), re2::RE2::ANCHOR_START, groups, 2)) {
        found_[row].settled = true;
        found_[row].capture = Text(Utf8ToGbk(std::string_view(groups[1].data(), groups[1].size())));
        answered_ = Answered();
        return;
      }
    }
    if (lineEnd == lines.size()) return;
    const std::size_t next = FindPatiently(lines.substr(lineEnd + 1), leadText);
    lead = next == std::string_view::npos ? next : lineEnd + 1 + next;
  }
}

// Whether what was seen so far decides the address: every row in front of the
// first one with a capture has its first match, which captured nothing; with
// no capture at all, the vcode is needed too.
bool PageSearch::Answered() const {
  for (const Found& found : found_) {
    if (!found.settled) return false;
    if (!found.capture.empty()) return true;
  }
  return vcodeSettled_;
}

int PageSearch::Row() const {
  for (std::size_t row = 0; row < found_.size(); ++row) {
    if (!found_[row].capture.empty()) return static_cast<int>(row) + 1;
  }
  return 0;
}

Text PlayerAddressInBody(std::shared_ptr<const Bytes> body, const std::atomic<bool>* cancelled) {
  PageSearch search(cancelled);
  search.ReadLast(std::string_view(reinterpret_cast<const char*>(body->data()), body->size()));
  return search.Finish();
}

Text PlayerAddressOfPage(const Text& pageAddress, PageSearch& search) {
  if (Text row = search.Finish(); !row.empty()) return row;
  if (!search.VcodeId().empty()) return EmbedPlayer(search.VcodeId());
  const std::string id = YoukuIdOfAddress(Trim(pageAddress).bytes());
  return id.empty() ? Text() : EmbedPlayer(id);
}

}  // namespace internal

// The page is searched as it arrives, while its bytes are still in the cache,
// and is never held whole.
Text ResolvePlayerAddress(const Text& pageAddress, const std::atomic<bool>* cancelled) {
  return ResolvePlayer(pageAddress, cancelled).address;
}

std::string_view SourceName(PlayerSource source) {
  switch (source) {
    case PlayerSource::kNone: return "";
    case PlayerSource::kRow1: return "row 1";
    case PlayerSource::kRow2: return "row 2";
    case PlayerSource::kRow3: return "row 3";
    case PlayerSource::kYouku: return "youku";
    case PlayerSource::kTwitterPlayer: return "twitter:player";
    case PlayerSource::kOgVideo: return "og:video";
    case PlayerSource::kEmbedUrl: return "embedUrl";
    case PlayerSource::kContentUrl: return "contentUrl";
    case PlayerSource::kOembed: return "oembed";
    case PlayerSource::kMedia: return "media";
  }
  return "";
}

namespace {

// The page goes to the rows' search as it arrives; its first bytes are kept
// besides, for what the page declares, which is read only when nothing else
// gives an address.
class PageTee final : public BodyReader {
 public:
  explicit PageTee(internal::PageSearch& search) : search_(search) {}
  void Restart() noexcept override {
    search_.Restart();
    kept.clear();
  }
  void Read(std::string_view bytes) override {
    search_.Read(bytes);
    // Room for all that is kept, at once: growing would copy it again and
    // again; pages not written to cost nothing.
    if (kept.capacity() == 0) kept.reserve(internal::kDeclaredPageBytes);
    if (kept.size() < internal::kDeclaredPageBytes) {
      kept.append(bytes.substr(0, std::min(bytes.size(), internal::kDeclaredPageBytes - kept.size())));
    }
  }
  std::string kept;

 private:
  internal::PageSearch& search_;
};

// Whether what the user gave names a host at all: a scheme, or a dot or a
// port in its host. A word typed in the box is no address that failed.
bool NamesHost(const Text& pageAddress) {
  const std::string& a = pageAddress.bytes();
  const std::size_t marker = a.find("://");
  if (marker != std::string::npos && marker < a.find('/')) return true;
  const std::string host = UrlHost(pageAddress, true).bytes();
  return host.find_first_of(".:") != std::string::npos;
}

PageFailure FailureOf(const WebRequestOutcome& outcome) {
  using Error = WebRequestOutcome::Error;
  switch (outcome.error) {
    case Error::kNone: return outcome.status >= 400 ? PageFailure::kHttpStatus : PageFailure::kNone;
    case Error::kNoSuchHost: return PageFailure::kNoSuchHost;
    case Error::kRefused: return PageFailure::kRefused;
    case Error::kTimedOut: return PageFailure::kTimedOut;
    case Error::kInsecure: return PageFailure::kInsecure;
    // A page past the download's bound came, and was more than any page.
    case Error::kTooLarge:
    case Error::kNoAddress:
    case Error::kCancelled: return PageFailure::kNone;
    case Error::kPeerRefused:
    case Error::kOther: return PageFailure::kOther;
  }
  return PageFailure::kOther;
}

bool IsAscii(std::string_view s) {
  return std::all_of(s.begin(), s.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// The charset that a Content-Type names, for a page that names none itself.
std::string CharsetOf(std::string_view contentType) {
  const std::string lower = ascii::Lower(contentType);
  const std::size_t at = lower.find("charset=");
  if (at == std::string::npos) return {};
  std::string_view value = std::string_view(contentType).substr(at + 8);
  if (!value.empty() && (value.front() == '"' || value.front() == '\'')) value.remove_prefix(1);
  const std::size_t end = value.find_first_of("\"'; \t");
  return std::string(value.substr(0, std::min(end, value.size())));
}

}  // namespace

PlayerResolution ResolvePlayer(const Text& pageAddress, const std::atomic<bool>* cancelled) {
  PlayerResolution resolution;
  const auto given_up = [cancelled] { return cancelled != nullptr && cancelled->load(); };
  internal::PageSearch search(cancelled);
  PageTee tee(search);
  WebRequestOutcome outcome;
  WebRequestOptions options;
  options.cancelled = cancelled;
  options.bodyReader = &tee;
  options.outcome = &outcome;
  // A movie pasted as it is plays as it is: its bytes are no page.
  options.stopAtHeaders = [](std::string_view type) { return internal::IsMediaType(type); };
  WebRequest(pageAddress, options);
  if (given_up()) return {};

  // The sites' own patterns first, then the first site's embed player, as always.
  resolution.address = search.Finish();
  if (given_up()) return {};
  if (!resolution.address.empty()) {
    resolution.source = static_cast<PlayerSource>(static_cast<int>(PlayerSource::kRow1) + search.Row() - 1);
    return resolution;
  }
  std::string id = search.VcodeId();
  if (id.empty()) id = internal::YoukuIdOfAddress(Trim(pageAddress).bytes());
  if (!id.empty()) {
    resolution.address = internal::EmbedPlayer(id);
    resolution.source = PlayerSource::kYouku;
    return resolution;
  }

  internal::PageOrigin origin;
  origin.address = outcome.finalAddress;
  origin.charset = CharsetOf(outcome.contentType);
  origin.local = IsLocalNetworkAddress(outcome.peerAddress);
  if (outcome.stoppedAtHeaders && outcome.status < 400) {
    if (IsWebAddress(origin.address) && origin.address.size() <= internal::kLongestAddress && IsAscii(origin.address)) {
      resolution.address = Text(origin.address);
      resolution.source = PlayerSource::kMedia;
    }
    return resolution;
  }
  if (outcome.status > 0 && !origin.address.empty()) {
    const internal::DeclaredPlayer declared = internal::ReadDeclarations(tee.kept, origin, cancelled);
    tee.kept = std::string();
    std::optional<internal::Declaration> player = declared.player;
    if (!player && !declared.oembed.empty() && !given_up()) {
      if (std::optional<std::string> embedded = internal::FetchOembedPlayer(declared.oembed, origin, cancelled)) {
        player = internal::Declaration{PlayerSource::kOembed, std::move(*embedded)};
      }
    }
    if (given_up()) return {};
    if (player) {
      resolution.address = Text(player->address);
      resolution.source = player->source;
      return resolution;
    }
  }

  if (NamesHost(pageAddress)) {
    resolution.failure = FailureOf(outcome);
    if (resolution.failure != PageFailure::kNone) {
      resolution.httpStatus = outcome.status;
      resolution.failedAddress = Trim(pageAddress).ToUtf8();
      resolution.detail = outcome.detail;
    }
  }
  return resolution;
}

Text EmbedPlayerOfFlashAddress(const Text& address) {
  const std::string id = internal::YoukuIdOfFlashAddress(address.bytes());
  return id.empty() ? Text() : internal::EmbedPlayer(id);
}

}  // namespace telvoro
