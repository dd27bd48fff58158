#pragma once
// Addresses as every rule of the program reads them: the scheme, host, port,
// origin and path of an absolute address. Pages and pastes are nobody we know,
// so the reading is curl's URL parser, the one our requests go through, with a
// few refusals in front of it where a lenient reading would let an odd address
// pass for another (see ParseAddress).

#include <optional>
#include <string>
#include <string_view>

namespace telvoro {

struct Address {
  std::string scheme;       // lower case
  // As written, an IPv6 literal in brackets; empty: no authority. The letter
  // case is kept, since only the caller knows whether the text is GBK (whose
  // second bytes may be letters) or UTF-8, and so how to fold it.
  std::string host;
  std::optional<int> port;  // when one is written, 0 to 65535
  // The path with its query and fragment, from the path's "/" on ("/" when the
  // address has none after its host). An address without authority keeps
  // whatever followed its "://".
  std::string rest;

  // The written port, else the scheme's own (http and ws 80, https and wss 443).
  std::optional<int> PortOrDefault() const;
};

enum class AddressError {
  kNone,
  kNotAbsolute,  // no "scheme://" in front: relative, opaque (about:, data:) or no address at all
  kBadPort,      // a port that is no number, or beyond 65535: nothing can connect to it
  kMalformed,    // curl refuses it: a bad host, a control or zero byte, a bracket left open
};

// The scheme of an address that has one (a letter, then letters, digits, "+",
// "-", "." up to the first ":"), lower case; empty otherwise. Opaque addresses
// (about:blank, data:..., blob:...) have one too.
std::string AddressScheme(std::string_view address);

// Reads "scheme://authority/rest" with curl. Refused before curl sees it,
// though curl and browsers read it leniently: a scheme without "//" ("http:/h",
// "http:h"). WebKit hands us its addresses written out in full, so a text that
// is not comes from a page or a paste, and may mean to pass for what it is not.
// An empty authority ("http:///etc/x") gives an address without host, rather
// than one whose host is the first segment of the path. Blanks pass (a pasted
// address may hold them); control and zero bytes do not.
std::optional<Address> ParseAddress(std::string_view address, AddressError* error = nullptr);

// An address cut out of a web page that may be loaded by the player or handed
// to the desktop: absolute http or https, a host after the scheme, and no blank
// or control character (a parser would drop or split on them). Anything else
// (javascript:, file:, data:, a relative address) is no web address at all.
bool IsWebAddress(std::string_view address);

// The scheme, host and port of an absolute address, lower case and with the
// scheme's default port made explicit ("http://h:80"): two addresses with the
// same origin give the same text. Nothing for an address without a host.
std::optional<std::string> Origin(std::string_view address);

// A reference as a page writes it (absolute, protocol-relative "//h/x" or
// relative "x", "/x", "?q"), read against the absolute base the way a browser
// reads a link: dot segments taken out, what a request cannot carry escaped.
// Nothing when curl cannot make an absolute address of the two.
std::optional<std::string> ResolveReference(std::string_view base, std::string_view reference);

// The ports browsers never connect to (the "bad ports" of the Fetch
// standard), and 0.
bool IsRefusedPort(int port);

// A numeric address (IPv4, or IPv6 without brackets) of this machine, of its
// link or of a private network: loopback, link-local, private and
// carrier-grade ranges, unique local IPv6, the unspecified address, and IPv4
// in any of them mapped into IPv6. False for anything that is no number.
bool IsLocalNetworkAddress(std::string_view numeric);

// Whether two hosts belong to one site: the same registrable domain by the
// Public Suffix List; hosts without one (an IP literal, "localhost", a
// public suffix itself) only when they are the same host. Letter case and a
// final dot are ignored.
bool SameSite(std::string_view host, std::string_view other);

}  // namespace telvoro
