/*
 * Streams HTML through libxml2's push parser and hands an HtmlTokenSink each start tag with its
 * attributes, each end tag, and the raw text of script and style elements. libxml2 is opened with
 * dlopen and its eight functions looked up once into a process-wide table; if any is missing, no
 * parser is made and Feed returns false. Each tokenizer owns a State, which the parser's callbacks
 * reach through the context's _private pointer. Callers Feed bytes, then Finish, and may Stop at
 * any point, after which the sink hears nothing more.
 */
#include "resolve/html_tokens.h"

#include <dlfcn.h>
#include <libxml/HTMLparser.h>
#include <libxml/parser.h>
#include <libxml/parserInternals.h>

#include <algorithm>
#include <cstring>
#include <type_traits>

namespace telvoro::internal {
namespace {

// The few functions of libxml2 that the tokenizer calls.
struct Library {
  decltype(&::xmlInitParser) initParser = nullptr;
  decltype(&::htmlCreatePushParserCtxt) createPushParser = nullptr;
  decltype(&::htmlCtxtUseOptions) useOptions = nullptr;
  decltype(&::htmlParseChunk) parseChunk = nullptr;
  decltype(&::htmlFreeParserCtxt) freeParser = nullptr;
  decltype(&::xmlStopParser) stopParser = nullptr;
  decltype(&::xmlFindCharEncodingHandler) findEncoding = nullptr;
  decltype(&::xmlSwitchToEncoding) switchEncoding = nullptr;
  bool loaded = false;
};

const Library& Xml() {
  // A function-local static, so the lookup runs once, even with several threads calling.
  static const Library library = [] {
    Library l;
    // Kept loaded for the life of the process: the player has it loaded anyway.
    void* handle = dlopen("libxml2.so.2", RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) return l;
    const auto take = [handle](auto& function, const char* name) {
      function = reinterpret_cast<std::remove_reference_t<decltype(function)>>(dlsym(handle, name));
      return function != nullptr;
    };
    // The && chain stops at the first missing symbol, so loaded is true only when all eight were
    // found.
    l.loaded = take(l.initParser, "xmlInitParser") && take(l.createPushParser, "htmlCreatePushParserCtxt") &&
               take(l.useOptions, "htmlCtxtUseOptions") && take(l.parseChunk, "htmlParseChunk") &&
               take(l.freeParser, "htmlFreeParserCtxt") && take(l.stopParser, "xmlStopParser") &&
               take(l.findEncoding, "xmlFindCharEncodingHandler") && take(l.switchEncoding, "xmlSwitchToEncoding");
    // The parser's global state is set up once, before any parser is made.
    if (l.loaded) l.initParser();
    return l;
  }();
  return library;
}

std::string_view View(const xmlChar* text) {
  return text == nullptr ? std::string_view() : std::string_view(reinterpret_cast<const char*>(text));
}

std::string_view View(const xmlChar* text, int length) {
  // A null text or a length of zero or below gives an empty view.
  return text == nullptr || length <= 0 ? std::string_view()
                                        : std::string_view(reinterpret_cast<const char*>(text), static_cast<std::size_t>(length));
}

// Silences libxml2's diagnostics, which would otherwise be printed.
void Quiet(void*, const char*, ...) {}
void QuietStructured(void*, xmlErrorPtr) {}

}  // namespace

struct HtmlTokenizer::State {
  HtmlTokenSink& sink;
  htmlParserCtxtPtr parser = nullptr;
  htmlSAXHandler handlers{};
  HtmlTokenSink::Attributes attributes;
  int scriptDepth = 0;  // inside <script> or <style>: their text is raw
  bool stopped = false;

  explicit State(HtmlTokenSink& s) : sink(s) {}

  // The handlers' context is the parser itself, since userData is set to it, and the parser's
  // _private holds the State.
  static State& Of(void* context) {
    auto* parser = static_cast<htmlParserCtxtPtr>(context);
    return *static_cast<State*>(parser->_private);
  }
  static bool Raw(std::string_view name) { return name == "script" || name == "style"; }

  static void OnStart(void* context, const xmlChar* name, const xmlChar** attributes) {
    State& s = Of(context);
    if (s.stopped) return;
    // The list is reused for every tag, so what the sink was handed is overwritten by the next
    // tag.
    s.attributes.clear();
    // Name-value pairs end at a null name, and an attribute with no value gives an empty view.
    for (const xmlChar** a = attributes; a != nullptr && a[0] != nullptr; a += 2) {
      s.attributes.emplace_back(View(a[0]), View(a[1]));
    }
    const std::string_view tag = View(name);
    if (Raw(tag)) ++s.scriptDepth;
    s.sink.StartTag(tag, s.attributes);
  }
  static void OnEnd(void* context, const xmlChar* name) {
    State& s = Of(context);
    if (s.stopped) return;
    const std::string_view tag = View(name);
    // The guard keeps a stray end tag from driving the depth below zero.
    if (Raw(tag) && s.scriptDepth > 0) --s.scriptDepth;
    s.sink.EndTag(tag);
  }
  static void OnText(void* context, const xmlChar* text, int length) {
    State& s = Of(context);
    // Text outside script and style is dropped, since the sink takes only raw text.
    if (s.stopped || s.scriptDepth == 0) return;
    s.sink.RawText(View(text, length));
  }
};

bool HtmlTokenizer::Available() { return Xml().loaded; }

HtmlTokenizer::HtmlTokenizer(HtmlTokenSink& sink, std::string_view encoding) : state_(std::make_unique<State>(sink)) {
  const Library& xml = Xml();
  if (!xml.loaded) return;
  htmlSAXHandler& h = state_->handlers;
  std::memset(&h, 0, sizeof h);
  h.startElement = &State::OnStart;
  h.endElement = &State::OnEnd;
  h.characters = &State::OnText;
  // CDATA goes to the same handler, so raw text arrives either way.
  h.cdataBlock = &State::OnText;
  h.warning = &Quiet;
  h.error = &Quiet;
  h.fatalError = &Quiet;
  h.serror = &QuietStructured;
  // No bytes yet, and no encoding fixed: the parser detects it from the content unless one is
  // switched in below.
  state_->parser = xml.createPushParser(&h, nullptr, nullptr, 0, nullptr, XML_CHAR_ENCODING_NONE);
  if (state_->parser == nullptr) return;
  // The handlers get the parser as their context; it carries us.
  state_->parser->_private = state_.get();
  state_->parser->userData = state_->parser;
  // Recover from broken markup, print nothing, fetch nothing from the network, and add no default
  // doctype.
  xml.useOptions(state_->parser, HTML_PARSE_RECOVER | HTML_PARSE_NOERROR | HTML_PARSE_NOWARNING | HTML_PARSE_NONET |
                                     HTML_PARSE_NODEFDTD);
  if (!encoding.empty()) {
    const std::string name(encoding);
    // An encoding name libxml2 does not know is ignored, leaving detection to the parser.
    if (xmlCharEncodingHandlerPtr handler = xml.findEncoding(name.c_str())) xml.switchEncoding(state_->parser, handler);
  }
}

HtmlTokenizer::~HtmlTokenizer() {
  if (state_ && state_->parser != nullptr) Xml().freeParser(state_->parser);
}

bool HtmlTokenizer::Feed(std::string_view bytes) {
  if (state_->parser == nullptr || state_->stopped) return false;
  // libxml2 takes an int length: long input goes in pieces.
  constexpr std::size_t kPiece = 64 * 1024;
  while (!bytes.empty() && !state_->stopped) {
    const std::size_t n = std::min(bytes.size(), kPiece);
    // For example, 150 KiB goes in as 64, 64 and 22 KiB, and a Stop made from a callback ends the
    // loop before the next piece.
    Xml().parseChunk(state_->parser, bytes.data(), static_cast<int>(n), 0);
    bytes.remove_prefix(n);
  }
  return !state_->stopped;
}

void HtmlTokenizer::Finish() {
  if (state_->parser == nullptr || state_->stopped) return;
  // Terminate set to 1 with no bytes flushes whatever the parser still holds, so the last tags
  // reach the sink.
  Xml().parseChunk(state_->parser, nullptr, 0, 1);
}

void HtmlTokenizer::Stop() {
  if (state_->stopped) return;
  // Set before the parser is stopped, so the callbacks ignore anything still delivered, and Feed
  // and Finish do nothing afterwards.
  state_->stopped = true;
  if (state_->parser != nullptr) Xml().stopParser(state_->parser);
}

}  // namespace telvoro::internal
