// The web page's reads of a long call log, as the server's handler runs them (the page's
// HTML or the API's JSON made whole, the server's own work apart): the first calls page of a
// 1,000,000-call log (goal: 5 ms), a search that reads the whole log because no call fits
// (by mask, by a part of a number, by a part of a name; goal: 50 ms), the API's first page
// of JSON, and a caller's page, which reads every call (goal: 50 ms).
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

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

}  // namespace

BENCHMARK_MAIN();
