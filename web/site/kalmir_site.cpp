/*
 * Answers the site's requests: HTML pages, the JSON API, the static files and the event stream.
 * Both Handle overloads lead to Serve, which binds request, reply and access into a TCall, and
 * Route compares the path with one branch after another until one answers. The same addresses
 * serve a single call log or, when Host_.Lines is set, the logs of several lines merged through
 * Merge_. A change of the phone book reads a snapshot, compares its ETag, edits the book in memory
 * and then saves it. Stats_ and Merge_ outlive a request and spare later ones the counting and
 * merging.
 */
#include "web/site/kalmir_site.h"

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <tuple>
#include <utility>

#include "exchange/call_stats.h"
#include "exchange/stats_report.h"
#include "exchange/stats_svg.h"
#include "formats/json_writer.h"
#include "models/calllog/call_log_file.h"
#include "models/calllog/call_log_pass.h"
#include "platform/runtime/run_error.h"
#include "text/cp866.h"
#include "web/site/book_rules.h"
#include "web/site/book_store.h"
#include "web/site/call_query.h"
#include "web/site/login_page.h"
#include "web/site/site_json.h"
#include "web/site/site_pages.h"
#include "web/site/site_text.h"
#include "web/site/static_files.h"

namespace kalmir {

namespace {

constexpr std::string_view kHtml = "text/html; charset=utf-8";
constexpr std::string_view kJson = "application/json";
constexpr std::string_view kReadOnly =
    "read-only: changes need http_user and http_password_file in kalmir.conf";
// The calls a caller's page lists; its counts take every call.
constexpr std::size_t kCallerCalls = 1000;
constexpr std::size_t kStatsTop = 10;

}  // namespace

// Keeps the statistics of one key, not a table of them: a request with another range, line or day
// replaces what is here. Route writes Key and Stats together after a complete count, so a read
// that fails halfway leaves the earlier pair usable.
struct TKalmirSite::TStatsCache {
  // The log's record count (over the lines: the merge's generation), the book's ETag, the
  // range, today, the line.
  std::tuple<std::int64_t, std::string, std::string, std::string, TLocalDate, std::string> Key;
  // False until the first count, so that a default Key is not taken for that of a real result.
  bool Valid = false;
  TCallStats Stats;
};

// One request on its way through the site.
struct TKalmirSite::TCall {
  // Site and Request are references and the TCall itself lives on the stack of Serve. Work that
  // answers later has to copy Reply, as the fetch branch does, and must not keep the TCall.
  TKalmirSite& Site;
  const TWebRequest& Request;
  std::shared_ptr<TWebReply> Reply;
  TSiteAccess Access;
  // Chooses the form of errors, and on the paths shared by page and API also the form of the
  // answer.
  bool Api = false;

  void Answer(int status, std::string_view type, std::string body, TWebHeaders headers = {}) {
    TWebResponse response;
    response.Status = status;
    response.ContentType = std::string(type);
    response.Body = std::move(body);
    response.Headers = std::move(headers);
    // The header name is compared letter for letter. A handler that wants another caching rule has
    // to spell it exactly "Cache-Control", or the default is added beside its own.
    if (std::find_if(response.Headers.begin(), response.Headers.end(), [](const auto& h) {
          return h.first == "Cache-Control";
        }) == response.Headers.end())
      response.Headers.emplace_back("Cache-Control", "no-cache");
    Reply->Respond(std::move(response));
  }
  void Page(int status, std::string_view title, std::string_view active, std::string_view main,
            TWebHeaders headers = {}) {
    TPageFrame frame;
    frame.Title = title;
    frame.Active = active;
    frame.Session = Access.Session;
    frame.Write = Access.Write;
    frame.Version = Site.Host_.Version;
    Answer(status, kHtml, PageHtml(frame, main), std::move(headers));
  }
  void Json(int status, std::string body, TWebHeaders headers = {}) {
    Answer(status, kJson, std::move(body), std::move(headers));
  }
  // An error in the form of the request's kind: JSON for the API, a page otherwise.
  void Error(int status, std::string_view message, std::string_view pageMessage = {},
             TWebHeaders headers = {}) {
    // The API gets message. A page prefers pageMessage and shows message when no page text was
    // given, as with the errors of ParseCallQuery.
    if (Api) return Json(status, ErrorJson(message), std::move(headers));
    const std::string_view heading = status == 404   ? "Не найдено"
                                     : status == 403 ? "Нельзя"
                                     : status == 405 ? "Так нельзя"
                                                     : "Ошибка";
    Page(status, heading, "", MessageMain(heading, pageMessage.empty() ? message : pageMessage),
         std::move(headers));
  }
  void Redirect(std::string location) {
    // Status 303 makes the browser fetch the new address with GET, so reloading the page after a
    // save does not send the form again.
    Answer(303, kHtml, {}, {{"Location", std::move(location)}});
  }
  // Tells whether the request's method is among allowed, with HEAD accepted wherever GET is. On
  // false the 405 has already been sent and the caller just returns. The Allow header follows the
  // same rule: GET alone becomes "GET, HEAD", while PUT and DELETE become "PUT, DELETE".
  bool Method(std::initializer_list<std::string_view> allowed) {
    for (const std::string_view m : allowed)
      if (Request.Method == m || (m == "GET" && Request.Method == "HEAD")) return true;
    std::string allow;
    for (const std::string_view m : allowed) {
      if (!allow.empty()) allow += ", ";
      allow += m;
      if (m == "GET") allow += ", HEAD";
    }
    Error(405, "method not allowed here", "Этот адрес так не открывается.", {{"Allow", allow}});
    return false;
  }
  // Like Method, it has answered when it returns false. The callers ask Method first, so a wrong
  // method gets 405 even from a visitor who may not write.
  bool MayWrite() {
    if (Access.Write) return true;
    Error(403, kReadOnly,
          "Только просмотр: изменять записную книжку и получать звонки можно, когда в "
          "kalmir.conf заданы http_user и http_password_file.");
    return false;
  }
};

// Live_ is built from Host_ because the parameter host has been moved from by then. Members are
// initialised in the order of their declaration, so Host_ has to stay declared before Live_.
TKalmirSite::TKalmirSite(TSiteHost host)
    : Host_(std::move(host)),
      Live_(Host_),
      Stats_(std::make_unique<TStatsCache>()),
      Merge_(std::make_unique<TLinesMergeCache>()) {}

std::uint64_t TKalmirSite::MergeBuilds() const { return Merge_->Builds(); }

// The streams are closed while the members of the site still exist.
TKalmirSite::~TKalmirSite() { Live_.CloseAll(); }

void TKalmirSite::Handle(const TWebRequest& request, std::shared_ptr<TWebReply> reply) {
  Serve(request, std::move(reply), TSiteAccess{});
}

void TKalmirSite::Handle(const TWebRequest& request, std::shared_ptr<TWebReply> reply,
                         const TWebAccess& access) {
  Serve(request, std::move(reply), TSiteAccess{access.Write, access.Session});
}

namespace {

// The host may supply no name lookup; calls are then shown with an empty name.
std::string NameOf(const TSiteHost& host, std::string_view number) {
  return host.NameFor ? host.NameFor(number) : std::string();
}

std::vector<TShownCall> Shown(const TSiteHost& host, const std::vector<TFoundCall>& found) {
  std::vector<TShownCall> calls;
  calls.reserve(found.size());
  for (const TFoundCall& f : found)
    calls.push_back({f, NameOf(host, f.Call.Number.View()), {}, {}});
  return calls;
}

// Collects the numbers whose comment contains folded, so that a search goes through the book once
// and not again for each call. Both sides are folded code page 866, which makes the comparison
// plain bytes and blind to case. No book or an empty part gives an empty set, with which no call
// matches by name.
TNamedNumbers NamedNumbers(const TBookCollection* book, std::string_view folded) {
  TNamedNumbers named;
  if (!book || folded.empty()) return named;
  // The entries shown to users start at position 2; the book pages and the API skip the first two
  // positions in the same way.
  for (int i = 2; i < book->Count(); ++i) {
    const TBookEntry* entry = book->EntryAt(i);
    if (FoldCp866(entry->Comment).find(folded) != std::string::npos) named.insert(entry->Phone);
  }
  return named;
}

// Whether number is a call's number in the log: a number transferred from it is kept as it is.
bool NumberInLog(const std::string& path, std::string_view number) {
  TCallLogPass pass;
  // A log that cannot be opened counts as one without the number.
  if (pass.Open(path) != platform::kIoOk) return false;
  std::span<const TCallRecord> block;
  std::int64_t first = 0;
  while (pass.Next(block, first) == platform::kIoOk && !block.empty())
    for (const TCallRecord& call : block)
      if (call.Number.View() == number) return true;
  return false;
}

// The calls of a merge's page as the page shows them, each with its line.
std::vector<TShownCall> ShownLines(const TSiteHost& host, const TLinesMerge& merge,
                                   const std::vector<std::size_t>& at) {
  std::vector<TShownCall> calls;
  calls.reserve(at.size());
  for (const std::size_t i : at) {
    const TMergedCall& m = merge.Calls[i];
    const TSiteLine& line = merge.Lines[m.Line];
    // N counts a line's calls from 0 and record numbers run one higher, so N 41 is shown as record
    // 42. The single-log pass below adds 1 for the same reason.
    calls.push_back({{static_cast<TCallRecNo>(m.N + 1), m.Record},
                     NameOf(host, m.Record.Number.View()),
                     line.Code,
                     line.Label});
  }
  return calls;
}

// A collector's lines as its status shows them: each log's calls and last call.
std::vector<TSiteStatus::TLineState> LineStates(std::vector<TSiteLine> lines) {
  // The list came by value, so sorting it leaves the host's own order alone. The status then shows
  // the lines by code, whatever order the host gives them in.
  std::sort(lines.begin(), lines.end(),
            [](const TSiteLine& a, const TSiteLine& b) { return a.Code < b.Code; });
  std::vector<TSiteStatus::TLineState> states;
  for (const TSiteLine& line : lines) {
    // The state starts with no calls and no last call. A line whose log is missing, unreadable or
    // empty is still listed, with these values.
    TSiteStatus::TLineState state{line.Code, line.Label, 0, std::nullopt};
    TCallLogFile log;
    if (log.OpenReadOnly(line.CallLogPath) == platform::kIoOk &&
        log.RecordCount() > kFirstCallRecord) {
      state.Calls = log.RecordCount() - kFirstCallRecord;
      TCallRecord rec[1];
      std::size_t got = 0;
      // The count comes from the size of the log, so one record, the newest, is all that has to be
      // read.
      if (log.ReadBlock(log.RecordCount() - 1, rec, got) == platform::kIoOk && got == 1)
        state.Last = rec[0];
    }
    states.push_back(std::move(state));
  }
  return states;
}

// Writes the status for the API. Unknown values go out as null and not as empty strings or zero
// times, so a client can tell "not yet" from a real value. The "lines" key appears for a collector
// alone.
std::string StatusJson(const TSiteStatus& status) {
  std::string out;
  TJsonWriter json(out);
  // Gives local time with its offset from UTC. The offset has no colon, as in +0300, because that
  // is how strftime writes %z.
  auto iso = [](std::time_t when) {
    std::tm tm{};
    localtime_r(&when, &tm);
    char text[40];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S%z", &tm);
    return std::string(text);
  };
  json.BeginObject();
  json.Field("owner", status.Owner);
  json.Field("version", status.Version);
  json.Key("device");
  if (status.Device.empty())
    json.Null();
  else
    json.String(status.Device);
  json.Key("port");
  if (status.Collector)
    json.Null();  // a collector holds no port
  else
    json.String(status.PortOpen ? "open" : "waiting");
  json.Key("port_reasons");
  json.BeginArray();
  for (const std::string& reason : status.PortReasons) json.String(reason);
  json.EndArray();
  json.Key("since");
  if (status.Since)
    json.String(iso(status.Since));
  else
    json.Null();
  json.Key("last_fetch");
  if (status.FetchAt) {
    json.BeginObject();
    json.Field("at", iso(status.FetchAt));
    json.Field("result", status.FetchResult);
    json.Field("new_calls", std::int64_t{status.FetchNewCalls});
    json.EndObject();
  } else {
    json.Null();
  }
  json.Field("line", status.Line);
  json.Key("outlets");
  json.BeginArray();
  for (const auto& outlet : status.Outlets) {
    json.BeginObject();
    json.Field("name", outlet.Name);
    json.Field("where", outlet.Where);
    json.Field("state", outlet.State);
    json.EndObject();
  }
  json.EndArray();
  if (status.Collector) {
    json.Key("lines");
    json.BeginArray();
    for (const auto& line : status.Lines) {
      json.BeginObject();
      json.Field("code", line.Code);
      json.Field("label", line.Label);
      json.Field("calls", line.Calls);
      json.Key("last_call");
      if (line.Last) {
        json.BeginObject();
        json.Key("number");
        // Number, date and time are the texts stored in the record, converted from code page 866
        // but not parsed. The date here is therefore not in the form of the "since" field.
        json.StringCp866(line.Last->Number.View());
        json.Key("date");
        json.StringCp866(line.Last->Date.View());
        json.Key("time");
        json.StringCp866(line.Last->Time.View());
        json.EndObject();
      } else {
        json.Null();
      }
      json.EndObject();
    }
    json.EndArray();
  }
  json.EndObject();
  return out;
}

// Result is null when the fetch gave none. Together with ran being true this is the state the page
// calls "asked": the request went out and no outcome is known yet.
std::string FetchJson(const TSiteFetch& fetch) {
  std::string out;
  TJsonWriter json(out);
  json.BeginObject();
  json.Field("ran", fetch.Ran);
  json.Key("result");
  if (fetch.Result.empty())
    json.Null();
  else
    json.String(fetch.Result);
  json.Field("new_calls", std::int64_t{fetch.NewCalls});
  json.EndObject();
  return out;
}

std::string EntryJson(std::string_view phone, std::string_view comment) {
  std::string out;
  TJsonWriter json(out);
  json.BeginObject();
  json.Key("number");
  json.StringCp866(phone);
  json.Key("comment");
  json.StringCp866(comment);
  json.EndObject();
  return out;
}

}  // namespace

void TKalmirSite::Serve(const TWebRequest& request, std::shared_ptr<TWebReply> reply,
                        const TSiteAccess& access) {
  // The event stream counts as API although its path lacks the prefix, so its errors are JSON too.
  TCall call{*this, request, std::move(reply), access,
             request.Path.starts_with("/api/") || request.Path == "/events"};
  Route(call);
}

// Finds the branch for the path and answers it. The helpers at the top that return false or a null
// pointer for failure have already sent the error, so a branch returns at once and does not answer
// twice. The exceptions are namedOf and numberStored, which send nothing. Where a path has a
// branch of its own for lines, that one stands first, because the plain branch below tests the
// path alone.
void TKalmirSite::Route(TCall& c) {
  const TWebRequest& rq = c.Request;
  const std::string& path = rq.Path;
  // Read once, so that a request running over midnight keeps to one day in its date filters, its
  // merge and its cache key.
  const TLocalDate today = Host_.Today();

  auto bookOrFail = [&](TBookSnapshot& snapshot) {
    // A host without a Book function gives the default TBookFileName; its failure is then reported
    // like that of any other file.
    snapshot = ReadBookSnapshot(Host_.Book ? Host_.Book() : TBookFileName{});
    if (snapshot.Code == platform::kIoOk) return true;
    c.Error(500, "cannot read the phone book: " + platform::IoErrorText(snapshot.Code),
            "Не могу прочитать записную книжку: " + platform::IoErrorText(snapshot.Code));
    return false;
  };
  auto openLog = [&](TCallLogFile& log) {
    const int code = log.OpenReadOnly(Host_.CallLogPath);
    if (code == platform::kIoOk) return true;
    c.Error(500, "cannot open the call log: " + platform::IoErrorText(code),
            "Не могу открыть журнал звонков: " + platform::IoErrorText(code));
    return false;
  };
  // The calls of a query, with the names its search needs.
  auto findCalls = [&](const TCallQuery& query, TCallPage& page) {
    TBookSnapshot book;
    TNamedNumbers named;
    // The book is read only when the query has a part of a name. If it cannot be read, the null
    // Book gives an empty set and the search goes on by number, without an error.
    if (!query.NamePart.empty()) {
      book = ReadBookSnapshot(Host_.Book ? Host_.Book() : TBookFileName{});
      named = NamedNumbers(book.Book.get(), query.NamePart);
    }
    TCallLogFile log;
    if (!openLog(log)) return false;
    int code = platform::kIoOk;
    page = FindCalls(log, query, today, named, code);
    if (code == platform::kIoOk) return true;
    c.Error(500, "cannot read the call log: " + platform::IoErrorText(code),
            "Не могу прочитать журнал звонков: " + platform::IoErrorText(code));
    return false;
  };

  // Over a collector's lines.
  const bool lines = static_cast<bool>(Host_.Lines);
  auto mergedOrFail = [&]() -> const TLinesMerge* {
    int code = platform::kIoOk;
    // A null merge has two causes, told apart by code: an error number means that a line's log
    // could not be read, kIoOk means that there are too many calls to merge.
    const TLinesMerge* merge = Merge_->Current(Host_.Lines(), today, code);
    if (merge) return merge;
    if (code == platform::kIoOk) {
      c.Error(500, "more than " + std::to_string(kMaxMergedCalls) + " calls to merge",
              "Звонков всех линий больше " + std::to_string(kMaxMergedCalls) + ".");
    } else {
      c.Error(500, "cannot read the call log of a line: " + platform::IoErrorText(code),
              "Не могу прочитать журнал звонков линии: " + platform::IoErrorText(code));
    }
    return nullptr;
  };
  auto namedOf = [&](const TCallQuery& query) {
    if (query.NamePart.empty()) return TNamedNumbers{};
    const TBookSnapshot book = ReadBookSnapshot(Host_.Book ? Host_.Book() : TBookFileName{});
    // The set holds its own copies of the numbers, so it stays usable after the snapshot is gone.
    return NamedNumbers(book.Book.get(), query.NamePart);
  };
  // The page of a query over the lines; false when answered with an error.
  auto findLineCalls = [&](const TCallQuery& query, const TLinesMerge*& merge, TLinesPage& page) {
    // The caller's merge is set here as well, because the positions in page are indexes into
    // merge->Calls and mean nothing without it.
    if (!(merge = mergedOrFail())) return false;
    std::optional<std::size_t> line;
    // An absent line= leaves line empty, which stands for all the lines; an unknown code is a 404
    // and does not fall back to them.
    if (!query.Line.empty() && !(line = merge->LineOf(query.Line))) {
      c.Error(404, "no such line", "Такой линии нет.");
      return false;
    }
    const auto end = CursorEnd(*merge, query);
    if (!end) {
      c.Error(400, "before: no such call of a line");
      return false;
    }
    page = FindLineCalls(*merge, query, *end, line, namedOf(query));
    return true;
  };
  // Whether number is a call's number in a log: a number transferred from it is kept as it is.
  auto numberStored = [&](std::string_view number) {
    if (!lines) return NumberInLog(Host_.CallLogPath, number);
    // The merge already in memory is asked first. When there is none to be had, the logs are
    // scanned one by one until the number turns up, and no error is sent, so the edit of the book
    // can go on.
    int code = platform::kIoOk;
    if (const TLinesMerge* merge = Merge_->Current(Host_.Lines(), today, code))
      return std::any_of(merge->Calls.begin(), merge->Calls.end(),
                         [&](const TMergedCall& m) { return m.Record.Number.View() == number; });
    for (const TSiteLine& line : Host_.Lines())
      if (NumberInLog(line.CallLogPath, number)) return true;
    return false;
  };

  // --- the pages ---------------------------------------------------------------------------
  if (path == "/" && lines) {
    if (!c.Method({"GET"})) return;
    auto query = ParseCallQuery(rq, true);
    if (!query) return c.Error(400, query.Error().Message);
    const TLinesMerge* merge = nullptr;
    TLinesPage page;
    if (!findLineCalls(query.Value(), merge, page)) return;
    const TCallQuery& q = query.Value();
    // Only the newest page without filter, cursor or line is live: a new call belongs at its top,
    // while on an older or filtered page it could be out of place.
    const bool live = !q.Filtered() && !q.Before && q.Line.empty();
    const TLinesView view{merge->Lines, page.Older, Live_.LastLineId()};
    return c.Page(200, "Звонки всех линий", "/",
                  CallsMain(q, ShownLines(Host_, *merge, page.Calls), std::nullopt, live, &view));
  }

  if (path == "/") {
    if (!c.Method({"GET"})) return;
    auto query = ParseCallQuery(rq);
    if (!query) return c.Error(400, query.Error().Message);
    TCallPage page;
    if (!findCalls(query.Value(), page)) return;
    const bool live = !query.Value().Filtered() && !query.Value().Before;
    return c.Page(200, "Звонки", "/",
                  CallsMain(query.Value(), Shown(Host_, page.Calls), page.Older, live));
  }

  if (path.starts_with("/number/")) {
    if (!c.Method({"GET"})) return;
    // 8 is the length of "/number/". The rest may be empty, which asks for the calls stored
    // without a number.
    const auto number = Cp866FromUrl(std::string_view(path).substr(8));
    if (!number || number->size() > 7) return c.Error(404, "no such number", "Такого номера нет.");
    TCallerFacts facts;
    facts.Number = *number;
    const std::string name = NameOf(Host_, *number);
    if (lines) {
      const TLinesMerge* merge = mergedOrFail();
      if (!merge) return;
      std::vector<std::size_t> at;  // newest first
      std::size_t oldest = 0;
      // Runs from the newest call to the oldest. Every match is counted, but at stops at
      // kCallerCalls positions, so oldest is tracked separately: with 1500 calls, at ends at the
      // 1000th newest and oldest still reaches the very first.
      for (std::size_t i = merge->Calls.size(); i-- > 0;) {
        const TCallRecord& rec = merge->Calls[i].Record;
        if (rec.Number.View() != *number) continue;
        ++facts.CallCount;
        // A call whose time cannot be parsed is in CallCount but in no hour, so the hours may add
        // up to less than the count.
        if (const auto time = ParseStoredTime(rec.Time.View())) ++facts.PerHour[time->Hour];
        if (at.size() < kCallerCalls) at.push_back(i);
        oldest = i;
      }
      facts.Calls = ShownLines(Host_, *merge, at);
      if (!at.empty()) {
        facts.Last = facts.Calls.front();
        facts.First = ShownLines(Host_, *merge, {oldest}).front();
      }
    }
    // Over the lines the facts are complete by now. The log stays closed and each step of the
    // single-log pass is skipped by its test of lines.
    TCallLogFile log;
    if (!lines && !openLog(log)) return;
    TCallLogPass pass;
    if (!lines && pass.Start(log) != platform::kIoOk)
      return c.Error(500, "cannot read the call log");
    std::span<const TCallRecord> block;
    std::int64_t first = 0;
    std::vector<TFoundCall> calls;  // oldest first, the newest kept
    while (!lines && pass.Next(block, first) == platform::kIoOk && !block.empty()) {
      for (std::size_t k = 0; k < block.size(); ++k) {
        const TCallRecord& rec = block[k];
        if (rec.Number.View() != *number) continue;
        const TFoundCall found{static_cast<TCallRecNo>(first + static_cast<std::int64_t>(k) + 1),
                               rec};
        ++facts.CallCount;
        // The pass runs from old to new, so First is set once and Last is overwritten by each
        // match.
        if (!facts.First) facts.First = TShownCall{found, name, {}, {}};
        facts.Last = TShownCall{found, name, {}, {}};
        if (const auto time = ParseStoredTime(rec.Time.View())) ++facts.PerHour[time->Hour];
        calls.push_back(found);
        // Letting the list grow to twice its bound keeps the erasing rare. At 2001 calls the
        // oldest 1001 go and 1000 remain, so the next cut comes 1001 matches later, and memory
        // stays bounded however often the number has called.
        if (calls.size() > 2 * kCallerCalls)
          calls.erase(calls.begin(), calls.end() - static_cast<std::ptrdiff_t>(kCallerCalls));
      }
    }
    // The loop can end with up to 2000 calls in the list; this brings them down to the 1000 newest
    // before they are turned round.
    if (calls.size() > kCallerCalls)
      calls.erase(calls.begin(), calls.end() - static_cast<std::ptrdiff_t>(kCallerCalls));
    std::reverse(calls.begin(), calls.end());
    if (!lines) facts.Calls = Shown(Host_, calls);
    TBookSnapshot book;
    if (!bookOrFail(book)) return;
    facts.ETag = book.ETag;
    if (const auto at = ShownEntryFor(*book.Book, *number)) {
      facts.InBook = true;
      facts.Comment = book.Book->EntryAt(*at)->Comment;
    }
    // One of the two is enough for a page: a number that has called but is not in the book, or an
    // entry that has never called.
    if (facts.CallCount == 0 && !facts.InBook)
      return c.Error(404, "no calls from this number and no book entry",
                     "С этого номера звонков нет, и в записной книжке его нет.");
    return c.Page(200, "Номер " + ShownUtf8(*number), "", CallerMain(facts, c.Access.Write));
  }

  if (path == "/book") {
    if (!c.Method({"GET"})) return;
    TBookSnapshot book;
    if (!bookOrFail(book)) return;
    const std::string* qp = rq.QueryValue("q");
    std::string q = qp ? *qp : std::string();
    const auto folded = Cp866FromUrl(q);
    if (!folded) return c.Error(400, "q: characters code page 866 does not have");
    const std::string needle = FoldCp866(*folded);
    std::vector<TBookRow> rows;
    for (int i = 2; i < book.Book->Count(); ++i) {
      const TBookEntry* e = book.Book->EntryAt(i);
      // An entry stays when its number or its comment contains the text; an empty search keeps
      // them all.
      if (!needle.empty() && e->Phone.find(needle) == std::string::npos &&
          FoldCp866(e->Comment).find(needle) == std::string::npos)
        continue;
      rows.push_back({e->Phone, e->Comment});
    }
    // The total is that of the whole book, not of the rows found. It leaves out the two leading
    // positions and is 0 for a book with fewer than two.
    return c.Page(200, "Записная книжка", "/book",
                  BookMain(rows, q, book.ETag, std::max(book.Book->Count() - 2, 0), c.Access.Write),
                  {{"ETag", book.ETag}});
  }

  if (path == "/book/new" || path == "/book/edit") {
    if (!c.Method({"GET"})) return;
    TBookSnapshot book;
    if (!bookOrFail(book)) return;
    TBookFormData form;
    form.ETag = book.ETag;
    if (path == "/book/edit") {
      const std::string* n = rq.QueryValue("number");
      const auto number = n ? Cp866FromUrl(*n) : std::nullopt;
      const auto at = number ? ShownEntryFor(*book.Book, *number) : std::nullopt;
      if (!at) return c.Error(404, "no such entry", "Такого номера в записной книжке нет.");
      // Original keeps the number in code page 866, as the book has it, while Number and Comment
      // are made UTF-8 for the form's fields.
      form.Original = *number;
      form.Number = ShownUtf8(*number);
      form.Comment = ShownUtf8(book.Book->EntryAt(*at)->Comment);
      // An entry stored with a single space as its comment opens with an empty field, so the user
      // does not type after an invisible space.
      if (form.Comment == " ") form.Comment.clear();
    }
    return c.Page(200, form.Original ? "Редактирование" : "Новая запись", "/book",
                  BookFormMain(form, c.Access.Write));
  }

  if (path == "/book/save" || path == "/book/delete") {
    if (!c.Method({"POST"}) || !c.MayWrite()) return;
    const TWebHeaders form = ParseForm(rq.Body);
    TBookFormData mine;
    auto field = [&](std::string_view name) {
      const std::string* v = FormValue(form, name);
      return v ? *v : std::string();
    };
    // The fields are kept as they were sent, so a refused form can be shown again with the user's
    // own text.
    mine.Number = field("number");
    mine.Comment = field("comment");
    mine.ETag = field("etag");
    // The presence of this field tells an edit from a new entry, even if its value is empty.
    if (const std::string* original = FormValue(form, "original")) {
      const auto stored = Cp866FromUrl(*original);
      if (!stored) return c.Error(400, "original: characters code page 866 does not have");
      mine.Original = *stored;
    }
    TBookSnapshot book;
    if (!bookOrFail(book)) return;
    const bool deleting = path == "/book/delete";
    // The tag is compared before the book is touched. If the file has changed since the form was
    // opened, nothing is written and the answer is 409.
    if (mine.ETag != book.ETag) {
      std::optional<TBookRow> theirs;
      // Looks for the entry the user meant in the book as it is now: by the original number for an
      // edit, by the typed one for a new entry. None found leaves theirs empty.
      const std::string key = mine.Original ? *mine.Original : text::Cp866FromUtf8(mine.Number);
      if (const auto at = ShownEntryFor(*book.Book, key))
        theirs = TBookRow{book.Book->EntryAt(*at)->Phone, book.Book->EntryAt(*at)->Comment};
      if (deleting) {
        return c.Page(409, "Записная книжка изменилась", "/book",
                      "<h1 id=\"conflict\">Записная книжка изменилась</h1><p>Пока страница была "
                      "открыта, файл записной книжки изменила другая программа; номер не удалён. "
                      "</p><p><a href=\"/book\">К записной книжке</a></p>");
      }
      // The conflict page is given the tag of the book just read, not the outdated one from the
      // form.
      return c.Page(409, "Записная книжка изменилась", "/book",
                    ConflictMain(mine, theirs, book.ETag));
    }
    // The snapshot holds just the first part of such a file, and saving it would drop the rest.
    if (book.FirstPart)
      return c.Error(409, "the phone book file holds more numbers than a phone book does");
    TBookChange change;
    if (deleting) {
      const auto number = Cp866FromUrl(mine.Number);
      if (!number) return c.Error(400, "number: characters code page 866 does not have");
      change = DeleteBookEntry(*book.Book, *number);
    } else {
      TBookEdit edit{mine.Number, mine.Comment, mine.Original};
      // The logs are asked only when the book has no entry for the original number, as when a
      // caller's number is taken over from the log. An ordinary edit is spared the scan.
      if (edit.Original && !ShownEntryFor(*book.Book, *edit.Original))
        edit.OriginalStored = numberStored(*edit.Original);
      change = ApplyBookEdit(*book.Book, edit);
    }
    if (!change.Ok) {
      if (deleting) return c.Error(change.Status, change.Message);
      mine.Message = change.Message;
      mine.Field = change.Field;
      mine.ETag = book.ETag;
      return c.Page(change.Status, mine.Original ? "Редактирование" : "Новая запись", "/book",
                    BookFormMain(mine, true));
    }
    const TBookFileName name = Host_.Book ? Host_.Book() : TBookFileName{};
    // Until here only the book in memory has changed, so each early return above leaves the file
    // as it was.
    if (const int code = SaveBookFile(name, *book.Book); code != platform::kIoOk)
      return c.Error(500, "cannot save the phone book: " + platform::IoErrorText(code),
                     "Не могу записать записную книжку: " + platform::IoErrorText(code));
    // Goes to the number as the change reports it, which need not be spelled as it was typed.
    return c.Redirect(deleting ? "/book" : "/number/" + NumberInUrl(change.Phone));
  }

  if (path == "/stats" || path == "/api/stats") {
    if (!c.Method({"GET"})) return;
    TStatsRange range;
    std::string sinceText, untilText;
    for (const auto& [name, date, text] : {std::tuple{"since", &range.Since, &sinceText},
                                           std::tuple{"until", &range.Until, &untilText}}) {
      const std::string* v = rq.QueryValue(name);
      if (!v || v->empty()) continue;
      auto parsed = ParseIsoDate(*v);
      if (!parsed) return c.Error(400, std::string(name) + ": not a date YYYY-MM-DD");
      *date = parsed.Value();
      *text = *v;
    }
    TBookSnapshot book;
    if (!bookOrFail(book)) return;
    std::string lineCode;
    // Without lines the parameter is ignored and lineCode stays empty, so it cannot split the
    // cache.
    if (const std::string* l = rq.QueryValue("line"); lines && l) lineCode = *l;
    const TLinesMerge* merge = nullptr;
    std::optional<std::size_t> line;
    TCallLogFile log;
    if (lines) {
      if (!(merge = mergedOrFail())) return;
      // line is the index that the merged calls carry, so the count below compares numbers and not
      // codes.
      if (!lineCode.empty() && !(line = merge->LineOf(lineCode)))
        return c.Error(404, "no such line", "Такой линии нет.");
    } else if (!openLog(log)) {
      return;
    }
    // The log enters the key by its record count or the merge's generation, so a repeated request
    // reads no call records. The book's tag is part of it because Result takes the book as well:
    // an edited entry has to bring a new count.
    auto key = std::tuple{lines ? static_cast<std::int64_t>(merge->Generation) : log.RecordCount(),
                          book.ETag,
                          sinceText,
                          untilText,
                          today,
                          lineCode};
    // The merge is already in memory, so this count cannot fail halfway, unlike the pass over a
    // log below.
    if (lines && (!Stats_->Valid || Stats_->Key != key)) {
      TCallStatsCounter counter(today, range);
      for (const TMergedCall& m : merge->Calls)
        if (!line || m.Line == *line) counter.Add(m.Record);
      Stats_->Stats = counter.Result(kStatsTop, *book.Book);
      Stats_->Key = std::move(key);
      Stats_->Valid = true;
    }
    if (!lines && (!Stats_->Valid || Stats_->Key != key)) {
      TCallStatsCounter counter(today, range);
      TCallLogPass pass;
      if (pass.Start(log) != platform::kIoOk) return c.Error(500, "cannot read the call log");
      std::span<const TCallRecord> block;
      std::int64_t first = 0;
      int code = platform::kIoOk;
      // The pass ends with an empty block and kIoOk. Keeping the code lets a read error be told
      // from the end, so a partial count never reaches the cache.
      while ((code = pass.Next(block, first)) == platform::kIoOk && !block.empty())
        for (const TCallRecord& rec : block) counter.Add(rec);
      if (code != platform::kIoOk) return c.Error(500, "cannot read the call log");
      Stats_->Stats = counter.Result(kStatsTop, *book.Book);
      Stats_->Key = std::move(key);
      Stats_->Valid = true;
    }
    const TCallStats& stats = Stats_->Stats;
    if (c.Api) return c.Json(200, StatsJson(stats));
    // Inline in the page: without its XML declaration and its own style element (the page's
    // style sheet has those rules; no inline style passes the page's policy).
    std::string svg = StatsSvg(stats);
    // The declaration takes the first line, which goes with its line break. Without a line break
    // find gives npos, npos + 1 is 0, and nothing is erased.
    if (svg.starts_with("<?xml")) svg.erase(0, svg.find('\n') + 1);
    if (const auto s = svg.find("<style>"); s != std::string::npos) {
      const auto e = svg.find("</style>", s);
      // 8 is the length of the closing style tag, which goes too.
      if (e != std::string::npos) svg.erase(s, e + 8 - s);
    }
    // Position 4 lies just behind the opening bracket and the name svg. That holds only because
    // the XML declaration was cut off before; the order of these steps matters.
    svg.insert(4, " role=\"img\" aria-labelledby=\"stats-title\"");
    // Here 6 skips the bracket and the word title, so the id lands inside the tag. It is the id
    // that aria-labelledby points to, which gives the picture its title as a spoken name.
    if (const auto t = svg.find("<title>"); t != std::string::npos)
      svg.insert(t + 6, " id=\"stats-title\"");
    return c.Page(200, "Статистика", "/stats",
                  StatsMain(svg, sinceText, untilText, stats.Calls, stats.DistinctNumbers));
  }

  if (path == "/status" || path == "/api/status") {
    if (!c.Method({"GET"})) return;
    TSiteStatus status = Host_.Status ? Host_.Status() : TSiteStatus{};
    if (lines) {
      status.Collector = true;
      status.Lines = LineStates(Host_.Lines());
    }
    if (c.Api) return c.Json(200, StatusJson(status));
    std::string note;
    // The redirect of the fetch branch puts the outcome into the address, and this turns it back
    // into words. An id not in the table gives no note, and the parameter's own text is not shown.
    if (const std::string* r = rq.QueryValue("fetched")) {
      static constexpr std::pair<std::string_view, std::string_view> kResults[] = {
          {"decoded", "Звонки получены"},
          {"sum-failed", "Ошибка контрольной суммы"},
          {"link-failed", "Ошибка связи с АОНом"},
          {"asked", "Звонки запрошены у АОНа"},
          {"none", "Получать не из чего: порт АОНа не открыт"}};
      for (const auto& [id, text] : kResults)
        if (*r == id) note = std::string(text);
      // The count is added for "decoded" alone. One that is no whole number of 0 to 1000000 is
      // left out and the note stays without it.
      if (const std::string* n = rq.QueryValue("new"); n && *r == "decoded")
        if (const auto count = ParseWhole(*n, 0, 1000000))
          note += ", новых: " + std::to_string(*count);
    }
    return c.Page(200, "Состояние", "/status",
                  StatusMain(status, static_cast<bool>(Host_.Fetch), c.Access.Write, note));
  }

  if (path == "/fetch" || path == "/api/fetch") {
    if (!c.Method({"POST"}) || !c.MayWrite()) return;
    if (!Host_.Fetch) return c.Error(503, "this program cannot fetch from the unit");
    const bool api = c.Api;
    std::shared_ptr<TWebReply> reply = c.Reply;
    // The callback captures copies of the reply pointer and the flag, not c, so it may also run
    // after Route and Serve have returned.
    Host_.Fetch([reply, api](TSiteFetch fetch) {
      TWebResponse response;
      if (api) {
        response.ContentType = std::string(kJson);
        response.Body = FetchJson(fetch);
      } else {
        response.Status = 303;
        response.ContentType = std::string(kHtml);
        // A fetch that did not run gives "none", one without a result yet "asked". With the result
        // "decoded" and 3 new calls the address is /status?fetched=decoded&new=3, which the status
        // page shows as calls received, 3 of them new.
        std::string where = "/status?fetched=";
        where += !fetch.Ran             ? std::string("none")
                 : fetch.Result.empty() ? std::string("asked")
                                        : PercentEncode(fetch.Result);
        where += "&new=" + std::to_string(fetch.NewCalls);
        response.Headers.emplace_back("Location", where);
      }
      // This response does not pass through Answer, so it has to bring its own caching header.
      response.Headers.emplace_back("Cache-Control", "no-store");
      reply->Respond(std::move(response));
    });
    return;
  }

  // --- the files ---------------------------------------------------------------------------
  if (path == "/static/kalmir.css" || path == "/static/kalmir.js") {
    if (!c.Method({"GET"})) return;
    const bool css = path.ends_with(".css");
    return c.Answer(200, css ? "text/css; charset=utf-8" : "text/javascript; charset=utf-8",
                    std::string(css ? kKalmirCss : kKalmirJs), {{"Cache-Control", "no-cache"}});
  }

  // --- the API -----------------------------------------------------------------------------
  if (path == "/events") {
    if (!c.Method({"GET"})) return;
    if (lines) {
      // The id is handed on as text and may be null; over the lines it is not parsed as a record
      // number here.
      const std::string* id = rq.Header("last-event-id");
      if (!id) id = rq.QueryValue("after");
      Live_.AddLines(c.Reply->StartEventStream({{"Cache-Control", "no-store"}}), id);
      return;
    }
    std::optional<TCallRecNo> lastSeen;
    // The browser's Last-Event-ID on a reconnect, or the page's newest call on the first
    // connect.
    const std::string* id = rq.Header("last-event-id");
    // The header goes first because a reconnecting browser uses the same address again, whose
    // after= is by then older than the last event it received.
    if (!id) id = rq.QueryValue("after");
    // An id that is no record number is treated like none: the stream opens all the same, with
    // lastSeen empty.
    if (id)
      if (const auto n = ParseWhole(*id, 0, INT32_MAX)) lastSeen = static_cast<TCallRecNo>(*n);
    auto stream = c.Reply->StartEventStream({{"Cache-Control", "no-store"}});
    Live_.Add(std::move(stream), lastSeen);
    return;
  }

  if (path == "/api/calls" && lines) {
    if (!c.Method({"GET"})) return;
    auto query = ParseCallQuery(rq, true);
    if (!query) return c.Error(400, query.Error().Message);
    const TLinesMerge* merge = nullptr;
    TLinesPage page;
    if (!findLineCalls(query.Value(), merge, page)) return;
    std::string out = "{\"calls\":[";
    for (std::size_t k = 0; k < page.Calls.size(); ++k) {
      const TMergedCall& m = merge->Calls[page.Calls[k]];
      const TSiteLine& line = merge->Lines[m.Line];
      if (k) out += ",\n";
      out += SiteCallJson(m.Record, static_cast<TCallRecNo>(m.N + 1),
                          NameOf(Host_, m.Record.Number.View()), line.Label, today, std::nullopt,
                          line.Code);
    }
    // Over the lines the cursor is a string, since it names a line and a record; for a single log
    // it is a number. Either is null at the end, and a client passes it back unchanged as before=.
    out += "],\"older\":";
    if (page.Older) {
      TJsonWriter json(out);
      json.String(*page.Older);
    } else {
      out += "null";
    }
    out += "}";
    return c.Json(200, std::move(out));
  }

  if (path == "/api/calls") {
    if (!c.Method({"GET"})) return;
    auto query = ParseCallQuery(rq);
    if (!query) return c.Error(400, query.Error().Message);
    TCallPage page;
    if (!findCalls(query.Value(), page)) return;
    const std::string line = Host_.Line();
    std::string out = "{\"calls\":[";
    bool firstCall = true;
    for (const TFoundCall& f : page.Calls) {
      if (!firstCall) out += ",\n";
      firstCall = false;
      out += SiteCallJson(f.Call, f.Record, NameOf(Host_, f.Call.Number.View()), line, today);
    }
    out += "],\"older\":";
    out += page.Older ? std::to_string(*page.Older) : std::string("null");
    out += "}";
    return c.Json(200, std::move(out));
  }

  if (path.starts_with("/api/calls/")) {
    if (!c.Method({"GET"})) return;
    // 11 is the length of "/api/calls/". Text that is no record number gets the same 404 as a call
    // that does not exist.
    const auto n = ParseWhole(std::string_view(path).substr(11), kFirstCallRecord, INT32_MAX - 1);
    if (!n) return c.Error(404, "no such call");
    // Over the lines a record number names a call of one line only.
    std::optional<TSiteLine> line;
    if (lines) {
      const std::string* code = rq.QueryValue("line");
      if (code)
        for (TSiteLine& l : Host_.Lines())
          if (l.Code == *code) line = std::move(l);
      // An absent line= and an unknown code both end here, since the record number alone would fit
      // a call in several logs.
      if (!line) return c.Error(404, "no such call: a call of the lines needs line=CODE");
    }
    TCallLogFile log;
    if (line) {
      if (const int code = log.OpenReadOnly(line->CallLogPath); code != platform::kIoOk)
        return c.Error(500, "cannot open the call log of the line: " + platform::IoErrorText(code));
    } else if (!openLog(log)) {
      return;
    }
    TCallRecord rec[1];
    std::size_t got = 0;
    // A number past the end of the log reads no record, so got is not 1 and the call is reported
    // as missing.
    if (log.ReadBlock(*n, rec, got) != platform::kIoOk || got != 1)
      return c.Error(404, "no such call");
    if (line)
      return c.Json(200, SiteCallJson(rec[0], static_cast<TCallRecNo>(*n),
                                      NameOf(Host_, rec[0].Number.View()), line->Label, today,
                                      std::nullopt, line->Code));
    return c.Json(200, SiteCallJson(rec[0], static_cast<TCallRecNo>(*n),
                                    NameOf(Host_, rec[0].Number.View()), Host_.Line(), today));
  }

  if (path == "/api/book") {
    if (!c.Method({"GET"})) return;
    TBookSnapshot book;
    if (!bookOrFail(book)) return;
    std::string out;
    TJsonWriter json(out);
    json.BeginObject();
    // The tag is in the body as well as in the header, for clients that see just one of them; a
    // later PUT or DELETE sends it as If-Match.
    json.Field("etag", book.ETag);
    json.Key("entries");
    json.BeginArray();
    for (int i = 2; i < book.Book->Count(); ++i) {
      const TBookEntry* e = book.Book->EntryAt(i);
      json.BeginObject();
      json.Key("number");
      json.StringCp866(e->Phone);
      json.Key("comment");
      json.StringCp866(e->Comment);
      json.EndObject();
    }
    json.EndArray();
    json.EndObject();
    return c.Json(200, std::move(out), {{"ETag", book.ETag}});
  }

  if (path.starts_with("/api/book/")) {
    if (!c.Method({"PUT", "DELETE"}) || !c.MayWrite()) return;
    const auto number = Cp866FromUrl(std::string_view(path).substr(10));
    // Unlike the page of a number, an empty one is refused here.
    if (!number || number->empty() || number->size() > 7)
      return c.Error(404, "no such number in the phone book");
    std::optional<TBookPut> put;
    if (rq.Method == "PUT") {
      const std::string* type = rq.Header("content-type");
      // 16 is the length of "application/json". What follows must be nothing, a semicolon or a
      // space, so a charset parameter is accepted while "application/jsonx" gets 415. The size is
      // tested before the character at 16 is read.
      if (!type || !(type->starts_with("application/json") &&
                     (type->size() == 16 || (*type)[16] == ';' || (*type)[16] == ' ')))
        return c.Error(415, "the body must be application/json");
      text::TResult<TBookPut> parsed = ParseBookPut(rq.Body);
      if (!parsed) return c.Error(400, parsed.Error().Message);
      put = std::move(parsed).Value();
    }
    const std::string* ifMatch = rq.Header("if-match");
    // A change without a tag is refused, so a client cannot overwrite changes it has not seen by
    // leaving the header out.
    if (!ifMatch) return c.Error(412, "If-Match is required: the ETag of GET /api/book");
    TBookSnapshot book;
    if (!bookOrFail(book)) return;
    // The answer carries the current tag, but the client should read the book again before it uses
    // it, as the entries may differ from those it knows.
    if (*ifMatch != book.ETag)
      return c.Error(412, "the phone book changed: If-Match is not its ETag", {},
                     {{"ETag", book.ETag}});
    if (book.FirstPart)
      return c.Error(409, "the phone book file holds more numbers than a phone book does");
    TBookChange change;
    bool added = false;
    if (rq.Method == "DELETE") {
      change = DeleteBookEntry(*book.Book, *number);
    } else {
      // The path names the entry to change and the body may give it another number; without one
      // the path's number is kept. That one is already code page 866 and is turned back into
      // UTF-8, the form in which TBookEdit takes its texts.
      TBookEdit edit{put->Number ? *put->Number : text::Utf8FromCp866(*number), put->Comment,
                     *number};
      // Has to be asked before ApplyBookEdit changes the book, or a new entry would be found and
      // answered with 200 in place of 201.
      added = !ShownEntryFor(*book.Book, *number);
      if (added) edit.OriginalStored = numberStored(*number);
      change = ApplyBookEdit(*book.Book, edit);
    }
    if (!change.Ok) {
      // The API has no form to mark a field in, so the field's name goes in front of the message.
      if (change.Status == 400 && !change.Field.empty())
        return c.Error(400, change.Field + ": " + change.Message);
      return c.Error(change.Status, change.Message);
    }
    const TBookFileName name = Host_.Book ? Host_.Book() : TBookFileName{};
    if (const int code = SaveBookFile(name, *book.Book); code != platform::kIoOk)
      return c.Error(500, "cannot save the phone book: " + platform::IoErrorText(code));
    // The new tag comes from the changed book in memory, without reading the file again. The
    // client can use it for its next change straight away.
    const std::string etag = BookETag(BookFileBytes(*book.Book));
    if (rq.Method == "DELETE") return c.Answer(204, kJson, {}, {{"ETag", etag}});
    return c.Json(added ? 201 : 200, EntryJson(change.Phone, change.Comment), {{"ETag", etag}});
  }

  // Reached when no branch took the path; under /api/ the same call answers in JSON.
  c.Error(404, "no such page", "Такой страницы нет.");
}

}  // namespace kalmir
