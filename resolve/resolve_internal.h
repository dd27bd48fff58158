#pragma once
// The part of ResolvePlayerAddress that needs no network: the page search over
// a body, whole or as it arrives. It can be checked (and fuzzed) on its own.

#include <array>
#include <atomic>
#include <cstddef>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "text/text.h"
#include "web/web_request.h"

namespace re2 {
class RE2;
}

namespace telvoro::internal {

// The three rows, tried in turn: a pattern (in the engine's UTF-8, matched
// ignoring letter case), its lead and its tail, the literals that every match
// of it begins and ends with, in small letters. Neither holds a letter that
// the engine folds together with a character of GBK other than its ASCII
// capital.
struct Row {
  const char* pattern;
  const char* lead;
  const char* tail;
};
extern const Row kRows[3];

// The first place where lead (small letters) stands in text, ASCII capitals
// taken for their small letters; npos when nowhere.
std::size_t FindLead(std::string_view text, std::string_view lead);
// FindLead of each lead, in one pass over the text: at[k] for leads[k].
void FindLeads(std::string_view text, std::span<const std::string_view> leads, std::span<std::size_t> at);

// The body as the patterns see it, piece by piece: the bytes up to the first
// zero byte, decoded as DecodePage does and brought into the engine's UTF-8,
// given to out(std::string_view) in order. Bytes may come in pieces of any
// size; the text given out is the same. Pieces of the page that need no
// change (nearly all of a page) are given out as they came in, not copied;
// the others go through the conversions a bounded piece at a time. Nothing is
// held from one read to the next but the first bytes of a character that the
// next bytes complete (three at most).
class PageDecoder {
 public:
  // Once *cancelled turns true no further piece is given out.
  explicit PageDecoder(const std::atomic<bool>* cancelled = nullptr) : cancelled_(cancelled) {}
  // Receives the decoded text, which is valid only until it returns.
  using Out = std::function<void(std::string_view)>;
  void Read(std::string_view bytes, const Out& out);
  // The body's last bytes: Read, then Finish, without holding back any of them.
  void ReadLast(std::string_view bytes, const Out& out);
  // The end of the body: what was held back for the next bytes goes out.
  void Finish(const Out& out);
  void Restart() noexcept;

 private:
  void Take(std::string_view bytes, bool last, const Out& out);
  void Decode(std::string_view piece, const Out& out);
  bool Cancelled() const { return cancelled_ != nullptr && cancelled_->load(std::memory_order_relaxed); }

  const std::atomic<bool>* cancelled_;
  // A character that later bytes may complete: a lead byte and fewer
  // continuation bytes than it asks for.
  std::string held_;
  bool ended_ = false;  // a zero byte was read
};

// The longest capture a row gives an address of (in the engine's UTF-8): no
// player address is longer. A row whose first match captures more gives no
// address, as one whose first match captures nothing.
inline constexpr std::size_t kLongestCapture = 16 * 1024;

// The line being read, for a line longer than the pieces it comes in. It
// grows in place (the kernel moves its pages, not the program its bytes), so
// that a long line is never held twice while it grows, as a string's copy on
// growth would hold it.
class HeldLine {
 public:
  HeldLine() = default;
  ~HeldLine();
  HeldLine(const HeldLine&) = delete;
  HeldLine& operator=(const HeldLine&) = delete;

  void Append(std::string_view text);  // std::bad_alloc when no memory is left
  // Keeps only the last n bytes (n no more than the size).
  void KeepLast(std::size_t n) noexcept;
  // Empties the line; the memory of a long one goes back to the system.
  void Clear() noexcept;
  std::string_view View() const { return {data_, size_}; }
  bool empty() const { return size_ == 0; }

 private:
  char* data_ = nullptr;
  std::size_t size_ = 0;
  std::size_t capacity_ = 0;
};

// The first site's video ids, for its HTML5 embed player: what the resolver
// gives when no row gives an address. An id holds letters, digits and "="
// only, as the site writes it.
//
// The id that a page's script gives: the first place where "vcode", blanks,
// ":", blanks, "'", an id and "'" stand in a row on one line ("vcode" in any
// letter case, as the rows take their markers; blanks are the space and the
// full-width space, and the text is the page in UTF-8 as the rows see it).
// The position of that "vcode" and the id; npos when the text holds none.
struct VcodeMatch {
  std::size_t at = std::string_view::npos;
  std::string_view id;
};
inline constexpr std::string_view kVcodeLead = "vcode";
VcodeMatch FindVcode(std::string_view text);
// The id that a page address of the site's family names, as it stands, or
// the empty string: v.youku.com/v_show/id_ID.html, m.youku.com/video/id_ID.html,
// play.tudou.com/v_show/id_ID (.html or not), video.tudou.com/v/ID.html and the
// Flash player player.youku.com/player.php/sid/ID/v.swf, whose all-digit ids
// are the site's older numbers (IdOfNumber). Those hosts exactly, in any letter
// case, after "http://", "https://" or no scheme, without a port or a user;
// a query or a fragment may follow.
std::string YoukuIdOfAddress(std::string_view address);
// The same for the Flash player's address alone.
std::string YoukuIdOfFlashAddress(std::string_view address);
// An older, all-digit id as the site writes it today: "X" and the base64 of
// the decimal text of four times the number (12345 -> "XNDkzODA=").
std::string IdOfNumber(std::string_view digits);
// The embed player of an id.
Text EmbedPlayer(std::string_view id);

// The search of the three rows over a page read as it arrives: the body's
// bytes, in pieces of any size, give what PlayerAddressInBody gives for the
// whole body, and nothing of the page is held but the line being read, once.
// No match crosses a line feed ("." never takes one, nor does a lead or a
// pattern's literal), so each row's first match is in the first line where
// the row matches. The same lines are searched for the page's vcode, which
// counts only when no row gives an address: once the rows give one, the rest
// of the page is not read. Every stage costs time in proportion to the bytes
// it reads, whatever they are, and looks at the cancel flag at least every
// few MiB.
class PageSearch final : public BodyReader {
 public:
  // Once *cancelled turns true the rest of the page is neither decoded nor
  // searched, Finish's search of the last line included.
  explicit PageSearch(const std::atomic<bool>* cancelled = nullptr);
  ~PageSearch() override;
  PageSearch(const PageSearch&) = delete;
  PageSearch& operator=(const PageSearch&) = delete;

  void Restart() noexcept override;
  void Read(std::string_view bytes) override;
  // The body's last bytes, read without holding back any of them.
  void ReadLast(std::string_view bytes);
  // The player address of the body read, or the empty Text (also once cancelled).
  Text Finish();
  // After Finish: the row (1 to 3) whose capture gave the address, or 0.
  int Row() const;
  // After Finish: the id of the page's first vcode (FindVcode), or empty. Not
  // looked for any further once a row has given an address.
  const std::string& VcodeId() const { return vcode_; }

 private:
  struct Found {
    bool settled = false;  // the row's first match was seen: its capture is final
    Text capture;
  };
  void Take(std::string_view text);
  void HoldLine(std::string_view text);
  void SearchLines(std::string_view lines);
  void SearchRow(std::size_t row, std::string_view lines, std::size_t lead);
  bool Answered() const;
  // FindLeads and FindLead over the text a few MiB at a time, the flag looked
  // at in between; once cancelled, what is left is not found.
  void FindLeadsPatiently(std::string_view text, std::span<const std::string_view> leads,
                          std::span<std::size_t> at) const;
  std::size_t FindPatiently(std::string_view text, std::string_view lead) const;
  std::size_t LineEndPatiently(std::string_view text, std::size_t from) const;
  bool Cancelled() const { return cancelled_ != nullptr && cancelled_->load(std::memory_order_relaxed); }

  const std::atomic<bool>* cancelled_;
  PageDecoder decoder_;
  HeldLine line_;  // the line begun and not yet ended, from its first lead on
  bool lineHasLead_ = false;  // line_ holds a lead: it is kept whole from there
  std::array<Found, 3> found_;
  bool answered_ = false;  // what was found decides the address: the rest is not searched
  bool vcodeSettled_ = false;  // the first vcode was seen
  std::string vcode_;
  // Compiled when a row's lead and tail are first seen; kept over a restart.
  std::array<std::unique_ptr<const re2::RE2>, 3> engines_;
};

// The player address that the three rows find in the body (read up to its
// first zero byte and decoded as DecodePage does), or the empty Text. Once
// *cancelled turns true the rows not yet searched are given up.
Text PlayerAddressInBody(std::shared_ptr<const Bytes> body, const std::atomic<bool>* cancelled = nullptr);

// What ResolvePlayerAddress gives once the page at pageAddress has been read
// into the search: a row's address; else the embed player of the page's
// vcode; else that of the id in the page address, blanks around it passed
// over (the request passes over them too); else the empty Text.
Text PlayerAddressOfPage(const Text& pageAddress, PageSearch& search);

}  // namespace telvoro::internal
