// WebRequest over libcurl's easy interface, one synchronous transfer per call.
//
// What goes on the wire: the request line, the Host line and the User-Agent
// line that curl writes, then the header block composed below, line by line,
// then Content-Length when a form body is sent. curl's own defaults (Accept,
// Expect: 100-continue, its form Content-Type) are switched off so that the
// block reaches the server as composed.
//
// The agent and a User-Agent line of the caller's headers reach the wire as one
// line: curl leaves out its own User-Agent line whenever the block holds one,
// and the agent is taken from that very line; only when the caller's headers
// name "User-Agent:" somewhere other than at the start of a line does the agent
// go out as a line of its own.

#include "web/web_request.h"

#include <curl/curl.h>
#include <sys/mman.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <mutex>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "web/cookies.h"
#include "web/web_request_internal.h"

namespace telvoro {

namespace {

constexpr const char* kDefaultAgent = "Mozilla/4.0 (compatible; MSIE 9.0; Windows NT 6.1)";

// Big enough that a large page arrives in few callbacks.
constexpr long kReceiveBufferBytes = 256 * 1024;

// The process-wide cookie store, the counterpart of the platform's: every
// request made without a cookie string of the caller's reads it and adds to it,
// redirect responses included.
class CookieStore {
 public:
  static CookieStore& Get() {
    static CookieStore store;
    return store;
  }
  CURLSH* share() const { return share_; }

 private:
  CookieStore() {
    curl_global_init(CURL_GLOBAL_DEFAULT);
    share_ = curl_share_init();
    if (share_ == nullptr) return;
    curl_share_setopt(share_, CURLSHOPT_LOCKFUNC, &CookieStore::Lock);
    curl_share_setopt(share_, CURLSHOPT_UNLOCKFUNC, &CookieStore::Unlock);
    curl_share_setopt(share_, CURLSHOPT_USERDATA, this);
    curl_share_setopt(share_, CURLSHOPT_SHARE, CURL_LOCK_DATA_COOKIE);
  }
  static void Lock(CURL*, curl_lock_data data, curl_lock_access, void* self) {
    static_cast<CookieStore*>(self)->mutexes_[Slot(data)].lock();
  }
  static void Unlock(CURL*, curl_lock_data data, void* self) {
    static_cast<CookieStore*>(self)->mutexes_[Slot(data)].unlock();
  }
  static std::size_t Slot(curl_lock_data data) {
    return std::min<std::size_t>(static_cast<std::size_t>(data), kSlots - 1);
  }

  static constexpr std::size_t kSlots = CURL_LOCK_DATA_LAST + 1;
  CURLSH* share_ = nullptr;
  std::array<std::mutex, kSlots> mutexes_;
};

bool HoldsControlByte(const Text& text) {
  return std::any_of(text.bytes().begin(), text.bytes().end(),
                     [](char c) { return static_cast<unsigned char>(c) < 0x20; });
}

}  // namespace

namespace internal {

Text AgentFor(const Text& headers) {
  if (Find(headers, "User-Agent:", 1, true) == -1) return kDefaultAgent;
  Text agent = Trim(TextBetween(headers, "User-Agent:", "\r\n"));
  if (agent.empty()) agent = ValueAfterColon(headers);
  // The agent becomes a header line of its own only when no line of the block
  // begins with User-Agent; it must never carry a line break onto the wire.
  const std::string& b = agent.bytes();
  const auto end = std::find_if(b.begin(), b.end(), [](char c) { return c == '\r' || c == '\n'; });
  return Text(std::string_view(b.data(), static_cast<std::size_t>(end - b.begin())));
}

Text ComposeHeaderBlock(const Text& address, const Text& headers, const Text* cookies) {
  Text block;
  if (headers.empty()) {
    block = "Accept: */*";
  } else {
    block = headers;
    if (Find(block, "Accept:") == -1) block += "\r\nAccept: */*";
  }
  if (Find(block, "Referer:") == -1) block += Text("\r\nReferer: ") + address;
  if (Find(block, "Accept-Language:") == -1) block += "\r\nAccept-Language: zh-cn";
  if (Find(block, "Content-Type:") == -1) block += "\r\nContent-Type: application/x-www-form-urlencoded";
  if (cookies != nullptr && !cookies->empty()) block += Text("\r\nCookie: ") + *cookies;
  return block;
}

std::vector<std::string> HeaderLines(const Text& block) {
  std::vector<std::string> lines;
  const std::string& b = block.bytes();
  std::size_t start = 0;
  while (start <= b.size()) {
    std::size_t end = b.find_first_of("\r\n", start);
    if (end == std::string::npos) end = b.size();
    std::string line = b.substr(start, end - start);
    start = end + 1;
    if (line.empty()) continue;
    // curl takes "Name:" with nothing after it as "leave my own Name header
    // out"; "Name;" is its way of sending a header with an empty value.
    const std::size_t colon = line.find(':');
    if (colon != std::string::npos && line.find_first_not_of(" \t", colon + 1) == std::string::npos) {
      line.resize(colon);
      line += ';';
    }
    lines.push_back(std::move(line));
  }
  return lines;
}

void AppendHeaderLine(std::string& block, std::string_view line) {
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
  const std::size_t lineStart = block.size();
  for (char c : line) {
    // A Text ends at a zero byte: leave it out and keep the lines after it.
    // A carriage return (or line feed) inside a line would break it in two
    // once its value travels on, in a cookie string for instance: it becomes
    // a blank.
    if (c == '\r' || c == '\n') {
      block += ' ';
    } else if (c != '\0') {
      block += c;
    }
  }
  // A byte of 0x80 or more that would begin a character at the end of the
  // line would take the CR of the line end as its second byte: the Text
  // operations would then read this line and the next as one, and a cookie
  // value could carry the line break on into a request. It names no character
  // and becomes "?", as the decoders' substitutes do.
  std::size_t last = lineStart;
  for (std::size_t i = lineStart; i < block.size(); i += static_cast<unsigned char>(block[i]) >= 0x80 ? 2 : 1) last = i;
  if (last + 1 == block.size() && static_cast<unsigned char>(block[last]) >= 0x80) block[last] = '?';
  block += "\r\n";
}

Text ResponseHeaderText(const std::string& block) {
  return ReplaceText(Text(block), "Set-Cookie", "Set-Cookie", false);
}

Text GatherReceivedCookies(const Text& responseHeaders) {
  Text received;
  for (const Text& line : Split(responseHeaders, "\r\n")) {
    if (Find(line, "Set-Cookie") == -1) continue;
    Text value;
    if (Find(line, ";") == -1) {
      value = Trim(ReplaceText(line, "Set-Cookie:", Text(), false));
    } else {
      value = Trim(TextBetween(line, "Set-Cookie:", ";"));
    }
    received += value + "; ";
  }
  return Left(received, received.Length() - 2);
}

}  // namespace internal

namespace {

// The block as curl's header list, with curl's own defaults switched off.
curl_slist* HeaderList(const Text& block) {
  curl_slist* list = nullptr;
  auto add = [&list](const std::string& line) {
    curl_slist* next = curl_slist_append(list, line.c_str());
    if (next == nullptr) {
      curl_slist_free_all(list);
      list = nullptr;
      return false;
    }
    list = next;
    return true;
  };
  for (const std::string& line : internal::HeaderLines(block)) {
    if (!add(line)) return nullptr;
  }
  // curl's own defaults: none of them goes out beside our block.
  for (const char* off : {"Accept:", "Content-Type:", "Expect:", "Proxy-Connection:", "Transfer-Encoding:"}) {
    if (!add(off)) return nullptr;
  }
  return list;
}

using Clock = std::chrono::steady_clock;

// How often a waiting exchange looks at its cancel flag and its deadline.
constexpr auto kWatchInterval = std::chrono::milliseconds(40);

struct Transfer {
  CURL* curl = nullptr;
  // The last moment a byte came in (or a byte of the form body went out).
  Clock::time_point lastByte = Clock::now();
  std::size_t maxBody = 0;
  bool tooLarge = false;  // the body went, or was declared to go, past maxBody
  Bytes body;             // unless a reader takes it
  BodyReader* reader = nullptr;
  std::size_t bodyBytes = 0;  // of the latest response, held or read
  bool bodyStarted = false;
  std::string headerBlock;         // of the latest response, CR LF line ends
  bool headerBlockComplete = true;  // the next status line starts a new response
  const WebRequestOptions* options = nullptr;
  bool stoppedAtHeaders = false;
  bool peerRefused = false;
};

// Before each request on a connection: the peer as connected, not as named.
int OnConnected(void* user, char* peer, char* /*local*/, int peerPort, int /*localPort*/) {
  auto* t = static_cast<Transfer*>(user);
  if (t->options->allowPeer && !t->options->allowPeer(peer != nullptr ? peer : "", peerPort)) {
    t->peerRefused = true;
    return CURL_PREREQFUNC_ABORT;
  }
  return CURL_PREREQFUNC_OK;
}

std::size_t OnHeader(char* data, std::size_t size, std::size_t count, void* user) {
  auto* t = static_cast<Transfer*>(user);
  t->lastByte = Clock::now();
  const std::size_t total = size * count;
  std::string_view line(data, total);
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
  if (t->headerBlockComplete && line.substr(0, 5) == "HTTP/") {
    // A new response (after a redirect or a 100 Continue): only the final one counts.
    t->headerBlock.clear();
    t->headerBlockComplete = false;
    t->body.clear();
    t->bodyBytes = 0;
    t->bodyStarted = false;
    if (t->reader != nullptr) t->reader->Restart();
  }
  try {
    internal::AppendHeaderLine(t->headerBlock, line);
  } catch (const std::bad_alloc&) {
    return 0;
  }
  if (line.empty()) t->headerBlockComplete = true;
  return total;
}

// First touches of fresh 4 KB pages dominate the fetch of a large page; huge
// pages cut their number by 512. Only the 2 MB-aligned inside of the buffer can
// have them; a refusal changes nothing.
void AskForHugePages(void* data, std::size_t size) {
  constexpr std::uintptr_t kHuge = 2u << 20;
  const auto begin = (reinterpret_cast<std::uintptr_t>(data) + kHuge - 1) & ~(kHuge - 1);
  const auto end = (reinterpret_cast<std::uintptr_t>(data) + size) & ~(kHuge - 1);
  if (end > begin) madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
}

// The capacity to grow a body to when `needed` bytes no longer fit. Growing
// copies the old bytes, so for a moment both copies are resident: doubling
// stops at half the bound and the next step goes to the bound itself, which
// keeps that moment at or below the bound (a body that never ends peaks near
// the bound, not at twice it).
std::size_t GrownCapacity(std::size_t capacity, std::size_t needed, std::size_t bound) {
  std::size_t want = std::max(needed, capacity < bound / 2 ? capacity * 2 : bound);
  if (want > bound / 2) want = std::max(needed, bound);
  return want;
}

std::size_t OnBody(char* data, std::size_t size, std::size_t count, void* user) {
  auto* t = static_cast<Transfer*>(user);
  t->lastByte = Clock::now();
  const std::size_t total = size * count;
  if (total > t->maxBody - std::min(t->maxBody, t->bodyBytes)) {
    t->tooLarge = true;
    return 0;  // ends the transfer
  }
  try {
    if (!t->bodyStarted) {
      t->bodyStarted = true;
      if (t->options->stopAtHeaders) {
        const char* type = nullptr;
        curl_easy_getinfo(t->curl, CURLINFO_CONTENT_TYPE, &type);
        if (t->options->stopAtHeaders(type != nullptr ? type : "")) {
          t->stoppedAtHeaders = true;
          return 0;  // ends the transfer; what came so far counts
        }
      }
      curl_off_t expected = -1;
      if (curl_easy_getinfo(t->curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &expected) == CURLE_OK && expected > 0) {
        if (static_cast<std::uint64_t>(expected) > t->maxBody) {
          t->tooLarge = true;  // announced past the bound: not worth reading
          return 0;
        }
        if (t->reader == nullptr) {
          t->body.reserve(static_cast<std::size_t>(expected));
          AskForHugePages(t->body.data(), t->body.capacity());
        }
      }
    }
    if (t->reader != nullptr) {
      t->reader->Read(std::string_view(data, total));
      t->bodyBytes += total;
      return total;
    }
    const std::size_t needed = t->body.size() + total;
    if (needed > t->body.capacity()) t->body.reserve(GrownCapacity(t->body.capacity(), needed, t->maxBody));
    t->body.insert(t->body.end(), reinterpret_cast<const std::uint8_t*>(data),
                   reinterpret_cast<const std::uint8_t*>(data) + total);
    t->bodyBytes = t->body.size();
  } catch (const std::bad_alloc&) {
    return 0;  // ends the transfer; the body read so far is returned
  }
  return total;
}

struct EasyHandle {
  CURL* curl = curl_easy_init();
  ~EasyHandle() {
    if (curl != nullptr) curl_easy_cleanup(curl);
  }
};
struct UrlHandle {
  CURLU* url = curl_url();
  ~UrlHandle() {
    if (url != nullptr) curl_url_cleanup(url);
  }
};
struct HeaderListHolder {
  curl_slist* list = nullptr;
  ~HeaderListHolder() { curl_slist_free_all(list); }
};
// The transfer runs on a multi handle of its own, so that between two turns
// the loop can look at the cancel flag and the deadline.
struct MultiHandle {
  CURLM* multi = curl_multi_init();
  CURL* added = nullptr;
  ~MultiHandle() {
    if (added != nullptr) curl_multi_remove_handle(multi, added);
    if (multi != nullptr) curl_multi_cleanup(multi);
  }
};

enum class Ending {
  kDone,      // curl finished the transfer, well or not (its code tells)
  kStalled,   // no byte for the stall limit: the body read so far counts
  kGivenUp,   // cancelled, past the deadline or past the size bound: the failure result
};

bool IsCancelled(const WebRequestOptions& options) {
  return options.cancelled != nullptr && options.cancelled->load(std::memory_order_relaxed);
}

// Runs the transfer until curl is done with it or one of the watched limits
// ends it. `result` receives curl's code when it is done.
Ending Run(CURL* curl, Transfer& transfer, const WebRequestOptions& options, CURLcode& result) {
  MultiHandle multi;
  if (multi.multi == nullptr || curl_multi_add_handle(multi.multi, curl) != CURLM_OK) {
    result = CURLE_OUT_OF_MEMORY;
    return Ending::kDone;
  }
  multi.added = curl;
  const Clock::time_point start = Clock::now();
  const bool hasDeadline = options.totalTimeout > std::chrono::milliseconds::zero();
  const Clock::time_point deadline = start + options.totalTimeout;
  const bool watchStall = options.stallTimeout > std::chrono::milliseconds::zero();
  transfer.lastByte = start;
  curl_off_t sent = 0;
  for (;;) {
    if (IsCancelled(options)) return Ending::kGivenUp;
    int running = 0;
    if (curl_multi_perform(multi.multi, &running) != CURLM_OK) {
      result = CURLE_RECV_ERROR;
      return Ending::kDone;
    }
    int left = 0;
    while (CURLMsg* message = curl_multi_info_read(multi.multi, &left)) {
      if (message->msg == CURLMSG_DONE && message->easy_handle == curl) {
        result = message->data.result;
        return transfer.tooLarge ? Ending::kGivenUp : Ending::kDone;
      }
    }
    if (transfer.tooLarge) return Ending::kGivenUp;
    const Clock::time_point now = Clock::now();
    if (hasDeadline && now >= deadline) return Ending::kGivenUp;
    curl_off_t sentNow = 0;
    if (curl_easy_getinfo(curl, CURLINFO_SIZE_UPLOAD_T, &sentNow) == CURLE_OK && sentNow != sent) {
      sent = sentNow;
      transfer.lastByte = now;
    }
    if (watchStall && now - transfer.lastByte >= options.stallTimeout) return Ending::kStalled;
    auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(kWatchInterval);
    if (hasDeadline) {
      wait = std::min(wait, std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now) +
                                std::chrono::milliseconds(1));
    }
    curl_multi_poll(multi.multi, nullptr, 0, static_cast<int>(wait.count()), nullptr);
  }
}

}  // namespace

namespace {

using Error = WebRequestOutcome::Error;

Error ErrorOf(CURLcode code) {
  switch (code) {
    case CURLE_OK: return Error::kNone;
    case CURLE_COULDNT_RESOLVE_HOST: return Error::kNoSuchHost;
    case CURLE_COULDNT_CONNECT:
    case CURLE_GOT_NOTHING:
    case CURLE_SEND_ERROR:
    case CURLE_RECV_ERROR:
    case CURLE_PARTIAL_FILE: return Error::kRefused;
    case CURLE_OPERATION_TIMEDOUT: return Error::kTimedOut;
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
    case CURLE_SSL_INVALIDCERTSTATUS:
    case CURLE_USE_SSL_FAILED: return Error::kInsecure;
    case CURLE_URL_MALFORMAT:
    case CURLE_UNSUPPORTED_PROTOCOL: return Error::kNoAddress;
    default: return Error::kOther;
  }
}

// What the final response said of itself, whatever became of its body.
void NoteResponse(CURL* curl, WebRequestOutcome& outcome) {
  long status = 0;
  if (curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status) == CURLE_OK && status > 0 && status < 1000) {
    outcome.status = static_cast<int>(status);
  }
  const char* text = nullptr;
  if (curl_easy_getinfo(curl, CURLINFO_EFFECTIVE_URL, &text) == CURLE_OK && text != nullptr) outcome.finalAddress = text;
  text = nullptr;
  if (curl_easy_getinfo(curl, CURLINFO_CONTENT_TYPE, &text) == CURLE_OK && text != nullptr) outcome.contentType = text;
  text = nullptr;
  if (curl_easy_getinfo(curl, CURLINFO_PRIMARY_IP, &text) == CURLE_OK && text != nullptr) outcome.peerAddress = text;
}

}  // namespace

Bytes WebRequest(const Text& address, const WebRequestOptions& options) {
  WebRequestOutcome ignored;
  WebRequestOutcome& outcome = options.outcome != nullptr ? *options.outcome : ignored;
  outcome = WebRequestOutcome();
  outcome.error = Error::kNoAddress;
  CURLSH* const store = CookieStore::Get().share();
  if (options.complete != nullptr) *options.complete = false;
  if (options.bodyReader != nullptr) options.bodyReader->Restart();

  // A control byte would travel in the Referer line and could add header
  // lines of its own: such an address is not requested at all.
  if (address.empty() || HoldsControlByte(address)) return {};

  const bool secure = UrlSecure(address);
  const Text host = UrlHost(address);
  const int port = UrlPort(address);
  if (host.empty()) return {};
  std::string url = std::string(secure ? "https://" : "http://") + host.bytes();
  // Port 0, which no server listens on, leaves the choice to the client: the scheme's port.
  if (port != 0) url += ":" + std::to_string(port);
  url += UrlPath(address).bytes();

  UrlHandle parsed;
  if (parsed.url == nullptr ||
      curl_url_set(parsed.url, CURLUPART_URL, url.c_str(), CURLU_ALLOW_SPACE | CURLU_URLENCODE) != CURLUE_OK) {
    return {};
  }
  // The connection goes to the host the address names, or nowhere.
  char* parsedHost = nullptr;
  if (curl_url_get(parsed.url, CURLUPART_HOST, &parsedHost, 0) != CURLUE_OK) return {};
  const bool sameHost = Text(parsedHost) == host;
  curl_free(parsedHost);
  if (!sameHost) return {};

  EasyHandle easy;
  if (easy.curl == nullptr) return {};
  CURL* const curl = easy.curl;

  const Text agent = internal::AgentFor(options.headers);
  HeaderListHolder headerList;
  headerList.list = HeaderList(internal::ComposeHeaderBlock(address, options.headers, options.cookies));
  if (headerList.list == nullptr) return {};

  Transfer transfer;
  transfer.curl = curl;
  transfer.reader = options.bodyReader;
  transfer.options = &options;
  outcome.error = Error::kOther;
  if (options.allowPeer) {
    curl_easy_setopt(curl, CURLOPT_PREREQFUNCTION, &OnConnected);
    curl_easy_setopt(curl, CURLOPT_PREREQDATA, &transfer);
  }
  curl_easy_setopt(curl, CURLOPT_CURLU, parsed.url);
  curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(curl, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
  curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headerList.list);
  if (!agent.empty()) curl_easy_setopt(curl, CURLOPT_USERAGENT, agent.c_str());

  // Redirects: http and https only, at most 20; or none at all.
  curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, options.noRedirect ? 0L : 1L);
  curl_easy_setopt(curl, CURLOPT_MAXREDIRS, 20L);
  curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");

  // An empty proxy text means a direct connection, whatever the environment
  // (http_proxy, https_proxy, ALL_PROXY) says; a given proxy serves every host
  // (no_proxy notwithstanding), through a tunnel for https.
  curl_easy_setopt(curl, CURLOPT_PROXY, options.proxy.c_str());
  if (!options.proxy.empty()) curl_easy_setopt(curl, CURLOPT_NOPROXY, "");
  curl_easy_setopt(curl, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);

  // TLS with the peer's certificate and name verified (curl's defaults, stated).
  curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
  if (!options.caFile.empty()) {
    curl_easy_setopt(curl, CURLOPT_CAINFO, options.caFile.c_str());
    curl_easy_setopt(curl, CURLOPT_CAPATH, nullptr);
  }

  // No cache: libcurl keeps none, and every call has its own handle and connection.
  // Never hang: give up on a connection (TLS handshake included) that takes too
  // long; the run loop below watches the rest.
  if (options.connectTimeout > std::chrono::milliseconds::zero()) {
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(options.connectTimeout.count()));
  }
  // A cancelled request must not wait for a name lookup to finish.
  curl_easy_setopt(curl, CURLOPT_QUICK_EXIT, 1L);
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  transfer.maxBody = options.maxBodyBytes;

  // The process cookie store, unless the caller keeps the cookies.
  if (options.cookies == nullptr && store != nullptr) {
    curl_easy_setopt(curl, CURLOPT_SHARE, store);
    curl_easy_setopt(curl, CURLOPT_COOKIEFILE, "");  // switches the cookie engine on, reads no file
  }

  Bytes formBody;
  if (options.method != 0) {
    formBody = !options.formBytes.empty() ? options.formBytes : ToBytes(options.formText);
    static const char kNothing = '\0';
    curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(formBody.size()));
    curl_easy_setopt(curl, CURLOPT_POSTFIELDS,
                     formBody.empty() ? &kNothing : reinterpret_cast<const char*>(formBody.data()));
    if (options.method != 1) curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, "GET");
  } else {
    curl_easy_setopt(curl, CURLOPT_HTTPGET, 1L);
  }

  curl_easy_setopt(curl, CURLOPT_BUFFERSIZE, kReceiveBufferBytes);
  curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, &OnHeader);
  curl_easy_setopt(curl, CURLOPT_HEADERDATA, &transfer);
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &OnBody);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &transfer);

  // Failures of the transfer are not reported: the caller sees an empty or
  // shortened body and whatever header block arrived.
  CURLcode result = CURLE_OK;
  const Ending ending = Run(curl, transfer, options, result);
  if (options.complete != nullptr) *options.complete = ending == Ending::kDone && result == CURLE_OK;
  NoteResponse(curl, outcome);
  outcome.stoppedAtHeaders = transfer.stoppedAtHeaders;
  if (transfer.stoppedAtHeaders) {
    outcome.error = Error::kNone;
  } else if (transfer.peerRefused) {
    outcome.error = Error::kPeerRefused;
  } else if (ending == Ending::kStalled) {
    outcome.error = Error::kTimedOut;
  } else if (ending == Ending::kGivenUp) {
    outcome.error = IsCancelled(options) ? Error::kCancelled : transfer.tooLarge ? Error::kTooLarge : Error::kTimedOut;
  } else {
    outcome.error = ErrorOf(result);
    if (result != CURLE_OK) outcome.detail = curl_easy_strerror(result);
  }
  if (ending == Ending::kGivenUp || transfer.peerRefused) {
    if (transfer.reader != nullptr) transfer.reader->Restart();
    if (options.receivedCookies != nullptr) *options.receivedCookies = Text();
    if (options.responseHeaders != nullptr) *options.responseHeaders = Text();
    return {};
  }

  Text responseHeaders = internal::ResponseHeaderText(transfer.headerBlock);
  Text received = internal::GatherReceivedCookies(responseHeaders);
  if (options.cookies != nullptr) MergeCookies(*options.cookies, received);
  if (options.receivedCookies != nullptr) *options.receivedCookies = received;
  if (options.responseHeaders != nullptr) *options.responseHeaders = std::move(responseHeaders);
  return std::move(transfer.body);
}

}  // namespace telvoro
