/*
 * Finds the player a page declares of itself. ReadDeclarations feeds the page in pieces to an
 * HtmlTokenizer whose DeclarationSink gathers twitter:player and og:video tags from the head,
 * oEmbed links, and schema.org VideoObject addresses from microdata and from JSON-LD blocks that
 * JsonLdReader streams. Result ranks these and returns the first that CheckedAddress accepts, else
 * an oEmbed address on the page's own site. OembedPlayer and FetchOembedPlayer then read an oEmbed
 * answer's html for its first iframe. Every step polls a shared cancel flag, and CheckedAddress
 * with HostIsLocal keeps a page from outside from pointing at this machine or a private network.
 */
#include "resolve/declared.h"

#include <netdb.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <memory>
#include <thread>
#include <utility>

#include "resolve/html_tokens.h"
#include "resolve/resolve_internal.h"
#include "text/ascii.h"
#include "web/address.h"
#include "web/web_request.h"

namespace telvoro::internal {
namespace {

// The five HTML whitespace bytes; a vertical tab is not one of them.
bool IsHtmlBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r'; }

std::string_view TrimBlanks(std::string_view s) {
  while (!s.empty() && IsHtmlBlank(s.front())) s.remove_prefix(1);
  while (!s.empty() && IsHtmlBlank(s.back())) s.remove_suffix(1);
  return s;
}

// "video/mp4; codecs=..." -> "video/mp4"
std::string MediaTypeOf(std::string_view contentType) {
  // find gives npos when there is no ';', and min then keeps the whole string: " Video/MP4 ;
  // codecs=x" gives "video/mp4".
  return ascii::Lower(TrimBlanks(contentType.substr(0, std::min(contentType.find(';'), contentType.size()))));
}

// Splits a blank-separated list and compares each word, lower-cased, with token, which must itself
// be lower case: "Alternate stylesheet" holds "alternate".
bool HasToken(std::string_view list, std::string_view token) {
  while (!list.empty()) {
    while (!list.empty() && IsHtmlBlank(list.front())) list.remove_prefix(1);
    std::size_t end = 0;
    while (end < list.size() && !IsHtmlBlank(list[end])) ++end;
    if (end > 0 && ascii::Lower(list.substr(0, end)) == token) return true;
    list.remove_prefix(end);
  }
  return false;
}

// The first attribute of exactly that name, else an empty view; callers tell a missing attribute
// from an empty value with HasAttribute.
std::string_view Attribute(const HtmlTokenSink::Attributes& attributes, std::string_view name) {
  for (const auto& [key, value] : attributes) {
    if (key == name) return value;
  }
  return {};
}

bool HasAttribute(const HtmlTokenSink::Attributes& attributes, std::string_view name) {
  return std::any_of(attributes.begin(), attributes.end(), [&](const auto& a) { return a.first == name; });
}

// "a/b#x" gives "a/b"; with no '#' the whole address is kept.
std::string WithoutFragment(std::string_view address) {
  return std::string(address.substr(0, std::min(address.find('#'), address.size())));
}

// A null pointer means the caller never cancels.
bool IsCancelled(const std::atomic<bool>* cancelled) {
  return cancelled != nullptr && cancelled->load(std::memory_order_relaxed);
}

bool IsVideoObjectType(std::string_view type) {
  type = TrimBlanks(type);
  constexpr std::string_view kName = "VideoObject";
  if (!type.ends_with(kName)) return false;
  if (type.size() == kName.size()) return true;
  const char before = type[type.size() - kName.size() - 1];
  return before == '/' || before == ':' || before == '#';
}

// A reader of a document's strings: every other value only ends its key.
class StringReader : public nlohmann::json_sax<nlohmann::json> {
 public:
  // Every scalar but a string goes through Value, where a reader forgets the key whose value has
  // now ended.
  bool null() override { return Value(); }
  bool boolean(bool) override { return Value(); }
  bool number_integer(number_integer_t) override { return Value(); }
  bool number_unsigned(number_unsigned_t) override { return Value(); }
  bool number_float(number_float_t, const string_t&) override { return Value(); }
  bool binary(binary_t&) override { return Value(); }
  // Returning false here stops sax_parse, which then returns false.
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override { return false; }

 protected:
  virtual bool Value() = 0;
};

// The VideoObjects of one JSON-LD block, read without building the document:
// an object's "@type" may come after its addresses, so each object keeps what
// it saw until it ends. Anything nested deeper than kJsonLdDepth ends the
// reading, and the block gives nothing.
class JsonLdReader final : public StringReader {
 public:
  // order is the number the object got when it opened, from the same counter as microdata
  // properties, so Result can sort both kinds by where they began in the page.
  struct Found {
    std::size_t order = 0;
    std::string embed, content;
  };
  // order is the sink's counter, held by reference so that this block numbers on from the page's
  // earlier declarations.
  JsonLdReader(std::size_t& order, const std::atomic<bool>* cancelled) : order_(order), cancelled_(cancelled) {}

  std::vector<Found> found;

  // A string in an object is judged by that object's latest key; a string in an array by the key
  // the array is the value of, and then only "@type" counts, for the object owning the array. For
  // {"@type":["Thing","VideoObject"]} the array frame's outerKey is "@type", Owner gives the
  // object, and it is marked video.
  bool string(string_t& value) override {
    if (frames_.empty()) return true;
    Frame& f = frames_.back();
    const std::string& key = f.object ? f.key : f.outerKey;
    Frame* object = f.object ? &f : Owner();
    if (object != nullptr) {
      if (key == "@type" && IsVideoObjectType(value)) object->video = true;
      // An address, not an array of them: only the object's own key counts.
      if (f.object && (key == "embedUrl" || key == "embedURL") && object->embed.empty()) object->embed = value;
      if (f.object && key == "contentUrl" && object->content.empty()) object->content = value;
    }
    return Value();
  }
  bool start_object(std::size_t) override { return Open(true); }
  // A key comes just before its value, so the innermost frame's key is that of the next value met.
  bool key(string_t& value) override {
    frames_.back().key = value;
    return !IsCancelled(cancelled_);
  }
  // An object is judged only when it ends, since its "@type" may follow its addresses; nested
  // objects end first and so are pushed before the outer one, which Result undoes by sorting on
  // order.
  bool end_object() override {
    Frame f = std::move(frames_.back());
    frames_.pop_back();
    if (f.video && (!f.embed.empty() || !f.content.empty())) {
      found.push_back({f.order, std::move(f.embed), std::move(f.content)});
    }
    return true;
  }
  bool start_array(std::size_t) override { return Open(false); }
  // An array declares nothing of its own, so its frame is just dropped.
  bool end_array() override {
    frames_.pop_back();
    return true;
  }

 private:
  struct Frame {
    bool object = false;
    std::string key;       // of an object: its latest key
    std::string outerKey;  // of an array: the key it is the value of
    bool video = false;
    std::string embed, content;
    std::size_t order = 0;
  };
  // The object an array's strings belong to: "@type": ["VideoObject", ...].
  Frame* Owner() {
    // Only an array directly inside an object has an owner; strings of an array in an array belong
    // to no object.
    if (frames_.size() < 2 || frames_.back().object) return nullptr;
    Frame& outer = frames_[frames_.size() - 2];
    return outer.object ? &outer : nullptr;
  }
  bool Open(bool object) {
    // Returning false stops sax_parse, so one level past kJsonLdDepth, or a cancel, makes the
    // whole block give nothing.
    if (frames_.size() >= static_cast<std::size_t>(kJsonLdDepth) || IsCancelled(cancelled_)) return false;
    Frame f;
    f.object = object;
    // Arrays take numbers too, so the numbers have gaps; only their order is used.
    f.order = order_++;
    // A new frame takes the key it is the value of: the object's latest key, or an outer array's
    // own outerKey.
    if (!frames_.empty()) f.outerKey = frames_.back().object ? frames_.back().key : frames_.back().outerKey;
    frames_.push_back(std::move(f));
    return true;
  }
  bool Value() override {
    // After a scalar in an object the key is spent; an array's frame has no key to clear.
    if (!frames_.empty() && frames_.back().object) frames_.back().key.clear();
    return !IsCancelled(cancelled_);
  }

  std::size_t& order_;
  const std::atomic<bool>* cancelled_;
  std::vector<Frame> frames_;
};

// One og:video with its structured properties; video and url hold the same address under its two
// names.
struct OgVideo {
  std::string video, url, secure, type;
  // Blanks alone are no address, so content=" " does not make the next tag open a new video.
  bool HasAddress() const { return !TrimBlanks(video).empty() || !TrimBlanks(url).empty(); }
};

struct Ordered {
  std::size_t order = 0;
  std::string address;
};

// Gathers the declarations as the tokenizer meets them.
class DeclarationSink final : public HtmlTokenSink {
 public:
  // base_ starts as the page's own address and only the first <base href> replaces it.
  DeclarationSink(const PageOrigin& origin, const std::atomic<bool>* cancelled, const LocalHostCheck& isLocal,
                  bool bodyMatters)
      : origin_(origin), cancelled_(cancelled), isLocal_(isLocal), bodyMatters_(bodyMatters), base_(origin.address) {}

  // Must be called before the page is fed, since StartTag and HeadEnded call Stop through
  // tokenizer_.
  void Attach(HtmlTokenizer& tokenizer) { tokenizer_ = &tokenizer; }

  void StartTag(std::string_view name, const Attributes& attributes) override {
    // depth_ rises with each start tag and falls with each end tag; a microdata scope ends at the
    // end tag met at its own depth.
    ++depth_;
    if (IsCancelled(cancelled_)) return tokenizer_->Stop();
    if (name == "body") HeadEnded();
    // Only the first <base> with an href is taken; an href that does not resolve leaves base_ at
    // the page address but still marks the base as seen.
    if (name == "base" && !baseSeen_ && HasAttribute(attributes, "href")) {
      baseSeen_ = true;
      if (auto base = ResolveReference(origin_.address, TrimBlanks(Attribute(attributes, "href")))) base_ = *base;
    }
    if (inHead_ && name == "meta") Meta(attributes);
    if (inHead_ && name == "link") Link(attributes);
    // The block's text arrives through RawText until its end tag; the type compares case-blind and
    // without parameters.
    if (name == "script" && MediaTypeOf(Attribute(attributes, "type")) == "application/ld+json") {
      inJsonLd_ = true;
      jsonLd_.clear();
      jsonLdTooLong_ = false;
    }
    // Microdata is read on every tag, in the head or the body.
    Microdata(attributes);
  }

  void EndTag(std::string_view name) override {
    // The head ends at </head> or at <body>, whichever comes first; HeadEnded acts only once.
    if (name == "head") HeadEnded();
    if (name == "script" && inJsonLd_) {
      inJsonLd_ = false;
      if (!jsonLdTooLong_) JsonLd();
    }
    if (!scopes_.empty() && scopes_.back().depth == depth_) scopes_.pop_back();
    --depth_;
  }

  void RawText(std::string_view text) override {
    if (!inJsonLd_ || jsonLdTooLong_) return;
    // Once a block passes kJsonLdBytes its text is dropped and its memory freed; the flag then
    // ignores the rest of that block.
    if (jsonLd_.size() + text.size() > kJsonLdBytes) {
      jsonLdTooLong_ = true;
      jsonLd_.clear();
      jsonLd_.shrink_to_fit();
      return;
    }
    jsonLd_.append(text);
  }

  // Order of preference: the head's candidates, then every embedUrl, then every contentUrl, each
  // list in page order, then the first oEmbed link that checks out and is on the page's own site.
  // A cancel gives an empty result.
  DeclaredPlayer Result() {
    DeclaredPlayer result;
    if (IsCancelled(cancelled_)) return result;
    if ((result.player = FromHead())) return result;
    // Entries are added when met or, for JSON-LD, when the block ends, so sorting on order puts
    // them back in the order they began in the page.
    std::stable_sort(embeds_.begin(), embeds_.end(), [](const Ordered& a, const Ordered& b) { return a.order < b.order; });
    std::stable_sort(contents_.begin(), contents_.end(),
                     [](const Ordered& a, const Ordered& b) { return a.order < b.order; });
    for (const auto& [list, source] : {std::pair{&embeds_, PlayerSource::kEmbedUrl}, {&contents_, PlayerSource::kContentUrl}}) {
      for (const Ordered& o : *list) {
        if (auto address = Check(o.address)) {
          result.player = Declaration{source, std::move(*address)};
          return result;
        }
      }
    }
    const std::optional<Address> page = ParseAddress(origin_.address);
    for (const std::string& link : oembeds_) {
      const std::optional<std::string> address = Check(link);
      if (!address) continue;
      const std::optional<Address> parsed = ParseAddress(*address);
      // An oEmbed link on another site is passed over; when the page's own address does not parse,
      // none is taken.
      if (page && parsed && SameSite(page->host, parsed->host)) {
        result.oembed = *address;
        break;
      }
    }
    return result;
  }

 private:
  // An itemscope element: the depth its start tag reached and whether its itemtype names a
  // VideoObject.
  struct Scope {
    int depth = 0;
    bool video = false;
  };

  // Every candidate is read against base_ and checked in the same way.
  std::optional<std::string> Check(std::string_view written) {
    return CheckedAddress(written, base_, origin_, cancelled_, isLocal_);
  }

  // twitter:player, then og:video: both are read from the head alone.
  std::optional<Declaration> FromHead() {
    for (const std::string& player : twitter_) {
      if (auto address = Check(player)) return Declaration{PlayerSource::kTwitterPlayer, std::move(*address)};
    }
    // An embed page first, then a video file, then a Flash movie, then one
    // that says nothing of its type.
    const auto rank = [](const OgVideo& v) {
      const std::string type = MediaTypeOf(v.type);
      if (type.empty()) return 3;
      if (type == "text/html") return 0;
      if (type == "application/x-shockwave-flash") return 2;
      if (type.starts_with("video/") || type == "application/vnd.apple.mpegurl" || type == "application/x-mpegurl") return 1;
      return 4;
    };
    // One pass over og_ per rank, so a text/html video anywhere beats a video file before it; for
    // "video/mp4" then "text/html", the second is tried first. Rank 4, any other type, is never
    // taken.
    for (int wanted = 0; wanted <= 3; ++wanted) {
      for (const OgVideo& v : og_) {
        if (rank(v) != wanted) continue;
        // Within one video, secure_url is tried before url and then video; the first that checks
        // out wins.
        for (const std::string* field : {&v.secure, &v.url, &v.video}) {
          if (TrimBlanks(*field).empty()) continue;
          if (auto address = Check(*field)) return Declaration{PlayerSource::kOgVideo, std::move(*address)};
        }
      }
    }
    return std::nullopt;
  }

  // Stop ends the tokenizing, and Result then works from the head alone; FromHead here may run
  // isLocal's lookups.
  void HeadEnded() {
    if (!inHead_) return;
    inHead_ = false;
    // The rest of the page matters only for schema.org's VideoObject, and
    // only when the head gave no player.
    if (!bodyMatters_ || FromHead()) tokenizer_->Stop();
  }

  // property is used unless blank, then name; content is used whenever present, even empty, else
  // value.
  void Meta(const Attributes& attributes) {
    std::string_view key = Attribute(attributes, "property");
    if (TrimBlanks(key).empty()) key = Attribute(attributes, "name");
    const std::string name = ascii::Lower(TrimBlanks(key));
    std::string_view value = Attribute(attributes, "content");
    if (!HasAttribute(attributes, "content")) value = Attribute(attributes, "value");
    if (name == "twitter:player") {
      // Each twitter:player tag is a candidate, tried in page order.
      twitter_.emplace_back(value);
    } else if (name == "og:video" || name == "og:video:url") {
      // The two are one property under two names: a second one opens the
      // next video, unless the one before still has no address.
      if (og_.empty() || og_.back().HasAddress()) og_.emplace_back();
      (name == "og:video" ? og_.back().video : og_.back().url) = value;
    } else if (name == "og:video:secure_url") {
      // secure_url and type belong to the latest video, and only the first of each counts.
      if (!og_.empty() && og_.back().secure.empty()) og_.back().secure = value;
    } else if (name == "og:video:type") {
      if (!og_.empty() && og_.back().type.empty()) og_.back().type = value;
    }
  }

  // rel must hold the word "alternate" and type be one of the two JSON oEmbed types; only head
  // links reach here.
  void Link(const Attributes& attributes) {
    if (!HasToken(Attribute(attributes, "rel"), "alternate")) return;
    const std::string type = MediaTypeOf(Attribute(attributes, "type"));
    if (type != "application/json+oembed" && type != "text/json+oembed") return;
    if (HasAttribute(attributes, "href")) oembeds_.emplace_back(Attribute(attributes, "href"));
  }

  // An itemprop counts only inside the innermost itemscope and only when that scope is a
  // VideoObject; a nested scope of another type hides the outer video's properties.
  void Microdata(const Attributes& attributes) {
    if (HasAttribute(attributes, "itemprop") && !scopes_.empty() && scopes_.back().video) {
      const std::string_view props = Attribute(attributes, "itemprop");
      // When one itemprop lists both names, embedurl wins.
      std::vector<Ordered>* list = HasToken(props, "embedurl") ? &embeds_ : HasToken(props, "contenturl") ? &contents_ : nullptr;
      if (list != nullptr) {
        std::string_view value;
        // The address comes from content, else href, else src; with none it is empty, which Check
        // rejects.
        for (const char* from : {"content", "href", "src"}) {
          if (HasAttribute(attributes, from)) {
            value = Attribute(attributes, from);
            break;
          }
        }
        list->push_back({order_++, std::string(value)});
      }
    }
    // An element with both itemprop and itemscope gives its property to the outer scope before
    // opening its own.
    if (HasAttribute(attributes, "itemscope")) {
      const std::string_view type = Attribute(attributes, "itemtype");
      bool video = false;
      // itemtype may list several types; any VideoObject among them makes the scope a video.
      for (std::size_t i = 0; i < type.size();) {
        while (i < type.size() && IsHtmlBlank(type[i])) ++i;
        std::size_t end = i;
        while (end < type.size() && !IsHtmlBlank(type[end])) ++end;
        video = video || (end > i && IsVideoObjectType(type.substr(i, end - i)));
        i = end;
      }
      scopes_.push_back({depth_, video});
    }
  }

  void JsonLd() {
    JsonLdReader reader(order_, cancelled_);
    // The false is sax_parse's strict flag, so text after the first JSON value does not fail the
    // block.
    const bool whole = nlohmann::json::sax_parse(jsonLd_, &reader, nlohmann::json::input_format_t::json, false);
    jsonLd_.clear();
    if (!whole) return;  // not JSON, or too deep: the block says nothing
    for (JsonLdReader::Found& f : reader.found) {
      if (!f.embed.empty()) embeds_.push_back({f.order, std::move(f.embed)});
      if (!f.content.empty()) contents_.push_back({f.order, std::move(f.content)});
    }
  }

  // origin_ and isLocal_ are references: the sink must not outlive what the caller passed.
  const PageOrigin& origin_;
  const std::atomic<bool>* cancelled_;
  const LocalHostCheck& isLocal_;
  const bool bodyMatters_;
  HtmlTokenizer* tokenizer_ = nullptr;
  std::string base_;
  bool baseSeen_ = false;
  bool inHead_ = true;
  int depth_ = 0;
  // One counter for microdata properties and JSON-LD objects and arrays, so both sort into one
  // page order.
  std::size_t order_ = 0;
  std::vector<std::string> twitter_;
  std::vector<OgVideo> og_;
  std::vector<std::string> oembeds_;
  std::vector<Ordered> embeds_, contents_;
  std::vector<Scope> scopes_;
  bool inJsonLd_ = false;
  bool jsonLdTooLong_ = false;
  std::string jsonLd_;
};

// Whether a page may hold schema.org's declarations after its head at all:
// most pages hold none, and their body is then not read.
bool BodyMayDeclare(std::string_view page) {
  static constexpr std::string_view kLeads[] = {"ld+json", "itemprop"};
  std::size_t at[std::size(kLeads)];
  FindLeads(page, kLeads, at);
  return std::any_of(std::begin(at), std::end(at), [](std::size_t a) { return a != std::string_view::npos; });
}

// The first <iframe>'s src of an HTML fragment.
class IframeSink final : public HtmlTokenSink {
 public:
  // Set from the first iframe, to an empty string if it has no src; tokenizer must be set before
  // feeding, since Stop is called through it.
  std::optional<std::string> src;
  HtmlTokenizer* tokenizer = nullptr;
  void StartTag(std::string_view name, const Attributes& attributes) override {
    if (name != "iframe" || src) return;
    src = std::string(Attribute(attributes, "src"));
    tokenizer->Stop();
  }
  void EndTag(std::string_view) override {}
  void RawText(std::string_view) override {}
};

// The top level's "type" and "html" of an oEmbed answer, read without
// building the document.
class OembedReader final : public StringReader {
 public:
  explicit OembedReader(const std::atomic<bool>* cancelled) : cancelled_(cancelled) {}
  std::string type, html;

  // Only strings directly in the top object count: in {"type":"video","html":"<iframe src=...>"}
  // both are read, while a "type" inside a nested object is not. A repeated key keeps its last
  // value.
  bool string(string_t& value) override {
    if (depth_ == 1 && key_ == "type") type = value;
    if (depth_ == 1 && key_ == "html") html = value;
    return Value();
  }
  bool start_object(std::size_t) override { return Open(); }
  // Unlike JsonLdReader, a key here does not poll the cancel flag; values and opens do.
  bool key(string_t& value) override {
    key_ = value;
    return true;
  }
  bool end_object() override { return Close(); }
  bool start_array(std::size_t) override { return Open(); }
  bool end_array() override { return Close(); }

 private:
  // Only the first value at the top may open; a top-level array gives its strings no key, so type
  // stays empty.
  bool Open() {
    // The answer is an object at the top; an array there is no answer.
    if (depth_ == 0 && !top_) {
      top_ = true;
    } else if (depth_ == 0) {
      return false;
    }
    key_.clear();
    // Nesting past kJsonLdDepth fails the whole parse.
    return ++depth_ <= kJsonLdDepth && !IsCancelled(cancelled_);
  }
  bool Close() {
    --depth_;
    key_.clear();
    return true;
  }
  bool Value() override {
    key_.clear();
    return !IsCancelled(cancelled_);
  }
  const std::atomic<bool>* cancelled_;
  int depth_ = 0;
  bool top_ = false;
  std::string key_;
};

}  // namespace

namespace {

// What a host stands for without asking anyone: a numeric address, or a name
// that always means this machine.
bool PlainlyLocal(std::string_view host) {
  std::string name(host);
  // size above 2 keeps "[]" as it is; one pair of IPv6 brackets is stripped.
  if (name.size() > 2 && name.front() == '[' && name.back() == ']') name = name.substr(1, name.size() - 2);
  const std::string lower = ascii::Lower(name);
  if (!lower.empty() && lower.back() == '.') name.pop_back();
  // localhost and its subdomains, with or without a final dot, else whatever IsLocalNetworkAddress
  // says of the name.
  return lower == "localhost" || lower == "localhost." || lower.ends_with(".localhost") ||
         lower.ends_with(".localhost.") || IsLocalNetworkAddress(name);
}

}  // namespace

// PlainlyLocal first, with no lookup; otherwise an asynchronous getaddrinfo_a lookup, polled every
// 20 ms for at most 10 s. A failed start, a failed lookup, a cancel or the deadline all give
// false.
bool HostIsLocal(std::string_view host, const std::atomic<bool>* cancelled) {
  if (PlainlyLocal(host)) return true;
  const std::string name(host);
  // A name: what it stands for now. glibc looks it up on threads of its own,
  // so that a cancel need not wait for a slow name server.
  struct Lookup {
    std::string name;
    addrinfo hints{};
    gaicb request{};
  };
  // On the heap because the request points into it (name and hints) and a lookup that cannot be
  // cancelled may still write to it after this returns.
  auto* lookup = new Lookup{name};
  lookup->hints.ai_socktype = SOCK_STREAM;
  lookup->request.ar_name = lookup->name.c_str();
  lookup->request.ar_request = &lookup->hints;
  gaicb* list[] = {&lookup->request};
  if (getaddrinfo_a(GAI_NOWAIT, list, 1, nullptr) != 0) {
    delete lookup;
    return false;
  }
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  int state = EAI_INPROGRESS;
  while ((state = gai_error(&lookup->request)) == EAI_INPROGRESS) {
    if (IsCancelled(cancelled) || std::chrono::steady_clock::now() >= deadline) {
      // A lookup that cannot be called off still writes into its request
      // when it ends: that one is left to it.
      if (gai_cancel(&lookup->request) == EAI_CANCELED) delete lookup;
      return false;
    }
    const timespec wait{0, 20'000'000};
    const gaicb* waiting[] = {&lookup->request};
    gai_suspend(waiting, 1, &wait);
  }
  bool local = false;
  // True when any resolved address, turned into numeric text, is local.
  if (state == 0) {
    char numeric[NI_MAXHOST];
    for (const addrinfo* a = lookup->request.ar_result; a != nullptr; a = a->ai_next) {
      if (getnameinfo(a->ai_addr, a->ai_addrlen, numeric, sizeof numeric, nullptr, 0, NI_NUMERICHOST) == 0 &&
          IsLocalNetworkAddress(numeric)) {
        local = true;
      }
    }
    freeaddrinfo(lookup->request.ar_result);
  }
  delete lookup;
  return local;
}

std::optional<std::string> CheckedAddress(std::string_view written, std::string_view base, const PageOrigin& origin,
                                          const std::atomic<bool>* cancelled, const LocalHostCheck& isLocal) {
  const std::string_view trimmed = TrimBlanks(written);
  if (trimmed.empty() || trimmed.size() > kLongestAddress) return std::nullopt;
  std::optional<std::string> address = ResolveReference(base, trimmed);
  if (!address || address->size() > kLongestAddress || !IsWebAddress(*address)) return std::nullopt;
  // The player's address travels on as GBK text: only ASCII (all that a
  // request escapes it to) comes through that unchanged.
  if (std::any_of(address->begin(), address->end(), [](char c) { return static_cast<unsigned char>(c) >= 0x80; })) {
    return std::nullopt;
  }
  const std::optional<Address> parsed = ParseAddress(*address);
  if (!parsed || (parsed->scheme != "http" && parsed->scheme != "https") || parsed->host.empty()) return std::nullopt;
  // The page itself is no player of it.
  const std::optional<std::string> page = ResolveReference(origin.address, origin.address);
  if (page && WithoutFragment(*page) == WithoutFragment(*address)) return std::nullopt;
  // PlainlyLocal first, so localhost and numeric hosts need no lookup.
  if (!origin.local && (PlainlyLocal(parsed->host) || isLocal(parsed->host, cancelled))) return std::nullopt;
  // Checked last, since a cancelled lookup answers false and would otherwise let the address
  // through.
  if (IsCancelled(cancelled)) return std::nullopt;
  return address;
}

DeclaredPlayer ReadDeclarations(std::string_view page, const PageOrigin& origin, const std::atomic<bool>* cancelled,
                                const LocalHostCheck& isLocal) {
  // Only the first kDeclaredPageBytes are read, and BodyMayDeclare looks at that same part.
  page = page.substr(0, std::min(page.size(), kDeclaredPageBytes));
  DeclarationSink sink(origin, cancelled, isLocal, BodyMayDeclare(page));
  {
    HtmlTokenizer tokenizer(sink, origin.charset);
    sink.Attach(tokenizer);
    // In pieces, so that a cancel is seen between them.
    constexpr std::size_t kPiece = 64 * 1024;
    bool going = true;
    while (going && !page.empty() && !IsCancelled(cancelled)) {
      const std::size_t n = std::min(page.size(), kPiece);
      // Feed returns false once the sink has called Stop, which ends the loop early.
      going = tokenizer.Feed(page.substr(0, n));
      page.remove_prefix(n);
    }
    // Finish flushes the tokenizer only when it was neither stopped nor cancelled; the tokenizer
    // is gone before Result runs.
    if (going && !IsCancelled(cancelled)) tokenizer.Finish();
  }
  return sink.Result();
}

// Oversize answers are refused before parsing; the html must hold an iframe, whose src is read
// against documentAddress.
std::optional<std::string> OembedPlayer(std::string_view answer, std::string_view documentAddress,
                                        const PageOrigin& origin, const std::atomic<bool>* cancelled,
                                        const LocalHostCheck& isLocal) {
  if (answer.size() > kOembedBytes) return std::nullopt;
  OembedReader reader(cancelled);
  if (!nlohmann::json::sax_parse(answer, &reader, nlohmann::json::input_format_t::json, false)) return std::nullopt;
  if (reader.type != "video" || reader.html.empty()) return std::nullopt;
  IframeSink sink;
  {
    HtmlTokenizer tokenizer(sink, "UTF-8");
    sink.tokenizer = &tokenizer;
    if (tokenizer.Feed(reader.html)) tokenizer.Finish();
  }
  if (!sink.src) return std::nullopt;
  return CheckedAddress(*sink.src, documentAddress, origin, cancelled, isLocal);
}

std::optional<std::string> FetchOembedPlayer(const std::string& address, const PageOrigin& origin,
                                             const std::atomic<bool>* cancelled) {
  WebRequestOptions options;
  // Copies the oEmbed bounds into the options' RequestBounds part, leaving its other fields as
  // they were.
  static_cast<RequestBounds&>(options) = kOembedBounds;
  options.cancelled = cancelled;
  // Asked of every connection, redirects included: where the peer is, not
  // what its name said.
  options.allowPeer = [&origin](std::string_view peer, int port) {
    return !IsRefusedPort(port) && (origin.local || !IsLocalNetworkAddress(peer));
  };
  bool complete = false;
  options.complete = &complete;
  WebRequestOutcome outcome;
  options.outcome = &outcome;
  const Bytes answer = WebRequest(Text(address), options);
  // A body cut short or a status outside 200–299 gives nothing.
  if (!complete || outcome.status < 200 || outcome.status >= 300) return std::nullopt;
  return OembedPlayer(std::string_view(reinterpret_cast<const char*>(answer.data()), answer.size()),
                      outcome.finalAddress.empty() ? address : outcome.finalAddress, origin, cancelled);
}

// "Audio/MPEG; x" gives "audio/mpeg" and so true; "text/html" gives false.
bool IsMediaType(std::string_view contentType) {
  const std::string type = MediaTypeOf(contentType);
  return type.starts_with("video/") || type.starts_with("audio/") || type == "application/x-shockwave-flash" ||
         type == "application/vnd.apple.mpegurl" || type == "application/x-mpegurl" || type == "application/dash+xml";
}

}  // namespace telvoro::internal
