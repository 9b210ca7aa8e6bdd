// Support for the site's tests: a data folder in a temporary folder (a call log with its two
// leading records, a phone book with its two leading entries), a site on it, and a fake reply
// and event stream that keep what the site answers.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "models/calllog/call_record.h"
#include "models/phonebook/book_file.h"
#include "models/phonebook/testing_book_file.h"
#include "platform/files/testing_support.h"
#include "web/site/kalmir_site.h"

namespace kalmir::testing {

// Joins everything sent into one string. Send does not look at IsOpen, so text sent after Close
// still shows up in Sent.
class TFakeStream : public TEventStream {
 public:
  void Send(std::string_view text) override { Sent += text; }
  bool Open() const override { return IsOpen; }
  void Close() override { IsOpen = false; }
  std::string Sent;
  bool IsOpen = true;
};

// Answers counts plain responses and event streams together, so a test can tell that a request was
// answered exactly once. Response and Stream keep the latest of their kind and stay empty until
// then.
class TFakeReply : public TWebReply {
 public:
  void Respond(TWebResponse response) override {
    ++Answers;
    Response = std::move(response);
  }
  std::shared_ptr<TEventStream> StartEventStream(TWebHeaders) override {
    ++Answers;
    Stream = std::make_shared<TFakeStream>();
    return Stream;
  }
  // Needs a Response already given. Names are compared with case, and the pointer is good until
  // the next Respond.
  const std::string* Header(std::string_view name) const {
    for (const auto& [key, value] : Response->Headers)
      if (key == name) return &value;
    return nullptr;
  }
  int Answers = 0;
  std::optional<TWebResponse> Response;
  std::shared_ptr<TFakeStream> Stream;
};

inline TCallRecord Call(std::string_view number, std::string_view date = "05. 3",
                        std::string_view time = "10:15", std::string_view category = "1") {
  return MakeCallRecord(number, category, date, time);
}

// Gives each test a log and a book without calls or entries of its own, and a site made from a
// filled Host. The base class sets up first and tears down last, so the files are written after
// its SetUp and the site is gone before its TearDown.
class TSiteTest : public platform::fixtures::TTempDirTest {
 protected:
  void SetUp() override {
    TTempDirTest::SetUp();
    WriteLog({});
    WriteBook({});
    Host.Version = "9.9";
    Host.Book = [] { return BoundBookName("KALMIR.BOO"); };
    // The book is read again on each call, so a name follows whatever WriteBook last put in the
    // file; an unreadable book gives an empty name.
    Host.NameFor = [](std::string_view number) {
      TBookRead outcome;
      std::unique_ptr<TBookCollection> book(ReadBookFrom(BoundBookName("KALMIR.BOO"), outcome));
      return book ? CommentFor(*book, number) : std::string();
    };
    // A fixed day keeps results from depending on when the tests run.
    Host.Today = [] { return TLocalDate{2025, 6, 1}; };
    Host.Status = [] {
      TSiteStatus status;
      status.Owner = "kalmir serve";
      status.Version = "9.9";
      status.Device = "/dev/ttyS0";
      // The angle brackets make it visible whether a page escapes this text.
      status.PortReasons = {"<the port> is busy"};
      return status;
    };
    // Calls done before returning, so a fetch is over by the time Ask gives back its reply;
    // Fetches tells how many were started.
    Host.Fetch = [this](std::function<void(TSiteFetch)> done) {
      ++Fetches;
      done(TSiteFetch{true, "decoded", 2});
    };
    Site = std::make_unique<TKalmirSite>(Host);
  }
  void TearDown() override {
    Site.reset();
    TTempDirTest::TearDown();
  }

  static void WriteLog(const std::vector<TCallRecord>& calls) {
    // Two zeroed records stand for the leading ones, so calls[0] is the third record of the file.
    // The rest are written as raw memory, exactly as TCallRecord is laid out.
    std::string bytes(2 * sizeof(TCallRecord), '\0');
    for (const TCallRecord& c : calls) bytes.append(reinterpret_cast<const char*>(&c), sizeof c);
    platform::fixtures::WriteFileBytes("KALMIR.OPS", bytes);
  }
  // The two leading entries, then these (in the order given: the file need not be sorted).
  static void WriteBook(const std::vector<std::pair<std::string, std::string>>& entries) {
    std::string bytes = Rec("", " ") + Rec(" ", " ");
    for (const auto& [phone, comment] : entries) bytes += Rec(phone, comment);
    platform::fixtures::WriteFileBytes("KALMIR.BOO", bytes);
  }
  static std::string BookBytes() { return platform::fixtures::ReadFileBytes("KALMIR.BOO"); }

  // Hands one request straight to the site, with no gate or server between. Nothing is decoded or
  // split: path goes in as both Path and RawPath, and query values must come through query, not
  // after a "?". write alone decides whether the request may change things.
  std::shared_ptr<TFakeReply> Ask(std::string method, std::string path, std::string body = {},
                                  bool write = false, TWebHeaders headers = {},
                                  TWebHeaders query = {}) {
    TWebRequest request;
    request.Method = std::move(method);
    // Path takes a copy because RawPath moves the string away on the next line.
    request.Path = path;
    request.RawPath = std::move(path);
    request.Query = std::move(query);
    request.Headers = std::move(headers);
    request.Body = std::move(body);
    request.Origin = "http://127.0.0.1:8080";
    auto reply = std::make_shared<TFakeReply>();
    Site->Serve(request, reply, TSiteAccess{write, false});
    return reply;
  }
  std::shared_ptr<TFakeReply> Get(std::string path, TWebHeaders query = {}) {
    return Ask("GET", std::move(path), {}, false, {}, std::move(query));
  }
  // The book's ETag as GET /api/book gives it.
  std::string ETag() { return *Get("/api/book")->Header("ETag"); }

  TSiteHost Host;
  std::unique_ptr<TKalmirSite> Site;
  int Fetches = 0;
};

}  // namespace kalmir::testing
