// The web page of the calls and the phone book: the pages and the API behind the web server
// (web/http/web_site.h), on the data files of the owner's folder (site_host.h).
//
// Every request passes through Serve with what it may do (TSiteAccess): the login gate in
// front (web_gate.h) calls it with the access it granted; the site on its own (as a TWebSite)
// serves everything read only, so without a gate nothing is ever changed. Writes (book
// changes, a fetch) are refused 403 without the access.
//
//   GET  /  /number/N  /book  /book/new  /book/edit?number=  /stats  /status   the pages
//   POST /book/save  /book/delete  /fetch                          the pages' forms
//   GET  /static/kalmir.css  /static/kalmir.js                     built into the program
//   GET  /events                                                   the live calls (live_calls.h)
//   GET  /api/calls  /api/calls/R  /api/book  /api/status  /api/stats
//
// Over a collector's lines (TSiteHost::Lines set) the calls are those of every line merged
// (line_merge.h), each with its line: "/" and /api/calls take line=CODE and page by the cursor
// before=CODE:RECORD, /api/calls/R needs ?line=CODE, /number/N and /stats take every line
// (/stats also line=), /status lists the lines, /events tells the calls of every line with the
// process's own event ids (live_calls.h). The book is the one of every line.
//   PUT, DELETE /api/book/NUMBER (If-Match: the book's ETag)  POST /api/fetch
//
// Book writes read the file, compare its ETag with the one the writer saw (the API's If-Match:
// 412 without it or with another; the form's hidden etag: a 409 page with both versions),
// apply the record dialog's rules (book_rules.h) and save at once (book_store.h). The API's
// errors are JSON {"error": "..."}; a page's are pages.
//
// Single-threaded on the owner's loop; reads are synchronous and read only what they show.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "web/http/web_site.h"
#include "web/site/line_merge.h"
#include "web/site/live_calls.h"
#include "web/site/site_host.h"
#include "web/site/web_gate.h"

namespace kalmir {

// What a request may do, as a gate granted it.
struct TSiteAccess {
  bool Write = false;    // may change the phone book and fetch
  bool Session = false;  // logged in by the page's login: the page offers a way out
};

class TKalmirSite : public TWebSite, public TGatedSite {
 public:
  explicit TKalmirSite(TSiteHost host);
  ~TKalmirSite() override;

  // Without a gate: read only.
  void Handle(const TWebRequest& request, std::shared_ptr<TWebReply> reply) override;
  // Behind the gate, with the access it granted.
  void Handle(const TWebRequest& request, std::shared_ptr<TWebReply> reply,
              const TWebAccess& access) override;
  // The one way in for every request.
  void Serve(const TWebRequest& request, std::shared_ptr<TWebReply> reply,
             const TSiteAccess& access);

  // A call now in the log, for the open event streams; name is cp866.
  void NewCall(const TCallRecord& call, TCallRecNo record, std::string_view name, bool late) {
    Live_.NewCall(call, record, name, late);
  }
  // A call now in the log of a collector's line of code and label (UTF-8); name is cp866.
  void NewLineCall(std::string_view code, std::string_view label, const TCallRecord& call,
                   TCallRecNo record, std::string_view name) {
    Live_.NewLineCall(code, label, call, record, name);
  }
  TLiveCalls& Live() { return Live_; }
  const TLiveCalls& Live() const { return Live_; }
  const TSiteHost& Host() const { return Host_; }

  struct TStatsCache;
  // Times the merge of the lines was made (line_merge.h), for its tests and benchmark.
  std::uint64_t MergeBuilds() const;

 private:
  struct TCall;
  void Route(TCall& call);

  TSiteHost Host_;
  TLiveCalls Live_;
  std::unique_ptr<TStatsCache> Stats_;
  std::unique_ptr<TLinesMergeCache> Merge_;
};

}  // namespace kalmir
