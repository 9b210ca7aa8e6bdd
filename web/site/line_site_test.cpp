// The site over a collector's lines: three small line logs under lines/, the book of the
// folder.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "exchange/line_logs.h"
#include "platform/files/testing_support.h"
#include "text/cp866.h"
#include "text/label_code.h"
#include "web/site/kalmir_site.h"
#include "web/site/testing_site.h"

namespace kalmir {
namespace {

using testing::Call;

// The line of each row of a calls table and its record, in order: "code:record".
std::vector<std::string> Rows(const std::string& html) {
  // Reads the rows back out of the HTML, so a test checks what the page shows and in which order.
  // The 13 added below is the length of data-record=" up to and including its quote.
  std::vector<std::string> rows;
  const std::string key = "<tr data-line=\"";
  for (std::size_t at = html.find(key); at != std::string::npos; at = html.find(key, at + 1)) {
    const std::size_t code = at + key.size();
    const std::size_t end = html.find('"', code);
    const std::size_t record = html.find("data-record=\"", end) + 13;
    rows.push_back(html.substr(code, end - code) + ":" +
                   html.substr(record, html.find('"', record) - record));
  }
  return rows;
}

// Each test starts with three lines of two calls, in records 2 and 3 of their logs. Two calls have
// dates that are not in the calendar, "00. 0" and "31. 2", and two dated ones share the minute
// 11:00, so both special rules of the order are met.
class TLineSiteTest : public testing::TSiteTest {
 protected:
  void SetUp() override {
    TSiteTest::SetUp();
    ASSERT_EQ(mkdir("lines", 0777), 0);
    // "a" sorts after "_d0_be" (о) and "_3cscript_3e" (<script>): codes in byte order.
    WriteLine("a", {Call("1000001", "01. 1", "10:00"), Call("1000002", "01. 1", "12:00")});
    WriteLine("о", {Call("2000001", "00. 0", " 9:00"), Call("2000002", "01. 1", "11:00")});
    WriteLine("<script>", {Call("3000001", "01. 1", "11:00"), Call("1000001", "31. 2", " 8:00")});
    // The folders are listed anew at each call, so a line that a test adds later is found without
    // making the site again.
    Host.Lines = [] {
      std::vector<TSiteLine> lines;
      for (const TLineFolder& f : LineFolders("."))
        lines.push_back({f.Code, f.Label, f.Folder + "/KALMIR.OPS"});
      return lines;
    };
    // With no Fetch the site has nothing to fetch calls with; the status test relies on this for
    // its 503 and the missing form.
    Host.Fetch = nullptr;
    Site = std::make_unique<TKalmirSite>(Host);
  }
  static std::string Code(std::string_view label) { return text::LabelCode(label); }
  // Writes the whole log, replacing one that is there. Two zero records go first, because calls
  // begin at record 2: the first call given becomes "code:2", the second "code:3".
  static void WriteLine(std::string_view label, const std::vector<TCallRecord>& calls) {
    const std::string folder = "lines/" + Code(label);
    mkdir(folder.c_str(), 0777);
    std::string bytes(2 * sizeof(TCallRecord), '\0');
    for (const TCallRecord& c : calls) bytes.append(reinterpret_cast<const char*>(&c), sizeof c);
    platform::fixtures::WriteFileBytes(folder + "/KALMIR.OPS", bytes);
  }
  // Puts one record at the end of the log, as a collector would. Its number is the former record
  // count, so the first call added to a log from SetUp is record 4.
  static void AddCall(std::string_view label, const TCallRecord& call) {
    const std::string path = "lines/" + Code(label) + "/KALMIR.OPS";
    platform::fixtures::WriteFileBytes(
        path, platform::fixtures::ReadFileBytes(path) +
                  std::string(reinterpret_cast<const char*>(&call), sizeof call));
  }
  // The codes of the two labels that need escaping, "_d0_be" and "_3cscript_3e"; the label "a" is
  // its own code.
  const std::string O = Code("о"), S = Code("<script>");
};

// Newest first, the export's order reversed: the calls without a calendar date first (lines in
// reverse code order), then by date and time, one minute's calls by line.
TEST_F(TLineSiteTest, AllLinesListsTheMergeNewestFirstWithALineFilterAndPages) {
  // Three rules show in the first case. O:2 and S:3 have no calendar date and lead, the higher
  // code first; a:3 at 12:00 comes before the 11:00 calls; and of those O:3 comes before S:2,
  // again by the higher code. The paged cases cut the same six rows: after S:3 come a:3 and O:3,
  // and after O:3 just two are left, though the limit is 3.
  struct TCase {
    TWebHeaders Query;
    std::vector<std::string> Rows;
  } cases[] = {
      {{}, {O + ":2", S + ":3", "a:3", O + ":3", S + ":2", "a:2"}},
      {{{"line", "a"}}, {"a:3", "a:2"}},
      {{{"line", O}}, {O + ":2", O + ":3"}},
      {{{"limit", "2"}}, {O + ":2", S + ":3"}},
      {{{"limit", "2"}, {"before", S + ":3"}}, {"a:3", O + ":3"}},
      {{{"limit", "3"}, {"before", O + ":3"}}, {S + ":2", "a:2"}},
      {{{"q", "1000001"}}, {S + ":3", "a:2"}},
      {{{"since", "2025-01-01"}, {"until", "2025-01-01"}, {"line", "a"}}, {"a:3", "a:2"}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Query.empty() ? "" : c.Query.back().first + "=" + c.Query.back().second);
    const auto reply = Get("/", c.Query);
    ASSERT_EQ(reply->Response->Status, 200);
    EXPECT_EQ(Rows(reply->Response->Body), c.Rows);
  }
  // The next page's link names the last row shown, S:3, with its colon encoded as %3A.
  const std::string first = Get("/", {{"limit", "2"}})->Response->Body;
  EXPECT_NE(first.find("href=\"/?before=" + S + "%3A3\""), std::string::npos) << first;
  EXPECT_NE(first.find("<option value=\"\" selected>все линии</option>"), std::string::npos);
  // The first cell is the call's number within its line, one less than its record: record 3 is
  // call 2.
  EXPECT_NE(
      Get("/")->Response->Body.find("<tr data-line=\"a\" data-record=\"3\"><td>2</td><td>a</td>"),
      std::string::npos);
  EXPECT_NE(Get("/", {{"line", "a"}})->Response->Body.find("<option value=\"a\" selected>a<"),
            std::string::npos);
  // These values are malformed: a cursor with no record, one whose record is no number, and codes
  // with a space in them.
  for (const auto& [name, value] :
       {std::pair{"before", "a"}, {"before", "a:x"}, {"before", "a b:3"}, {"line", "a b"}}) {
    SCOPED_TRACE(value);
    EXPECT_EQ(Get("/", {{name, value}})->Response->Status, 400);
  }
  // This cursor is well formed, but the log of "a" has 4 records, so there is no record 9 for
  // CursorEnd to find.
  EXPECT_EQ(Get("/", {{"before", "a:9"}})->Response->Status, 400);
  // A line whose folder is there before its log.
  ASSERT_EQ(mkdir("lines/c", 0777), 0);
  // The missing log counts as no calls, so the six rows stay and the page does not fail.
  EXPECT_EQ(Rows(Get("/")->Response->Body).size(), 6u);
  // A well-formed code of no line is answered 404, unlike the malformed ones above.
  EXPECT_EQ(Get("/", {{"line", "b"}})->Response->Status, 404);
}

TEST_F(TLineSiteTest, APageStaysTheSameWhileCallsComeAndTheMergeIsMadeOnlyAfterThem) {
  const auto page = [&] {
    return Rows(Get("/", {{"limit", "2"}, {"before", "a:3"}})->Response->Body);
  };
  const auto before = page();
  EXPECT_EQ(before, (std::vector<std::string>{O + ":3", S + ":2"}));
  const std::uint64_t builds = Site->MergeBuilds();
  EXPECT_EQ(page(), before);
  // The API and the statistics read the same merge, so they must not cause another build either.
  Get("/api/calls");
  Get("/stats");
  EXPECT_EQ(Site->MergeBuilds(), builds);
  // A call of no calendar date (the top), a newer one, and one older than the page's: the page
  // after a:3 is still the same, the older call comes after it.
  AddCall("a", Call("4000001", "00. 0", "10:00"));
  AddCall("<script>", Call("4000002", "02. 1", "10:00"));
  AddCall("о", Call("4000003", "01. 1", " 7:00"));
  EXPECT_EQ(page(), before);
  // Three logs grew, but one Append takes them all in, so the build count goes up by one.
  EXPECT_EQ(Site->MergeBuilds(), builds + 1);
  // a:4 has no calendar date and the highest code of the three such calls, so it leads.
  EXPECT_EQ(Rows(Get("/", {{"limit", "3"}})->Response->Body),
            (std::vector<std::string>{"a:4", O + ":2", S + ":3"}));
  // S:3 is the last call without a date, so the page after it starts with the newest dated one,
  // S:4 of the 2nd.
  EXPECT_EQ(Rows(Get("/", {{"limit", "1"}, {"before", S + ":3"}})->Response->Body),
            std::vector<std::string>{S + ":4"});
  // What was merged in is what a merge made afresh holds; a new line makes it afresh.
  const auto all = [&] { return Rows(Get("/", {{"limit", "1000"}})->Response->Body); };
  std::vector<std::string> merged = all();
  // A new site holds no merge and must read the logs from the start, which checks Append's result
  // against a full rebuild.
  Site = std::make_unique<TKalmirSite>(Host);
  EXPECT_EQ(all(), merged);
  WriteLine("b", {Call("7000001", "01. 1", "11:00")});
  merged = all();
  EXPECT_EQ(merged.size(), 10u);
  // The order is now a:4, O:2, S:3, S:4, a:3, b:2, O:3, S:2, a:2, O:4. The three calls at 11:00 go
  // by falling code, which puts b:2 at index 5.
  EXPECT_EQ(std::find(merged.begin(), merged.end(), "b:2") - merged.begin(), 5);  // before O:3
}

// The label of one line is a script tag. The HTML pages must escape it, while the JSON answer
// carries it unchanged.
TEST_F(TLineSiteTest, ALabelShowsAsTextEverywhere) {
  for (const std::string path : {"/", "/number/1000001", "/status"}) {
    SCOPED_TRACE(path);
    const auto reply = Get(path);
    ASSERT_EQ(reply->Response->Status, 200);
    const std::string& html = reply->Response->Body;
    EXPECT_EQ(html.find("<script>"), std::string::npos);
    EXPECT_NE(html.find("&lt;script&gt;"), std::string::npos);
  }
  EXPECT_NE(Get("/api/calls")->Response->Body.find("\"line\":\"<script>\""), std::string::npos);
}

TEST_F(TLineSiteTest, ApiCallsCarryTheirLineAndACallNeedsItsLine) {
  // The newest call is O:2, so it is the one row here and also the cursor for the older ones.
  const std::string calls = Get("/api/calls", {{"limit", "1"}})->Response->Body;
  EXPECT_NE(calls.find("\"number\":\"2000001\""), std::string::npos);
  EXPECT_NE(calls.find("\"line\":\"о\",\"record\":2,\"line_code\":\"" + O + "\""),
            std::string::npos)
      << calls;
  EXPECT_NE(calls.find("\"older\":\"" + O + ":2\""), std::string::npos);
  // Record 3 exists in each of the three logs, so the number alone names no single call, and the
  // answer without a line asks for one. In the last case a:2 is the oldest call of the whole
  // merge, with nothing below it, so older is null.
  struct TCase {
    std::string Path;
    TWebHeaders Query;
    int Status;
    std::string Has;
  } cases[] = {
      {"/api/calls/3", {{"line", "a"}}, 200, "\"number\":\"1000002\""},
      {"/api/calls/3", {{"line", S}}, 200, "\"line\":\"<script>\",\"record\":3"},
      {"/api/calls/3", {}, 404, "line=CODE"},
      {"/api/calls/3", {{"line", "b"}}, 404, "line=CODE"},
      {"/api/calls/4", {{"line", "a"}}, 404, "no such call"},
      {"/api/calls", {{"line", "a"}, {"limit", "1"}, {"before", "a:3"}}, 200, "\"older\":null"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Path);
    const auto reply = Get(c.Path, c.Query);
    EXPECT_EQ(reply->Response->Status, c.Status);
    EXPECT_NE(reply->Response->Body.find(c.Has), std::string::npos) << reply->Response->Body;
  }
}

TEST_F(TLineSiteTest, EventsCarryTheirLineWithIdsOfThisProcessAndResendFromTheRing) {
  // No line call has been told yet, so this id ends in ".0". The page carries it in data-after,
  // and a stream opened with it misses nothing told in between.
  const std::string start = Site->Live().LastLineId();
  EXPECT_NE(Get("/")->Response->Body.find("data-after=\"" + start + "\""), std::string::npos);
  const auto fresh = Get("/events", {{"after", start}});
  Site->NewLineCall("a", "a", Call("5000001"), 4, "");
  // The name goes in as CP866 and must come out in the event as UTF-8.
  Site->NewLineCall(S, "<script>", Call("5000002"), 4, text::Cp866FromUtf8("Иван"));
  const std::string epoch = start.substr(0, start.find('.'));
  EXPECT_NE(fresh->Stream->Sent.find("id: " + epoch + ".1\nevent: call\ndata: {"),
            std::string::npos);
  EXPECT_NE(fresh->Stream->Sent.find("\"name\":\"Иван\",\"line\":\"<script>\",\"record\":4,"
                                     "\"late\":false,\"line_code\":\"" +
                                     S + "\"}\n\n"),
            std::string::npos)
      << fresh->Stream->Sent;
  // Two events have been told. A last id of .1 brings back just .2, and .0 brings both; .2 is up
  // to date. An id that this process has not given out brings nothing, rather than a wrong guess
  // at what was missed.
  struct TCase {
    std::string LastId;
    std::vector<std::string> Ids, NotIds;
  } cases[] = {
      {epoch + ".1", {".2\n"}, {".1\n"}},
      {epoch + ".0", {".1\n", ".2\n"}, {}},
      {epoch + ".2", {}, {".1\n", ".2\n"}},
      {epoch + ".3", {}, {".1\n", ".2\n"}},  // not yet told: no id of this process
      {"17.1", {}, {".1\n", ".2\n"}},        // another process's
      {"2", {}, {".1\n", ".2\n"}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.LastId);
    const auto back = Ask("GET", "/events", "", false, {{"last-event-id", c.LastId}});
    for (const std::string& id : c.Ids)
      EXPECT_NE(back->Stream->Sent.find(id), std::string::npos) << id;
    for (const std::string& id : c.NotIds)
      EXPECT_EQ(back->Stream->Sent.find(id), std::string::npos) << id;
  }
  // The ring holds the newest kMostResent.
  for (std::size_t k = 0; k < kMostResent + 5; ++k) Site->NewLineCall("a", "a", Call("6"), 5, "");
  const auto back = Ask("GET", "/events", "", false, {{"last-event-id", epoch + ".0"}});
  // An event takes four line ends: after id, event and data, and the blank line that closes it.
  EXPECT_EQ(std::count(back->Stream->Sent.begin(), back->Stream->Sent.end(), '\n'),
            static_cast<std::ptrdiff_t>(4 * kMostResent));
  EXPECT_EQ(back->Stream->Sent.find("id: " + epoch + ".7\n"), std::string::npos);
  EXPECT_NE(back->Stream->Sent.find("id: " + epoch + ".8\n"), std::string::npos);
}

// The number 1000001 called on two lines, in S:3 and a:2, so its page must gather both and show
// the line column.
TEST_F(TLineSiteTest, CallerStatsAndStatusTakeEveryLine) {
  WriteBook({{"1000001", "Office"}});
  const std::string caller = Get("/number/1000001")->Response->Body;
  EXPECT_EQ(Rows(caller), (std::vector<std::string>{S + ":3", "a:2"}));
  EXPECT_NE(caller.find("<dt>Звонков</dt><dd>2</dd>"), std::string::npos);
  EXPECT_NE(caller.find("<th scope=\"col\">Линия</th>"), std::string::npos);
  // All six calls count without a line, and the two of "a" with it.
  EXPECT_NE(Get("/api/stats")->Response->Body.find("\"calls\":6"), std::string::npos)
      << Get("/api/stats")->Response->Body;
  EXPECT_NE(Get("/api/stats", {{"line", "a"}})->Response->Body.find("\"calls\":2"),
            std::string::npos);
  EXPECT_EQ(Get("/stats", {{"line", "b"}})->Response->Status, 404);

  const std::string status = Get("/api/status")->Response->Body;
  // The last call of this line is its record 3, and its impossible date "31. 2" is passed on as
  // the log has it.
  EXPECT_NE(status.find("\"lines\":[{\"code\":\"" + S +
                        "\",\"label\":\"<script>\",\"calls\":2,\"last_call\":{\"number\":"
                        "\"1000001\",\"date\":\"31. 2\",\"time\":\" 8:00\"}}"),
            std::string::npos)
      << status;
  const std::string page = Get("/status")->Response->Body;
  EXPECT_NE(page.find("<table id=\"lines\">"), std::string::npos);
  EXPECT_EQ(page.find("Порт АОНа"), std::string::npos);
  EXPECT_EQ(page.find("action=\"/fetch\""), std::string::npos);
  EXPECT_EQ(Ask("POST", "/api/fetch", "", true)->Response->Status, 503);
}

// "12 P" is in the log of one line, and that is enough for the book to accept it unchanged. "99 P"
// is in none of the logs and is refused. The plus signs are spaces in form encoding.
TEST_F(TLineSiteTest, ANumberTransferredFromAnyLineIsKeptAsItIs) {
  AddCall("о", Call("12 P"));
  const auto reply =
      Ask("POST", "/book/save", "number=12+P&comment=&original=12+P&etag=" + ETag(), true);
  EXPECT_EQ(reply->Response->Status, 303);
  EXPECT_NE(BookBytes().find(testing::Rec("12 P", " ")), std::string::npos);
  EXPECT_EQ(Ask("POST", "/book/save", "number=99+P&comment=&original=99+P&etag=" + ETag(), true)
                ->Response->Status,
            400);
}

}  // namespace
}  // namespace kalmir
