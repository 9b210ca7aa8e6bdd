// The web page's reads of a long call log, as the server's handler runs them (the page's
// HTML or the API's JSON made whole, the server's own work apart): the first calls page of a
// 1,000,000-call log (goal: 5 ms), a search that reads the whole log because no call fits
// (by mask, by a part of a number, by a part of a name; goal: 50 ms), the API's first page
// of JSON, and a caller's page, which reads every call (goal: 50 ms). Over a collector's
// folder of 1,000 lines with 1,000,000 calls in all, the first page of all lines: the first
// view, which merges every log (goal: 500 ms), a view after one new call, which merges that
// call in (goal: 100 ms), and a view with nothing new, which counts each log's records only
// (goal: 20 ms).
#include <benchmark/benchmark.h>
#include <sys/stat.h>

#include <cstdio>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "bench/bench_call_log.h"
#include "models/phonebook/book_file.h"
#include "models/phonebook/book_record.h"
#include "platform/files/replace_file.h"
#include "web/site/kalmir_site.h"

namespace {

using namespace kalmir;

class TBenchReply : public TWebReply {
 public:
  void Respond(TWebResponse response) override { Body = std::move(response.Body); }
  std::shared_ptr<TEventStream> StartEventStream(TWebHeaders) override { return nullptr; }
  std::string Body;
};

struct TCase {
  const char* Path;
  const char* Name;  // of a query parameter, or null
  const char* Value;
  int GoalMs;
};
constexpr TCase kCases[] = {
    {"/", nullptr, nullptr, 5},                 // the first page
    {"/api/calls", nullptr, nullptr, 5},        // the same as JSON
    {"/", "q", "4-", 50},                       // a mask no call fits: the whole log read
    {"/", "q", "00000000", 50},                 // a part of a number no call has
    {"/", "q", "никто", 50},                    // a part of a name nobody has
    {"/number/5000007", nullptr, nullptr, 50},  // a caller's page: every call of the log read
};

// Arguments: the number of records, the case.
void BM_WebSiteCalls(benchmark::State& state) {
  bench::TLogFolder folder(state.range(0));
  std::string book;
  for (const char* number : {"", " ", "5000007"}) {
    TBookRec rec;
    rec.Phone.Assign(number);
    rec.Comment.Assign(number[0] == '5' ? "Ivan" : " ");
    book.append(reinterpret_cast<const char*>(&rec), sizeof rec);
  }
  if (platform::ReplaceFile("KALMIR.BOO", book).Code != 0) return state.SkipWithError("no book");
  TSiteHost host;
  host.Book = [] { return BoundBookName("KALMIR.BOO"); };
  host.NameFor = [](std::string_view number) {
    return number == "5000007" ? std::string("Ivan") : std::string();
  };
  host.Today = [] { return TLocalDate{2025, 6, 1}; };
  TKalmirSite site(host);
  const TCase& c = kCases[state.range(1)];
  TWebRequest request;
  request.Method = "GET";
  request.Path = c.Path;
  if (c.Name) request.Query.emplace_back(c.Name, c.Value);
  std::size_t bytes = 0;
  for (auto _ : state) {
    auto reply = std::make_shared<TBenchReply>();
    site.Serve(request, reply, TSiteAccess{});
    bytes = reply->Body.size();
    benchmark::DoNotOptimize(reply->Body.data());
  }
  state.SetLabel(std::string(c.Path) + (c.Name ? std::string("?") + c.Name + "=" + c.Value : ""));
  state.counters["body_bytes"] = static_cast<double>(bytes);
  state.counters["goal_ms"] = c.GoalMs;
}
BENCHMARK(BM_WebSiteCalls)
    ->ArgsProduct({{1000000}, benchmark::CreateDenseRange(0, std::size(kCases) - 1, 1)})
    ->Unit(benchmark::kMillisecond);

// A collector's folder: lines/L0000 .. of calls on many days and at many times, so the merge
// has work to do.
std::vector<TSiteLine> WriteLines(int lines, int callsEach) {
  std::vector<TSiteLine> shown;
  mkdir("lines", 0777);
  for (int l = 0; l < lines; ++l) {
    char code[16];
    std::snprintf(code, sizeof code, "L%04d", l);
    const std::string folder = std::string("lines/") + code;
    mkdir(folder.c_str(), 0777);
    std::ofstream out(folder + "/KALMIR.OPS", std::ios::binary);
    const TCallRecord empty{};
    out.write(reinterpret_cast<const char*>(&empty), sizeof empty);
    out.write(reinterpret_cast<const char*>(&empty), sizeof empty);
    for (int k = 0; k < callsEach; ++k) {
      char number[8], date[8], time[8];
      std::snprintf(number, sizeof number, "%07d", (l * 7919 + k) % 10000000);
      std::snprintf(date, sizeof date, "%02d.%2d", k % 28 + 1, (k / 28) % 12 + 1);
      std::snprintf(time, sizeof time, "%2d:%02d", (k + l) % 24, l % 60);
      const TCallRecord rec = MakeCallRecord(number, "1", date, time);
      out.write(reinterpret_cast<const char*>(&rec), sizeof rec);
    }
    shown.push_back({code, code, folder + "/KALMIR.OPS"});
  }
  return shown;
}

// Arguments: 0 the first view, 1 a view after one new call, 2 a view with nothing new.
void BM_WebSiteAllLines(benchmark::State& state) {
  bench::TLogFolder folder(2);
  const std::vector<TSiteLine> lines = WriteLines(1000, 1000);
  TSiteHost host;
  host.Book = [] { return BoundBookName("KALMIR.BOO"); };
  host.Lines = [&lines] { return lines; };
  host.Today = [] { return TLocalDate{2025, 6, 1}; };
  TWebRequest request;
  request.Method = "GET";
  request.Path = "/";
  auto site = std::make_unique<TKalmirSite>(host);
  auto view = [&] {
    auto reply = std::make_shared<TBenchReply>();
    site->Serve(request, reply, TSiteAccess{});
    benchmark::DoNotOptimize(reply->Body.data());
    return reply->Body.size();
  };
  view();
  // Older than nearly every call (1 July of last year): the most of the merge moves for it.
  const TCallRecord added = MakeCallRecord("1234567", "1", "01. 7", " 0:00");
  std::size_t bytes = 0;
  for (auto _ : state) {
    if (state.range(0) == 0) {
      state.PauseTiming();
      site = std::make_unique<TKalmirSite>(host);
      state.ResumeTiming();
    } else if (state.range(0) == 1) {
      state.PauseTiming();
      std::ofstream(lines[500].CallLogPath, std::ios::binary | std::ios::app)
          .write(reinterpret_cast<const char*>(&added), sizeof added);
      state.ResumeTiming();
    }
    bytes = view();
  }
  static constexpr const char* kNames[] = {"first view", "after one new call", "nothing new"};
  static constexpr int kGoals[] = {500, 100, 20};
  state.SetLabel(std::string("/ over 1000 lines, 1000000 calls: ") + kNames[state.range(0)]);
  state.counters["body_bytes"] = static_cast<double>(bytes);
  state.counters["goal_ms"] = kGoals[state.range(0)];
}
BENCHMARK(BM_WebSiteAllLines)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
