/*
 * Checks the site's pages, JSON API, book writes and live events by sending requests through a
 * fixture and reading the captured replies. A test writes the log or book it needs, asks through
 * Get or Ask, and compares status, headers and body. Ask grants no write access unless told to, so
 * a test that changes data passes true. A book write also needs the tag of the book as it stands,
 * which is why ETag() is read after the last WriteBook or save. Record numbers start at 2 here,
 * and a call's ordinal n is its record less one.
 */
#include "web/site/kalmir_site.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "text/cp866.h"
#include "web/site/book_store.h"
#include "web/site/site_text.h"
#include "web/site/testing_site.h"

namespace kalmir {
namespace {

using testing::Call;
using testing::TSiteTest;

// Names are kept in the book as cp866 while this source is UTF-8, so Cyrillic text has to pass
// through here before it is stored or handed to NewCall.
std::string Cp(std::string_view utf8) { return text::Cp866FromUtf8(utf8); }

// The data-record values of a page's calls table, in order.
std::vector<int> Records(const std::string& html) {
  // Finds each attribute and lets stoi stop at the closing quote, so data-record="251"> gives 251.
  // Text without the attribute, such as a JSON reply, gives an empty list.
  std::vector<int> records;
  const std::string key = "data-record=\"";
  for (std::size_t at = html.find(key); at != std::string::npos; at = html.find(key, at + 1))
    records.push_back(std::stoi(html.substr(at + key.size())));
  return records;
}

// The numbers rise with the index, so no two calls are alike: Calls(3) gives 1000000, 1000001 and
// 1000002, which become records 2 to 4 once written.
std::vector<TCallRecord> Calls(int count) {
  std::vector<TCallRecord> calls;
  for (int i = 0; i < count; ++i) calls.push_back(Call(std::to_string(1000000 + i)));
  return calls;
}

TEST_F(TSiteTest, EveryTextFromTheFilesShowsAsText) {
  // Both the number and the name carry markup, because each is text from a file that reaches the
  // page by its own way. The quote in the number matters inside attributes, where it could end the
  // value early.
  WriteLog({Call("12\"<b>"), Call("7654321")});
  WriteBook({{"7654321", "<script>alert(1)</script>"}, {"12\"<b>", "a&b'"}});
  for (const std::string path : {"/", "/book", "/number/7654321"}) {
    SCOPED_TRACE(path);
    const auto reply = Get(path);
    ASSERT_EQ(reply->Response->Status, 200);
    const std::string& html = reply->Response->Body;
    EXPECT_EQ(html.find("<script>alert"), std::string::npos);
    EXPECT_EQ(html.find("<b>"), std::string::npos);
    EXPECT_NE(html.find("&lt;script&gt;alert(1)&lt;/script&gt;"), std::string::npos);
    // No script but the page's own file.
    EXPECT_EQ(html.find("<script"), html.rfind("<script"));
    // The comparison of first and last "<script" would also hold on a page with none, so this
    // proves that the one found is the page's own file.
    EXPECT_NE(html.find("<script src=\"/static/kalmir.js\" defer></script>"), std::string::npos);
  }
  const std::string calls = Get("/")->Response->Body;
  // The number in its link is percent-encoded, in its cell escaped.
  EXPECT_NE(calls.find("href=\"/number/12%22%3Cb%3E\""), std::string::npos);
  EXPECT_NE(calls.find("12&quot;&lt;b&gt;"), std::string::npos);
  EXPECT_NE(calls.find("a&amp;b&#39;"), std::string::npos);
}

// The cursor is exclusive and names the oldest record shown: the first page holds 251 down to 152,
// so before=152 continues with 151 down to 52, and before=52 leaves the last 50.
TEST_F(TSiteTest, CallsPageShowsTheNewestHundredAndPagesByRecordNumber) {
  WriteLog(Calls(250));  // records 2..251
  const std::string first = Get("/")->Response->Body;
  std::vector<int> records = Records(first);
  ASSERT_EQ(records.size(), 100u);
  EXPECT_EQ(records.front(), 251);
  EXPECT_EQ(records.back(), 152);
  // The row carries the record number, but its first cell shows the call's ordinal: record 251 is
  // call 250.
  EXPECT_NE(first.find("<tr data-record=\"251\"><td>250</td>"), std::string::npos);
  EXPECT_NE(first.find("href=\"/?before=152\""), std::string::npos);
  // The live mark belongs to the newest page; the loop below checks that pages reached with a
  // cursor lack it, even though they use the same table.
  EXPECT_NE(first.find("data-live=\"1\""), std::string::npos);

  struct TCase {
    std::string Before;
    int Newest, Oldest;
    std::size_t Count;
    // Whether the page offers a link to older calls. It must be absent once record 2 is shown,
    // since nothing callable lies before it.
    bool More;
  } cases[] = {{"152", 151, 52, 100, true}, {"52", 51, 2, 50, false}, {"3", 2, 2, 1, false}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Before);
    const std::string html = Get("/", {{"before", c.Before}})->Response->Body;
    records = Records(html);
    ASSERT_EQ(records.size(), c.Count);
    EXPECT_EQ(records.front(), c.Newest);
    EXPECT_EQ(records.back(), c.Oldest);
    EXPECT_EQ(html.find("Более ранние") != std::string::npos, c.More);
    EXPECT_EQ(html.find("data-live"), std::string::npos);
  }
}

// With no calls the log still has its leading part, which must appear neither as a row nor through
// the API. The first real call is therefore record 2, and asking for record 1 is a 404.
TEST_F(TSiteTest, TheLeadingRecordsAreNeverShown) {
  WriteLog({});
  EXPECT_TRUE(Records(Get("/")->Response->Body).empty());
  EXPECT_EQ(Get("/api/calls/1")->Response->Status, 404);
  WriteLog(Calls(1));
  EXPECT_EQ(Records(Get("/")->Response->Body), std::vector<int>{2});
}

TEST_F(TSiteTest, SearchByMaskPartOfNumberNameAndDates) {
  // The dates are day and month without a year, and the queries below expect them to fall in 2025.
  // The last call's "00. 0" is no date, so every date filter must drop record 6, an open-ended one
  // included.
  WriteLog({Call("1234567", "01. 1"), Call("1299999", "15. 5"), Call("5512345", "20. 5"),
            Call("12-4567", "31. 5"), Call("7777777", "00. 0")});  // records 2..6
  WriteBook({{"7777777", Cp("Иван Петров")}, {"5512345", Cp("ИВАН")}});
  struct TCase {
    // One request's parameters, which all have to match: "12-" alone finds 5, 3 and 2, and adding
    // since=2025-05-01 drops record 2 of January. Both date bounds are inclusive, as
    // until=2025-05-31 keeps the call of 31 May. A mask shorter than the number is matched from
    // its start: "12--5" takes 1234567 and 12-4567 but not 1299999, whose fifth digit is 9.
    TWebHeaders Query;
    std::vector<int> Records;
  } cases[] = {
      {{{"q", "12-"}}, {5, 3, 2}},  // the mask: a stored "-" fits "-" only
      {{{"mask", "12--5"}}, {5, 2}},
      {{{"q", "2345"}}, {4, 2}},  // a part of a number
      {{{"q", "иван"}}, {6, 4}},  // a part of a name, whatever its case
      {{{"q", "петр"}}, {6}},
      {{{"since", "2025-05-01"}}, {5, 4, 3}},
      {{{"since", "2025-05-16"}, {"until", "2025-05-31"}}, {5, 4}},
      {{{"until", "2025-01-31"}}, {2}},
      {{{"q", "12-"}, {"since", "2025-05-01"}}, {5, 3}},
      {{{"q", "никто"}}, {}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Query.front().first + "=" + c.Query.front().second);
    const auto reply = Get("/", c.Query);
    ASSERT_EQ(reply->Response->Status, 200);
    EXPECT_EQ(Records(reply->Response->Body), c.Records);
    EXPECT_EQ(Records(Get("/api/calls", c.Query)->Response->Body).size(), 0u);  // JSON, not rows
  }
  // The API finds the same calls, with paging by limit.
  const std::string json = Get("/api/calls", {{"q", "12-"}, {"limit", "2"}})->Response->Body;
  EXPECT_NE(json.find("\"record\":5"), std::string::npos);
  EXPECT_NE(json.find("\"record\":3"), std::string::npos);
  EXPECT_EQ(json.find("\"record\":2"), std::string::npos);
  EXPECT_NE(json.find("\"older\":3"), std::string::npos);
}

TEST_F(TSiteTest, BadQueryParametersAreRefusedByName) {
  // The limits lie just outside what is accepted, 0 and 1001. The eight-digit mask is longer than
  // a seven-character number, and "€" has no cp866 code, so it could never match a stored name.
  const TWebHeaders bad[] = {{{"before", "x"}},         {{"before", "-5"}},      {{"limit", "0"}},
                             {{"limit", "1001"}},       {{"mask", "12345678"}},  {{"mask", "12a"}},
                             {{"since", "2025-13-01"}}, {{"until", "tomorrow"}}, {{"q", "€"}}};
  for (const TWebHeaders& query : bad) {
    SCOPED_TRACE(query.front().first + "=" + query.front().second);
    const auto api = Get("/api/calls", query);
    EXPECT_EQ(api->Response->Status, 400);
    EXPECT_EQ(api->Response->ContentType, "application/json");
    // The message must begin with the parameter's name, so a client can tell which one was
    // refused.
    EXPECT_NE(api->Response->Body.find("{\"error\": \"" + query.front().first), std::string::npos);
    EXPECT_EQ(Get("/", query)->Response->Status, 400);
  }
}

TEST_F(TSiteTest, CallJsonIsTheExportsWithNameLineAndRecord) {
  WriteLog({Call("7654321", "05. 3", " 9:05")});
  WriteBook({{"7654321", Cp("Иван")}});
  // The stored time keeps its leading blank in "time", while "datetime" pads it to 09:05 and adds
  // the year. The name comes out as UTF-8 although the book holds cp866.
  EXPECT_EQ(Get("/api/calls/2")->Response->Body,
            "{\"n\":1,\"number\":\"7654321\",\"category\":\"1\",\"date\":\"05. 3\",\"time\":\" "
            "9:05\",\"datetime\":\"2025-03-05T09:05\",\"name\":\"Иван\",\"line\":\"-\","
            "\"record\":2}");
  EXPECT_EQ(Get("/api/calls/3")->Response->Status, 404);
}

TEST_F(TSiteTest, ApiBookWritesNeedTheBooksETagInIfMatch) {
  WriteBook({{"1111111", "one"}});
  const std::string etag = ETag();
  const std::string before = BookBytes();
  const TWebHeaders json = {{"content-type", "application/json"}};
  // Takes the headers by value, so adding a tag for one row leaves the shared json list unchanged
  // for the others.
  auto with = [&](TWebHeaders headers, std::string ifMatch) {
    if (!ifMatch.empty()) headers.emplace_back("if-match", ifMatch);
    return headers;
  };
  struct TCase {
    std::string Method, Path, Body;
    TWebHeaders Headers;
    // Whether the request is granted write access. The row with false has a current tag and a
    // valid body, so its 403 can come from the missing access alone.
    bool Write;
    int Status;
  } refused[] = {
      {"PUT", "/api/book/2222222", "{\"comment\":\"x\"}", json, true, 412},
      {"PUT", "/api/book/2222222", "{\"comment\":\"x\"}", with(json, "\"stale\""), true, 412},
      {"DELETE", "/api/book/1111111", "", {}, true, 412},
      {"PUT", "/api/book/2222222", "{\"comment\":\"x\"}", with(json, etag), false, 403},
      {"PUT", "/api/book/2222222", "{\"comment\":\"x\"}",
       with({{"content-type", "text/plain"}}, etag), true, 415},
      {"PUT", "/api/book/2222222", "{\"comment\":", with(json, etag), true, 400},
      {"PUT", "/api/book/2222222", "{\"comment\":1}", with(json, etag), true, 400},
      {"PUT", "/api/book/2222222", "{\"note\":\"x\"}", with(json, etag), true, 400},
      {"PUT", "/api/book/22a", "{\"comment\":\"x\"}", with(json, etag), true, 400},
      {"PUT", "/api/book/2222222", "{\"comment\":\"€\"}", with(json, etag), true, 400},
      {"DELETE", "/api/book/3333333", "", with({}, etag), true, 404},
      {"POST", "/api/book/2222222", "", with(json, etag), true, 405},
  };
  for (const TCase& c : refused) {
    SCOPED_TRACE(c.Method + " " + c.Path + " " + c.Body);
    const auto reply = Ask(c.Method, c.Path, c.Body, c.Write, c.Headers);
    EXPECT_EQ(reply->Response->Status, c.Status);
    // rfind with position 0 matches at the start alone, so this asks that the body begins with the
    // error object.
    EXPECT_EQ(reply->Response->Body.rfind("{\"error\": ", 0), 0u);
    // A refusal must leave the file byte for byte as it was. It also keeps etag current for the
    // later rows, which would otherwise all end in 412.
    EXPECT_EQ(BookBytes(), before);
  }

  // A new entry answers 201, and its number comes back padded with blanks to seven characters:
  // "2222" becomes "2222" and three blanks.
  auto added = Ask("PUT", "/api/book/2222", "{\"comment\":\"Иван\"}", true, with(json, etag));
  EXPECT_EQ(added->Response->Status, 201);
  EXPECT_EQ(added->Response->Body, "{\"number\":\"2222   \",\"comment\":\"Иван\"}");
  // The reply gives the tag of the book just saved, so a client can go on to its next write
  // without reading the book again, as the second DELETE does.
  const std::string next = *added->Header("ETag");
  EXPECT_EQ(next, ETag());
  EXPECT_NE(next, etag);
  // The old tag is stale now.
  EXPECT_EQ(Ask("DELETE", "/api/book/1111111", "", true, with({}, etag))->Response->Status, 412);
  EXPECT_EQ(Ask("DELETE", "/api/book/1111111", "", true, with({}, next))->Response->Status, 204);
  EXPECT_EQ(Get("/api/book")->Response->Body.find("1111111"), std::string::npos);
  EXPECT_NE(Get("/api/book")->Response->Body.find("\"number\":\"2222   \",\"comment\":\"Иван\""),
            std::string::npos);
}

TEST_F(TSiteTest, FormSaveWithAStaleETagShowsBothVersions) {
  WriteBook({{"1111111", "old"}});
  const std::string etag = ETag();
  WriteBook({{"1111111", "theirs"}});  // another program changed the file meanwhile
  // The form sends the tag taken before the other change. "original" names the entry being edited,
  // apart from "number", which the user may have altered.
  const std::string body = "number=1111111&comment=mine&original=1111111&etag=" + etag;
  const auto reply = Ask("POST", "/book/save", body, true);
  EXPECT_EQ(reply->Response->Status, 409);
  const std::string& html = reply->Response->Body;
  EXPECT_NE(html.find("<h1 id=\"conflict\">"), std::string::npos);
  EXPECT_NE(html.find("mine"), std::string::npos);
  EXPECT_NE(html.find("theirs"), std::string::npos);
  // The conflict page's hidden field holds the current tag, escaped for the attribute, so
  // submitting that page is a save made after seeing the other version.
  EXPECT_NE(html.find("name=\"etag\" value=\"" + Html(ETag()) + "\""), std::string::npos);

  // Saved again with the new tag, it goes in.
  const auto again = Ask("POST", "/book/save",
                         "number=1111111&comment=mine&original=1111111&etag=" + ETag(), true);
  EXPECT_EQ(again->Response->Status, 303);
  EXPECT_EQ(*again->Header("Location"), "/number/1111111");
  EXPECT_NE(Get("/book")->Response->Body.find("mine"), std::string::npos);
}

TEST_F(TSiteTest, WritesAreRefusedWithoutTheAccess) {
  WriteBook({{"1111111", "one"}});
  const std::string before = BookBytes();
  for (const std::string path : {"/book/save", "/book/delete", "/fetch"}) {
    SCOPED_TRACE(path);
    // The tag is current, so the refusal cannot be put down to a stale book.
    const auto reply = Ask("POST", path, "number=1111111&etag=" + ETag());
    EXPECT_EQ(reply->Response->Status, 403);
  }
  EXPECT_EQ(Ask("POST", "/api/fetch")->Response->Status, 403);
  EXPECT_EQ(Fetches, 0);
  EXPECT_EQ(BookBytes(), before);
  // The site alone, without a gate, is read only.
  TWebRequest request;
  request.Method = "POST";
  request.Path = "/api/fetch";
  auto reply = std::make_shared<testing::TFakeReply>();
  // This overload takes no access argument and goes past the fixture's Ask, showing that read only
  // is the site's own default.
  Site->Handle(request, reply);
  EXPECT_EQ(reply->Response->Status, 403);
  // The pages say so and offer no edit.
  EXPECT_EQ(Get("/book")->Response->Body.find("/book/new"), std::string::npos);
}

TEST_F(TSiteTest, FetchNowAnswersWhenTheFetchEnds) {
  const auto api = Ask("POST", "/api/fetch", "", true);
  EXPECT_EQ(api->Response->Body, "{\"ran\":true,\"result\":\"decoded\",\"new_calls\":2}");
  const auto page = Ask("POST", "/fetch", "", true);
  // The form answers with a redirect, so reloading the status page does not post the fetch again.
  // The result travels in the query, which the status page turns into its message.
  EXPECT_EQ(page->Response->Status, 303);
  EXPECT_EQ(*page->Header("Location"), "/status?fetched=decoded&new=2");
  EXPECT_EQ(Fetches, 2);
  const std::string status = Get("/status", {{"fetched", "decoded"}, {"new", "2"}})->Response->Body;
  EXPECT_NE(status.find("Звонки получены, новых: 2"), std::string::npos);
  EXPECT_NE(status.find("&lt;the port&gt; is busy"), std::string::npos);
  // The same reason text is escaped in the HTML page but stays as it is in JSON, where < and >
  // need no escaping.
  EXPECT_NE(Get("/api/status")->Response->Body.find("\"port_reasons\":[\"<the port> is busy\"]"),
            std::string::npos);
}

TEST_F(TSiteTest, EventsCarryNewCallsAndResendWhatWasMissed) {
  WriteLog(Calls(3));  // records 2..4
  const auto fresh = Get("/events");
  ASSERT_TRUE(fresh->Stream);
  EXPECT_EQ(fresh->Stream->Sent, "");
  // The browser sends the last id it saw when it reconnects. Event ids are record numbers here, so
  // 2 means that 3 and 4 were missed and are sent at once; a stream opened without an id gets no
  // past calls.
  const auto back = Ask("GET", "/events", "", false, {{"last-event-id", "2"}});
  EXPECT_EQ(back->Stream->Sent.find("id: 2\n"), std::string::npos);
  EXPECT_NE(back->Stream->Sent.find("id: 3\nevent: call\ndata: {\"n\":2,"), std::string::npos);
  EXPECT_NE(back->Stream->Sent.find("id: 4\n"), std::string::npos);
  EXPECT_EQ(Get("/events", {{"after", "4"}})->Stream->Sent, "");

  fresh->Stream->Sent.clear();
  back->Stream->Close();
  // The log still ends at record 4 and no book was written, so this event must be built from the
  // arguments, with the cp866 name turned into UTF-8.
  Site->NewCall(Call("7654321"), 5, Cp("Иван"), false);
  EXPECT_EQ(fresh->Stream->Sent,
            "id: 5\nevent: call\ndata: {\"n\":4,\"number\":\"7654321\",\"category\":\"1\","
            "\"date\":\"05. 3\",\"time\":\"10:15\",\"datetime\":\"2025-03-05T10:15\","
            "\"name\":\"Иван\",\"line\":\"-\",\"record\":5,\"late\":false}\n\n");
  // Three streams were opened: fresh, back and the one asked with after=4, whose reply the test
  // does not keep. Closing back leaves two.
  EXPECT_EQ(Site->Live().Streams(), 2u);  // the closed one goes
}

TEST_F(TSiteTest, FilesMethodsAndUnknownPaths) {
  struct TCase {
    std::string Method, Path;
    int Status;
    // An error takes the form of its area: paths under /api/ answer in JSON, others with an HTML
    // page.
    std::string Type;
  } cases[] = {
      {"GET", "/static/kalmir.css", 200, "text/css; charset=utf-8"},
      {"GET", "/static/kalmir.js", 200, "text/javascript; charset=utf-8"},
      {"GET", "/static/../kalmir.cfg", 404, "text/html; charset=utf-8"},
      {"GET", "/static/", 404, "text/html; charset=utf-8"},
      {"GET", "/KALMIR.OPS", 404, "text/html; charset=utf-8"},
      {"GET", "/api/nothing", 404, "application/json"},
      {"DELETE", "/", 405, "text/html; charset=utf-8"},
      {"POST", "/api/calls", 405, "application/json"},
      {"GET", "/book/save", 405, "text/html; charset=utf-8"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Method + " " + c.Path);
    const auto reply = Ask(c.Method, c.Path);
    EXPECT_EQ(reply->Response->Status, c.Status);
    EXPECT_EQ(reply->Response->ContentType, c.Type);
  }
  // A 405 has to name the methods the path does take, and HEAD is accepted wherever the list shows
  // it beside GET.
  EXPECT_EQ(*Ask("POST", "/api/calls")->Header("Allow"), "GET, HEAD");
}

TEST_F(TSiteTest, StatisticsInlineTheirPictureWithoutInlineStyle) {
  WriteLog({Call("7654321"), Call("7654321"), Call("1234567")});
  const std::string html = Get("/stats")->Response->Body;
  EXPECT_NE(html.find("<svg role=\"img\""), std::string::npos);
  // The picture goes straight into the HTML, so it must bring neither a style element nor an XML
  // declaration, which has no place inside a page.
  EXPECT_EQ(html.find("<style"), std::string::npos);
  EXPECT_EQ(html.find("<?xml"), std::string::npos);
  EXPECT_NE(Get("/api/stats")->Response->Body.find("\"calls\":3"), std::string::npos);
}

TEST_F(TSiteTest, CallerPageHasEveryCallTheHoursAndTheEntry) {
  WriteLog({Call("7654321", "01. 5", " 9:05"), Call("1234567"), Call("7654321", "03. 5", "21:30")});
  WriteBook({{"7654321", Cp("Иван")}});
  const std::string html = Get("/number/7654321")->Response->Body;
  // Record 3 belongs to another number and must be left out; the caller's own calls come newest
  // first.
  EXPECT_EQ(Records(html), (std::vector<int>{4, 2}));
  EXPECT_NE(html.find("<dt>Звонков</dt><dd>2</dd>"), std::string::npos);
  // Two blanks stand between date and time: one separates them, the other is the leading blank of
  // the stored " 9:05".
  EXPECT_NE(html.find("<dt>Первый</dt><dd>01. 5  9:05</dd>"), std::string::npos);
  EXPECT_NE(html.find("<dt>Последний</dt><dd>03. 5 21:30</dd>"), std::string::npos);
  EXPECT_NE(html.find("<th scope=\"row\">21</th><td>1</td>"), std::string::npos);
  EXPECT_NE(html.find("name=\"comment\" value=\"Иван\""), std::string::npos);
  // This number has neither a call nor a book entry, so there is no page to show.
  EXPECT_EQ(Get("/number/0000000")->Response->Status, 404);
}

TEST_F(TSiteTest, ANumberTransferredFromTheLogIsKeptAsItIs) {
  WriteLog({Call("12 P")});
  // "+" decodes to a blank, giving "12 P". The letter is accepted because that number is in the
  // log.
  const std::string body = "number=12+P&comment=&original=12+P&etag=" + ETag();
  const auto reply = Ask("POST", "/book/save", body, true);
  EXPECT_EQ(reply->Response->Status, 303);
  // The empty comment is stored as a blank one, so the record is looked for with " ".
  EXPECT_NE(BookBytes().find(testing::Rec("12 P", " ")), std::string::npos);
  // A number that is nowhere stored is held to what the dialog lets one type.
  const auto typed =
      Ask("POST", "/book/save", "number=99+P&comment=&original=99+P&etag=" + ETag(), true);
  EXPECT_EQ(typed->Response->Status, 400);
}

}  // namespace
}  // namespace kalmir
