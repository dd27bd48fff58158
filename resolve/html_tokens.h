#pragma once
// The tags of an HTML page as a browser's tokenizer sees them, fed as the
// page arrives: libxml2's HTML parser, which reads the page in its own
// encoding (a byte order mark, <meta charset>, or the one the server named),
// decodes character references in attribute values, and closes what the page
// leaves open. libxml2 is loaded on first use, not at start: it brings ICU,
// which would more than double the start-up of a command that most pages
// never need it for.

#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace telvoro::internal {

class HtmlTokenSink {
 public:
  virtual ~HtmlTokenSink() = default;
  // Names and attribute names are in small letters, values decoded, UTF-8.
  using Attributes = std::vector<std::pair<std::string_view, std::string_view>>;
  virtual void StartTag(std::string_view name, const Attributes& attributes) = 0;
  virtual void EndTag(std::string_view name) = 0;
  // The text of a <script> or <style>, as it stands (no references decoded),
  // in one piece or several.
  virtual void RawText(std::string_view text) = 0;
};

class HtmlTokenizer {
 public:
  // encoding: the charset the server named ("" when none).
  HtmlTokenizer(HtmlTokenSink& sink, std::string_view encoding);
  ~HtmlTokenizer();
  HtmlTokenizer(const HtmlTokenizer&) = delete;
  HtmlTokenizer& operator=(const HtmlTokenizer&) = delete;

  // False once the tokenizer cannot go on: libxml2 is missing, or Stop was called.
  bool Feed(std::string_view bytes);
  // The end of the page: what the page left open is closed.
  void Finish();
  // From a callback of the sink: no tag after this one.
  void Stop();

  // Whether libxml2 could be loaded.
  static bool Available();

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace telvoro::internal
