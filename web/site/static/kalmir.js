// The web page's one script: new calls appear at the top of the calls page as they come,
// the title counts the ones not seen yet, and a notification tells of a call when the user
// allows it (browsers allow that only over HTTPS or on loopback). Over a collector's lines
// (the table's data-after) each call has its line, and the stream's ids are the server's own.
// Everything works without it; it only adds.
"use strict";
(function () {
  var table = document.getElementById("calls");
  if (!table || table.getAttribute("data-live") !== "1" || !window.EventSource) return;
  var body = table.tBodies[0];
  var lines = table.hasAttribute("data-after");
  var state = document.getElementById("live-state");
  var notifyButton = document.getElementById("notify");
  var baseTitle = document.title;
  var unseen = 0;

  function showTitle() {
    document.title = unseen > 0 ? "(" + unseen + ") " + baseTitle : baseTitle;
  }
  document.addEventListener("visibilitychange", function () {
    if (!document.hidden) {
      unseen = 0;
      showTitle();
    }
  });

  function cell(row, text) {
    var td = document.createElement("td");
    td.textContent = text;
    row.appendChild(td);
    return td;
  }

  function addCall(call) {
    var line = lines ? String(call.line_code) : "";
    for (var i = 0; i < body.rows.length; i++) {
      var shown = body.rows[i];
      if (shown.getAttribute("data-record") === String(call.record) &&
          (!lines || shown.getAttribute("data-line") === line)) return;
    }
    var row = document.createElement("tr");
    if (lines) row.setAttribute("data-line", line);
    row.setAttribute("data-record", String(call.record));
    row.className = "new";
    cell(row, String(call.n));
    if (lines) cell(row, call.line);
    var numberCell = document.createElement("td");
    var link = document.createElement("a");
    link.href = "/number/" + encodeURIComponent(call.number);
    link.textContent = call.number;
    numberCell.appendChild(link);
    row.appendChild(numberCell);
    cell(row, call.category);
    cell(row, call.date);
    cell(row, call.time);
    cell(row, call.name === null ? "" : call.name);
    body.insertBefore(row, body.firstChild);
    while (body.rows.length > 100) body.deleteRow(body.rows.length - 1);
    if (document.hidden || !document.hasFocus()) {
      unseen += 1;
      showTitle();
    }
    if (!call.late && window.Notification && Notification.permission === "granted" && document.hidden) {
      new Notification("Звонок: " + call.number + (lines ? ", " + call.line : ""), { body: call.name === null ? "" : call.name, tag: "kalmir-" + call.record });
    }
  }

  if (notifyButton && window.Notification && Notification.permission === "default" && window.isSecureContext) {
    notifyButton.hidden = false;
    notifyButton.addEventListener("click", function () {
      Notification.requestPermission().then(function () { notifyButton.hidden = true; });
    });
  }

  // The newest call the page shows: the stream starts after it, so nothing appended since the
  // page was made is missed; a reconnect sends the last event's id itself.
  var newest = lines ? table.getAttribute("data-after")
    : body.rows.length > 0 ? body.rows[0].getAttribute("data-record") : "";
  var source = new EventSource(newest ? "/events?after=" + encodeURIComponent(newest) : "/events");
  source.addEventListener("open", function () { if (state) state.textContent = "Новые звонки появляются сами."; });
  source.addEventListener("error", function () { if (state) state.textContent = "Нет связи, переподключаюсь…"; });
  source.addEventListener("call", function (event) {
    try {
      addCall(JSON.parse(event.data));
    } catch (e) {
      // A line the page cannot read is left out; the next reload shows the call.
    }
  });
})();
