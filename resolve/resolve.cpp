#include "resolve/resolve.h"

#include <telvoro/config.h>

#include <algorithm>
#include <bit>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "resolve/regex_object.h"
#include "resolve/regex_object_internal.h"
#include "resolve/resolve_internal.h"
#include "text/encoding.h"
#include "web/web_request.h"

#if defined(__SSE2__)
#include <emmintrin.h>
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

}  // namespace

// The page as the patterns see it: DecodePage's GBK Text brought into the
// engine's UTF-8. A page of characters that all have a GBK form, which is
// nearly every page, comes out of the two conversions as it went in; then the
// page itself is the subject and neither form is made. Otherwise the subject
// is built from the pieces, converted where they change.
//
// The pieces end in front of an ASCII byte. Neither conversion ever reads a
// character across such a point (an ASCII byte is never part of a UTF-8
// sequence, and the GBK between two such points is whole characters), so
// converting piece by piece gives what converting the whole page gives.
PreparedSubject PreparePage(std::shared_ptr<const Bytes> body, std::string_view page) {
  PreparedSubject prepared;
  std::shared_ptr<std::string> rebuilt;
  for (std::size_t begin = 0; begin < page.size();) {
    std::size_t end = std::min(page.size(), begin + kPieceBytes);
    while (end < page.size() && static_cast<unsigned char>(page[end]) >= 0x80) ++end;
    const std::string_view piece = page.substr(begin, end - begin);
    if (Utf8SurvivesGbk(piece)) {
      if (rebuilt) rebuilt->append(piece);
    } else {
      if (!rebuilt) {
        rebuilt = std::make_shared<std::string>();
        rebuilt->reserve(page.size() + page.size() / 8);
        rebuilt->append(page.substr(0, begin));
      }
      rebuilt->append(GbkToUtf8(Utf8ToGbk(piece)));
    }
    begin = end;
  }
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
    {"value=\"http://(.*?)swf\" >", "value=\"http://"},
    {",icode: '(.*?)' ", ",icode: '"},
    {"value=\"(.*?);autoplay=0", "value=\""},
};

// The engine reads a page case-insensitively at about a byte a cycle; this
// finds where it may begin an order of magnitude faster: two bytes of the lead
// compared sixteen places at a time, each hit checked whole. Setting bit 5
// turns an ASCII capital into its small letter and does nothing to one.
std::size_t FindLead(std::string_view text, std::string_view lead) {
  const std::size_t n = text.size();
  const std::size_t m = lead.size();
  if (m > n) return std::string_view::npos;
  std::size_t i = 0;
#if defined(__SSE2__)
  if (m >= 2) {
    auto isLetter = [](char c) { return c >= 'a' && c <= 'z'; };
    const __m128i first = _mm_set1_epi8(lead[0]);
    const __m128i second = _mm_set1_epi8(lead[1]);
    const __m128i foldFirst = _mm_set1_epi8(isLetter(lead[0]) ? 0x20 : 0);
    const __m128i foldSecond = _mm_set1_epi8(isLetter(lead[1]) ? 0x20 : 0);
    // Both loads end at or before the text's end.
    for (; i + 17 <= n; i += 16) {
      const __m128i a = _mm_or_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(text.data() + i)), foldFirst);
      const __m128i b =
          _mm_or_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(text.data() + i + 1)), foldSecond);
      auto hits = static_cast<unsigned>(
          _mm_movemask_epi8(_mm_and_si128(_mm_cmpeq_epi8(a, first), _mm_cmpeq_epi8(b, second))));
      while (hits != 0) {
        const std::size_t at = i + static_cast<std::size_t>(std::countr_zero(hits));
        if (at + m <= n && FoldedEqual(text, at, lead)) return at;
        hits &= hits - 1;
      }
    }
  }
#endif
  for (; i + m <= n; ++i) {
    if (FoldedEqual(text, i, lead)) return i;
  }
  return std::string_view::npos;
}

Text PlayerAddressInBody(std::shared_ptr<const Bytes> body, const std::atomic<bool>* cancelled) {
  RegexObject youku;
  RegexObject tudou;
  RegexObject letv;
  // Whoever gave up on the answer does not wait for the rest of the work.
  const auto givenUp = [cancelled] { return cancelled && cancelled->load(); };

  // ToText: the page ends at its first zero byte.
  std::string_view page(reinterpret_cast<const char*>(body->data()), body->size());
  page = page.substr(0, page.find('\0'));
  const PreparedSubject pageText = PreparePage(body, page);
  if (givenUp()) return Text();

  // A row's match begins with its lead: the engine starts where the lead first
  // stands, and a page without it has no match for the row.
  auto search = [&pageText](RegexObject& object, const Row& row) {
    const std::size_t from = FindLead(pageText.utf8, row.lead);
    RegexObjectInternals::Search(object, Text(row.pattern), pageText, false, true, true, false,
                                 from == std::string_view::npos ? pageText.utf8.size() + 1 : from);
  };

  search(youku, kRows[0]);
  if (Text g = youku.SubMatchText(1, 1); !g.empty()) return Text("http://") + g + Text("swf");
  if (givenUp()) return Text();

  search(tudou, kRows[1]);
  if (Text g = tudou.SubMatchText(1, 1); !g.empty()) {
    return Text("http://") + Text(config::kTudouWebHost) + Text("/v/") + g + Text("/v.swf");
  }
  if (givenUp()) return Text();

  search(letv, kRows[2]);
  return letv.SubMatchText(1, 1);
}

}  // namespace internal

Text ResolvePlayerAddress(const Text& pageAddress, const std::atomic<bool>* cancelled) {
  WebRequestOptions options;
  options.cancelled = cancelled;
  auto body = std::make_shared<const Bytes>(WebRequest(pageAddress, options));
  if (cancelled && cancelled->load()) return Text();
  return internal::PlayerAddressInBody(std::move(body), cancelled);
}

}  // namespace telvoro
