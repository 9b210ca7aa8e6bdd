// A plain HTTP/1.1 client for tests of the web server and the sites behind it, on loopback:
// it writes requests byte for byte as a test gives them and reads answers while it runs the
// server's event loop, so client and server share the test's one thread.
#pragma once

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "platform/process/event_loop.h"
#include "web/http/web_site.h"

namespace kalmir::testing {

struct THttpAnswer {
  int Status = 0;
  TWebHeaders Headers;  // names in lower case
  std::string Body;     // chunked bodies decoded

  const std::string* Header(std::string_view lowerName) const {
    for (const auto& [name, value] : Headers) {
      if (name == lowerName) return &value;
    }
    return nullptr;
  }
};

class TWebClient {
 public:
  using TClock = std::chrono::steady_clock;

  TWebClient(platform::TEventLoop& loop, uint16_t port, int receiveBuffer = 0) : Loop_(loop) {
    Fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (receiveBuffer > 0) {
      setsockopt(Fd_, SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof receiveBuffer);
    }
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(port);
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (connect(Fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 &&
        errno != EINPROGRESS) {
      close(Fd_);
      Fd_ = -1;
    }
  }
  ~TWebClient() { Close(); }
  TWebClient(const TWebClient&) = delete;
  TWebClient& operator=(const TWebClient&) = delete;

  bool Connected() const { return Fd_ >= 0; }
  int Fd() const { return Fd_; }
  void Close() {
    if (Fd_ >= 0) close(Fd_);
    Fd_ = -1;
  }

  // Writes all of bytes, running the loop while the socket is full; false when it broke.
  bool Send(std::string_view bytes, std::chrono::milliseconds limit = std::chrono::seconds(5)) {
    const auto end = TClock::now() + limit;
    while (!bytes.empty() && Fd_ >= 0) {
      const ssize_t n = send(Fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
      if (n > 0) {
        bytes.remove_prefix(static_cast<std::size_t>(n));
        continue;
      }
      if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != ENOTCONN) return false;
      if (TClock::now() > end) return false;
      Loop_.RunOnce(5);
    }
    return bytes.empty();
  }

  // A GET (or another method) with Host and the extra header lines ("Name: value\r\n" each).
  std::optional<THttpAnswer> Request(std::string_view method, std::string_view target,
                                     std::string_view extra = {}, std::string_view body = {}) {
    std::string text = std::string(method) + " " + std::string(target) +
                       " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(Port()) + "\r\n" +
                       std::string(extra);
    if (!body.empty() || method == "POST" || method == "PUT") {
      text += "Content-Length: " + std::to_string(body.size()) + "\r\n";
    }
    text += "\r\n";
    text += body;
    if (!Send(text)) return std::nullopt;
    return Read(method == "HEAD");
  }

  // One whole answer, running the loop until it is in or limit has passed.
  std::optional<THttpAnswer> Read(bool head = false,
                                  std::chrono::milliseconds limit = std::chrono::seconds(5)) {
    const auto end = TClock::now() + limit;
    for (;;) {
      if (auto answer = TakeAnswer(head)) return answer;
      if (TClock::now() > end || !Fill(end)) {
        // A peer that closed after an answer without a length ended its body.
        if (auto answer = TakeAnswer(head, true)) return answer;
        return std::nullopt;
      }
    }
  }

  // Reads until done(received) holds; false at the limit or when the peer closed first.
  bool ReadUntil(const std::function<bool(const std::string&)>& done,
                 std::chrono::milliseconds limit = std::chrono::seconds(5)) {
    const auto end = TClock::now() + limit;
    while (!done(Buffer)) {
      if (TClock::now() > end || !Fill(end)) return done(Buffer);
    }
    return true;
  }

  // Whether the server closes the connection within limit (what it sent meanwhile is kept).
  bool ClosedByServer(std::chrono::milliseconds limit = std::chrono::seconds(5)) {
    const auto end = TClock::now() + limit;
    while (TClock::now() <= end) {
      if (!Fill(end)) return PeerClosed_;
    }
    return false;
  }

  std::string Buffer;  // received and not yet taken as an answer

 private:
  uint16_t Port() const {
    sockaddr_in addr{};
    socklen_t length = sizeof addr;
    getpeername(Fd_, reinterpret_cast<sockaddr*>(&addr), &length);
    return ntohs(addr.sin_port);
  }

  // Receives what is there, running the loop while nothing is; false once the peer closed
  // or the time is up.
  bool Fill(TClock::time_point end) {
    char chunk[16384];
    while (Fd_ >= 0) {
      const ssize_t n = recv(Fd_, chunk, sizeof chunk, 0);
      if (n > 0) {
        Buffer.append(chunk, static_cast<std::size_t>(n));
        return true;
      }
      if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK && errno != ENOTCONN)) {
        PeerClosed_ = true;
        return false;
      }
      if (TClock::now() > end) return false;
      Loop_.RunOnce(5);
    }
    return false;
  }

  std::optional<THttpAnswer> TakeAnswer(bool head, bool atEnd = false) {
    const auto headEnd = Buffer.find("\r\n\r\n");
    if (headEnd == std::string::npos) return std::nullopt;
    THttpAnswer answer;
    std::string_view lines = std::string_view(Buffer).substr(0, headEnd);
    const auto first = lines.find("\r\n");
    const std::string_view status = lines.substr(0, first);
    if (status.size() < 12) return std::nullopt;
    answer.Status = std::atoi(std::string(status.substr(9, 3)).c_str());
    lines = first == std::string_view::npos ? std::string_view() : lines.substr(first + 2);
    while (!lines.empty()) {
      const auto end = lines.find("\r\n");
      const std::string_view line = lines.substr(0, end);
      lines = end == std::string_view::npos ? std::string_view() : lines.substr(end + 2);
      const auto colon = line.find(':');
      if (colon == std::string_view::npos) continue;
      std::string name(line.substr(0, colon));
      for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      std::string_view value = line.substr(colon + 1);
      while (!value.empty() && value.front() == ' ') value.remove_prefix(1);
      answer.Headers.emplace_back(std::move(name), std::string(value));
    }
    std::size_t used = headEnd + 4;
    const bool noBody =
        head || answer.Status == 304 || answer.Status == 204 || answer.Status / 100 == 1;
    const std::string* length = answer.Header("content-length");
    const std::string* coding = answer.Header("transfer-encoding");
    if (noBody) {
    } else if (coding != nullptr && *coding == "chunked") {
      for (;;) {
        const auto lineEnd = Buffer.find("\r\n", used);
        if (lineEnd == std::string::npos) return std::nullopt;
        const std::size_t size = std::strtoul(Buffer.c_str() + used, nullptr, 16);
        if (Buffer.size() < lineEnd + 2 + size + 2) return std::nullopt;
        answer.Body.append(Buffer, lineEnd + 2, size);
        used = lineEnd + 2 + size + 2;
        if (size == 0) break;
      }
    } else if (length != nullptr) {
      const std::size_t size = std::strtoul(length->c_str(), nullptr, 10);
      if (Buffer.size() < used + size) return std::nullopt;
      answer.Body = Buffer.substr(used, size);
      used += size;
    } else {
      if (!atEnd) return std::nullopt;
      answer.Body = Buffer.substr(used);
      used = Buffer.size();
    }
    Buffer.erase(0, used);
    return answer;
  }

  platform::TEventLoop& Loop_;
  int Fd_ = -1;
  bool PeerClosed_ = false;
};

}  // namespace kalmir::testing
