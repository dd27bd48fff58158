/*
 * Tests LoopbackServer over real sockets on 127.0.0.1. Exchange sends raw bytes and reads until
 * the server closes, so each exchange must end in a close, either because the request asks for one
 * or because the reply has no length. The tests cover lookup by target and then by path, request
 * recording, pipelined requests on one kept connection, teardown with a stalled client, the wait
 * helpers, and a port that is already taken.
 */
#include "web/testing/loopback_server.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <string>

namespace telvoro::testing {
namespace {

// Sends raw bytes to the server and reads until it closes the connection.
std::string Exchange(std::uint16_t port, const std::string& request) {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(port);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    ::close(fd);
    return "connect failed";
  }
  // The whole request goes out in one send, and the loop reads until recv returns 0 or an error.
  [[maybe_unused]] ssize_t sent = ::send(fd, request.data(), request.size(), MSG_NOSIGNAL);
  std::string out;
  char buffer[4096];
  ssize_t n;
  while ((n = ::recv(fd, buffer, sizeof buffer, 0)) > 0) out.append(buffer, static_cast<std::size_t>(n));
  ::close(fd);
  return out;
}

TEST(LoopbackServer, RecordsRequestsAndAnswersByTargetThenPath) {
  LoopbackServer server;
  ASSERT_TRUE(server.ok());
  ASSERT_NE(server.port(), 0);
  server.Serve("/a?x=1", HttpResponse(200, "exact", "Connection: close\r\n"));
  // This reply has no length, so the server closes after it, which is what ends that Exchange.
  server.Serve("/a", CannedReply{"HTTP/1.1 200 OK\r\n\r\npath only"});  // no length: closes

  const std::string post = "POST /a?x=1 HTTP/1.1\r\nHost: h\r\ncontent-length: 3\r\n\r\nabc";
  EXPECT_EQ(Exchange(server.port(), post),
            "HTTP/1.1 200 OK\r\nConnection: close\r\nContent-Length: 5\r\n\r\nexact");
  // The absolute target has no exact route, so the lookup falls back to its path "/a". The
  // connection ends because the reply has no length.
  EXPECT_EQ(Exchange(server.port(), "GET http://other.test/a?y=2 HTTP/1.1\r\n\r\n"),
            "HTTP/1.1 200 OK\r\n\r\npath only");
  // No route and no default handler gives a 404. Its reply has a length, so the request asks for a
  // close to end Exchange. Only the status line is compared.
  EXPECT_EQ(Exchange(server.port(), "GET /none HTTP/1.1\r\nConnection: close\r\n\r\n").substr(0, 22),
            "HTTP/1.1 404 Not Found");

  const auto requests = server.Requests();
  ASSERT_EQ(requests.size(), 3u);
  EXPECT_EQ(requests[0].raw, post);
  EXPECT_EQ(requests[0].method, "POST");
  EXPECT_EQ(requests[0].target, "/a?x=1");
  EXPECT_EQ(requests[0].body, "abc");
  EXPECT_EQ(requests[0].Header("Content-Length"), "3");
  EXPECT_EQ(requests[1].target, "http://other.test/a?y=2");
  // Three Exchange calls, three connections.
  EXPECT_EQ(server.ConnectionCount(), 3u);
}

TEST(LoopbackServer, KeepsDelimitedConnectionsOpenForTheNextRequest) {
  LoopbackServer server;
  server.ServeDefault([](const RecordedRequest& r) { return CannedReply{HttpResponse(200, r.target)}; });
  // Both requests travel in one send. The first reply is delimited, so the connection stays open,
  // and the second request's Connection: close ends it.
  const std::string reply = Exchange(server.port(),
                                     "GET /1 HTTP/1.1\r\n\r\n"
                                     "GET /2 HTTP/1.1\r\nConnection: close\r\n\r\n");
  EXPECT_EQ(reply, HttpResponse(200, "/1") + HttpResponse(200, "/2"));
  EXPECT_EQ(server.RequestCount(), 2u);
  EXPECT_EQ(server.ConnectionCount(), 1u);
}

TEST(LoopbackServer, StopsWithStalledConnectionsOpen) {
  auto server = std::make_unique<LoopbackServer>();
  // The status line goes out, and then the connection stalls until the server stops.
  server->Serve("/stall", [](const RecordedRequest&) { return CannedReply{"HTTP/1.1 200 OK\r\n", CannedReply::kStall}; });
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(server->port());
  ASSERT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  const std::string request = "GET /stall HTTP/1.1\r\n\r\n";
  ASSERT_EQ(::send(fd, request.data(), request.size(), MSG_NOSIGNAL), static_cast<ssize_t>(request.size()));
  char buffer[64];
  // Receiving the first bytes shows that the server thread has written its reply and moved on to
  // the stall.
  ASSERT_GT(::recv(fd, buffer, sizeof buffer, 0), 0);
  server.reset();  // must not wait for the client
  // The destructor's shutdown reaches the client as end of stream, so recv returns 0.
  EXPECT_EQ(::recv(fd, buffer, sizeof buffer, 0), 0);
  ::close(fd);
}

TEST(LoopbackServer, TellsWhenBytesAndRequestsArrive) {
  LoopbackServer server;
  ASSERT_TRUE(server.ok());
  server.Serve("/x", HttpResponse(200, "ok"));
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(server.port());
  ASSERT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  const std::string head = "GET /x HTTP/1.1\r\n", rest = "Host: a\r\n\r\n";
  ASSERT_EQ(::send(fd, head.data(), head.size(), MSG_NOSIGNAL), static_cast<ssize_t>(head.size()));
  // Only the request line has arrived, so bytes are counted but no request is recorded. A zero
  // wait just checks the count.
  EXPECT_TRUE(server.WaitForBytes(head.size(), std::chrono::seconds(10)));
  EXPECT_EQ(server.BytesReceived(), head.size());
  EXPECT_FALSE(server.WaitForRequests(1, std::chrono::milliseconds(0)));
  ASSERT_EQ(::send(fd, rest.data(), rest.size(), MSG_NOSIGNAL), static_cast<ssize_t>(rest.size()));
  EXPECT_TRUE(server.WaitForRequests(1, std::chrono::seconds(10)));
  // Both sends together make up the whole byte count.
  EXPECT_EQ(server.BytesReceived(), head.size() + rest.size());
  ::close(fd);
}

TEST(LoopbackServer, GivenPortInUseIsNotOk) {
  LoopbackServer first;
  // The first server is already listening on this port, so the second bind fails and ok() is
  // false.
  LoopbackServer second(first.port());
  EXPECT_FALSE(second.ok());
}

}  // namespace
}  // namespace telvoro::testing
