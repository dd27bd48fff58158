#pragma once
// WebRequest: one synchronous HTTP or HTTPS request with a browser's defaults,
// returning the response body. Failures give an empty or shortened body, never
// an error of their own.

#include <atomic>
#include <chrono>
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

#include "text/text.h"

namespace telvoro {

// Takes a response body as it arrives, for a caller that reads it as a stream
// instead of holding it whole.
class BodyReader {
 public:
  virtual ~BodyReader() = default;
  // What was read so far is not the body: a later response begins (after a
  // redirect), or the exchange ended with the failure result (no body).
  virtual void Restart() noexcept = 0;
  // The next bytes of the body. A std::bad_alloc ends the transfer as when
  // the body could not grow: what was read before counts.
  virtual void Read(std::string_view bytes) = 0;
};

// What became of an exchange beyond its body: for a caller that must tell a
// page that never came from a page that came and holds nothing.
struct WebRequestOutcome {
  enum class Error {
    kNone,
    kNoAddress,     // nothing that could be requested
    kNoSuchHost,    // the name does not resolve
    kRefused,       // nobody listens, or the connection was cut before an answer
    kTimedOut,      // no connection, or no answer, within the bounds
    kInsecure,      // the TLS handshake or the certificate failed
    kTooLarge,      // past maxBodyBytes
    kCancelled,
    kPeerRefused,   // allowPeer turned a connection down
    kOther,
  };
  Error error = Error::kNone;
  int status = 0;                 // of the final response; 0 when none came
  std::string finalAddress;       // where the final response came from, redirects followed
  std::string contentType;        // of the final response, as sent
  std::string peerAddress;        // the numeric address the final response came from
  bool stoppedAtHeaders = false;  // stopAtHeaders chose not to read the body
  std::string detail;             // the client's own words for the error, ASCII
};

// The bounds of one exchange, the same for every caller's kind of page: each
// caller states its own values of them (zero: no such limit).
struct RequestBounds {
  std::chrono::milliseconds connectTimeout{30'000};  // connection and TLS handshake
  // No byte for this long, in either direction: the exchange is given up and
  // the body read so far returned, as when a read fails.
  std::chrono::milliseconds stallTimeout{60'000};
  // Past this the exchange, redirects included, ends with the failure result:
  // an empty body, nothing merged into cookies, empty receivedCookies and
  // responseHeaders. The same happens to a body longer than maxBodyBytes (a
  // larger Content-Length is refused before its body is read), and when
  // *cancelled turns true, which is noticed within a few tens of milliseconds
  // whatever the exchange is waiting for.
  std::chrono::milliseconds totalTimeout{120'000};
  std::size_t maxBodyBytes = std::size_t{256} << 20;
};

// The options of one request; its bounds are those of a video page unless
// the caller sets others (tests shorten them).
struct WebRequestOptions : RequestBounds {
  int method = 0;                   // 1: POST; anything else: GET. Not 0: a form body is sent.
  Text formText;                    // form body, used when formBytes is empty
  Text* cookies = nullptr;          // supplied when not null: sent, and merged with what the response sets
  Text* receivedCookies = nullptr;  // out: the cookies the response set, "a=1; b=2"
  Text headers;                     // the caller's header lines, separated by "\r\n"
  Text* responseHeaders = nullptr;  // out: the raw header block of the final response
  bool noRedirect = false;
  Bytes formBytes;                  // form body as bytes; takes precedence over formText
  Text proxy;                       // "host:port"; empty: a direct connection

  const std::atomic<bool>* cancelled = nullptr;

  // When set, the body goes to the reader and WebRequest returns no bytes.
  // The reader is given exactly what would have been returned, in pieces:
  // the bound, the deadline and the cancel flag end it in the same way.
  BodyReader* bodyReader = nullptr;

  // Out: true when the final response arrived whole; false when the exchange
  // failed, was given up or cut short (the body may then be a part).
  bool* complete = nullptr;

  // Out: what became of the exchange (filled whatever the ending).
  WebRequestOutcome* outcome = nullptr;

  // Asked before every request goes out on its connection, redirects
  // included, with the numeric address and port it is connected to: false
  // ends the exchange with the failure result (kPeerRefused). Asking at the
  // connection, not of the name, leaves no gap for a name that answers
  // differently the second time.
  std::function<bool(std::string_view numericAddress, int port)> allowPeer;

  // Asked once with the Content-Type of the final response, before its body:
  // true stops the exchange there. The headers count as they came, the body
  // is empty, and outcome->stoppedAtHeaders tells it apart from a failure.
  std::function<bool(std::string_view contentType)> stopAtHeaders;

  // Test hook: a PEM file of the only certificate authorities to trust for
  // https (empty: the system's store).
  std::string caFile;
};

Bytes WebRequest(const Text& address, const WebRequestOptions& options = {});

// Address parts, as the request uses them, read by ParseAddress (web/address.h).
// The address's own scheme marker is the first "://" with no "/" in front of
// it, whatever stands before it (" http://h/v", "视频地址：http://h/v"); without
// one the address is taken as http and its host begins at its start. An
// address curl refuses (a bad port, a bad host) has no host and the path "/".
// The host is lower case, an IPv6 literal in brackets; keepPort adds a written
// port. UrlPort is the written port, else the scheme's. UrlPath holds the
// query and fragment too, as written.
Text UrlHost(const Text& address, bool keepPort = false);
int UrlPort(const Text& address);
Text UrlPath(const Text& address);
// True when the address's own scheme is https (the request then uses TLS).
bool UrlSecure(const Text& address);
Text ValueAfterColon(const Text& text);

}  // namespace telvoro
