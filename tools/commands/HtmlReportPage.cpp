#include "commands/HtmlReportPage.h"

namespace cncfs::tool {

// Every row of the tree is one line of a fixed height, and each finding at it one line more, so
// that the script knows where every row is without drawing it; what does not fit a cell ends in
// an ellipsis and shows whole as the cell's tooltip.
const char kReportStyle[] = R"(
:root{--line:#d0d7de;--muted:#57606a;--grey:#8c959f;--error:#cf222e;--warning:#9a6700;
--note:#0969da;--seen:#1a7f37}
*{box-sizing:border-box}
body{margin:0;font:14px/1.4 system-ui,-apple-system,"Segoe UI",Roboto,"DejaVu Sans",sans-serif;
color:#1f2328;background:#fff}
header{padding:16px 24px;border-bottom:1px solid var(--line);background:#f6f8fa}
h1{margin:0 0 8px;font-size:20px;word-break:break-all}
h2{font-size:16px;margin:24px 24px 8px}
.facts{display:grid;grid-template-columns:max-content auto;gap:2px 16px;margin:0}
.facts dt{color:var(--muted)}.facts dd{margin:0;word-break:break-all}
.counts{border-collapse:collapse;margin-top:10px}
.counts th,.counts td{border:1px solid var(--line);padding:2px 10px;text-align:right;background:#fff}
.counts th{font-weight:600}
.controls{position:sticky;top:0;z-index:1;display:flex;flex-wrap:wrap;gap:6px 12px;
align-items:center;padding:10px 24px;background:#fff;border-bottom:1px solid var(--line)}
.controls input{width:22em;padding:4px 8px;font:inherit}
.controls select,.controls button{font:inherit;padding:3px 8px}
.controls .shown{color:var(--muted)}
.controls .hint{color:var(--muted);font-size:12px}
.banner{margin:12px 24px;padding:8px 12px;border:1px solid var(--error);color:var(--error);
border-radius:6px}
table.tree,table.findings{border-collapse:collapse;margin:0 24px 24px;font-size:13px}
table.tree{width:calc(100% - 48px);table-layout:fixed}
.tree th,.tree td,.findings th,.findings td{border-bottom:1px solid var(--line);padding:3px 8px;
text-align:left;vertical-align:top}
.tree thead th,.findings thead th{position:sticky;top:var(--controls,49px);background:#f6f8fa}
.tree thead th{overflow:hidden;text-overflow:ellipsis;white-space:nowrap}
.tree col.c-name{width:18%}.tree col.c-v{width:5.2em}.tree col.c-lvl{width:7.2em}
.tree col.c-kind{width:3.8em}.tree col.c-dev{width:4.8em}.tree col.c-path{width:13%}
.tree col.c-text{width:9%}.tree col.c-logical{width:12%}.tree col.c-at{width:3.6em}
.tree col.c-id{width:8%}
.tree td.v{text-align:center}
.tree th.v{text-align:center;font-size:11px;padding:3px 4px}
.tree tbody td{padding:0 6px;height:26px;line-height:25px;white-space:nowrap;overflow:hidden;
text-overflow:ellipsis}
.tree td.id{font-size:11px}
.tree tr.pad td{padding:0;border:0;height:auto}
.v.yes{color:var(--seen);font-weight:700}
.v.masked{color:var(--grey)}
.toggle{display:inline-block;width:1.4em;border:0;background:none;cursor:pointer;padding:0;
font:inherit;color:var(--muted)}
.tag{color:var(--muted);font-family:ui-monospace,"DejaVu Sans Mono",monospace;font-size:12px}
.label{font-weight:600}
.id,.mono{font-family:ui-monospace,"DejaVu Sans Mono",monospace;font-size:12px}
.id{color:var(--muted)}
tr.section td{background:#f6f8fa;font-weight:600}
tr.unbuilt td{color:var(--grey)}
tr.unbuilt .label{font-weight:400;text-decoration:line-through}
.reason{font-style:italic}
.legend{margin:0 24px 8px;color:var(--muted);font-size:13px}.grey{color:var(--grey)}
ul.inline{margin:0 0 0 2.2em;padding:0;list-style:none}
ul.inline li{font-size:12px;height:20px;line-height:20px;overflow:hidden;text-overflow:ellipsis;
white-space:nowrap}
.error{color:var(--error)}.warning{color:var(--warning)}.note{color:var(--note)}
.sev{font-weight:600;text-transform:uppercase;font-size:11px}
a{color:inherit}
tr.target td{background:#fff8c5}
.print-note{margin:0 24px 8px;font-weight:600}
@media print{.controls{position:static}.controls .hint{display:none}
.tree thead th,.findings thead th{position:static}}
)";

// The data holds each row as the index of its shape and the values the shape says follow (see
// the flags below); the script turns them into one array per field once, and then draws a window
// of the rows that show. A row shows when the level selected lists it, when it or a row below it
// matches the filter, and when no row above it is collapsed (the filter opens what it finds). The
// address follows what is chosen ("#level=user&filter=mpf", the level by name or number) and sets
// it when the page opens or the address changes, so that a view can be shared as a link;
// "row=n12" (or "#n12" alone, as the links of the findings go) marks a row and shows it, whatever
// the level and the filter, with the rows above it opened, and scrolls to it.
//
// window.cncfsReport gives what the page decoded and what it shows, for scripts that read the
// page, its tests among them.
//
// Marks for timing: "cncfs-rows-drawn" once the first rows are in the document, and the measure
// "cncfs-filter" from the input event of the filter to its rows drawn.
const char kReportScript[] = R"(
(function () {
  "use strict";
  var SECTION = 1, SKIPPED = 2, UPPER = 4, LOWER = 8, UUID_TEXT = 16, AT_LINE = 32,
      REASON = 64, RECORD = 128, ID_FROM_UUID = 256, PATH_FROM_NAME = 512,
      LOGICAL_FROM_ID = 1024;
  var PRINT_ALL = 5000;  // the most rows a print draws: more would take long and fill reams
  var data = JSON.parse(document.getElementById("data").textContent);
  var R = data.rows, S = data.shapes, T = data.strings;

  // The compact uuid: 22 characters of six bits, three hexadecimal digits in each two.
  var ALPHABET = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
  var VALUE = new Int16Array(128), HEX3 = [];
  for (var a = 0; a < 64; ++a) VALUE[ALPHABET.charCodeAt(a)] = a;
  for (var h = 0; h < 4096; ++h) HEX3.push((h + 0x1000).toString(16).slice(1).toUpperCase());
  function uuidOf(s, lower) {
    var x = "";
    for (var i = 0; i < 22; i += 2) x += HEX3[VALUE[s.charCodeAt(i)] * 64 + VALUE[s.charCodeAt(i + 1)]];
    var u = x.slice(1, 9) + "-" + x.slice(9, 13) + "-" + x.slice(13, 17) + "-" + x.slice(17, 21) +
        "-" + x.slice(21);
    return lower ? u.toLowerCase() : u;
  }

  // The rows, one entry each in every array.
  var node = [], depth = [], shapeOf = [], uuid = [], at = [], reason = [], parent = [];
  var id = [], name = [], textId = [], path = [], logical = [];
  (function decode() {
    var p = 0, n = -1, line = 0, open = [];
    var paths = [""], logicals = [""], places = [""];
    while (p < R.length) {
      var s = S[R[p++]], d = s[0], f = s[2], k;
      n += 1 + (f & SKIPPED ? R[p++] : 0);
      var u = f & (UPPER | LOWER) ? uuidOf(R[p++], f & LOWER) : f & UUID_TEXT ? R[p++] : "";
      var where;
      if (f & AT_LINE) {
        line += R[p++];
        where = line + ":" + s[3];
        places[d + 1] = "";
      } else {
        k = R[p++];
        where = places[d].slice(0, k) + R[p++];
        places[d + 1] = where;
      }
      reason.push(f & REASON ? T[R[p++]] : "");
      if (f & RECORD) {
        var i = f & ID_FROM_UUID ? "{" + u + "}" : R[p++];
        var nm = R[p++], tx = R[p++], pa, lo;
        if (f & PATH_FROM_NAME) {
          pa = paths[d] + "/" + nm;
        } else {
          k = R[p++];
          pa = paths[d].slice(0, k) + R[p++];
        }
        if (f & LOGICAL_FROM_ID) {
          lo = logicals[d] + "/" + tx;
        } else {
          k = R[p++];
          lo = logicals[d].slice(0, k) + R[p++];
        }
        id.push(i); name.push(nm); textId.push(tx); path.push(pa); logical.push(lo);
        paths[d + 1] = pa;
        logicals[d + 1] = lo;
      } else {
        id.push(null); name.push(null); textId.push(null); path.push(null); logical.push(null);
        paths[d + 1] = "";
        logicals[d + 1] = "";
      }
      while (open.length && depth[open[open.length - 1]] >= d) open.pop();
      parent.push(open.length ? open[open.length - 1] : -1);
      open.push(node.length);
      node.push(n); depth.push(d); shapeOf.push(s); uuid.push(u); at.push(where);
    }
  })();
  var count = node.length;
  var hasChildren = new Uint8Array(count), rowOfNode = new Map();
  for (var r = 0; r < count; ++r) {
    if (parent[r] >= 0) hasChildren[parent[r]] = 1;
    rowOfNode.set(node[r], r);
  }
  // The findings at each row, in the order of the list.
  var F = data.findings, inline = new Map();
  for (var q = 0; q < F.length; q += 4) {
    var row = F[q] >= 0 ? rowOfNode.get(F[q]) : undefined;
    if (row === undefined) continue;
    if (!inline.has(row)) inline.set(row, []);
    inline.get(row).push(q);
  }
  var SEVERITY = ["error", "warning", "note"];

  var table = document.getElementById("tree");
  var body = table.tBodies[0];
  var filter = document.getElementById("filter");
  var level = document.getElementById("level");
  var shown = document.getElementById("shown");
  var printNote = document.getElementById("print-note");
  var names = ["system", "oem_high", "oem_low", "user"];
  var collapsed = new Uint8Array(count);
  var target = -1;  // the row the address marks
  var list = new Int32Array(0), listed = 0;  // the rows that show, in order
  var top = new Float64Array(1);  // where each row of the list begins; [listed] the end
  var rowHeight = 26, lineHeight = 20;
  var drawn = "";  // the window drawn last
  var search = null;  // every row's text for the filter, lower case, and where each begins
  var starts = null;

  function escape(text) {
    return String(text).replace(/[\u0000-\u001f\u007f]/g, function (c) {
      var code = c.charCodeAt(0);
      return c === "\n" ? "\\n" : c === "\r" ? "\\r" : c === "\t" ? "\\t" :
          "\\x" + (code < 16 ? "0" : "") + code.toString(16);
    }).replace(/[&<>"']/g, function (c) {
      return {"&": "&amp;", "<": "&lt;", ">": "&gt;", "\"": "&quot;", "'": "&#39;"}[c];
    });
  }
  function cell(classes, text) {
    var t = escape(text);
    return "<td" + (classes ? " class=\"" + classes + "\"" : "") + " title=\"" + t + "\">" + t +
        "</td>";
  }
  function label(r) {
    if (id[r] !== null) return name[r] || textId[r] || id[r];
    return uuid[r] ? "{" + uuid[r] + "}" : "";
  }
  // 18 pixels a level down to the eighth, 2 a level below, at most 40 more: the rows of a deep
  // tree keep room for their names.
  function indent(d) {
    return 8 + (d <= 8 ? 18 * d : 144 + Math.min(2 * (d - 8), 40));
  }
  function levelsOf(r) {
    var bits = shapeOf[r][8], out = "";
    for (var l = 0; l < 4; ++l) if (bits & (1 << l)) out += l;
    return out;
  }
  function html(r) {
    var s = shapeOf[r], f = s[2], d = depth[r], section = (f & SECTION) !== 0;
    var record = id[r] !== null;
    var classes = section ? "section" : record ? "element" : "element unbuilt";
    var out = "<tr id=\"n" + node[r] + "\" class=\"" + classes + (r === target ? " target" : "") +
        "\" data-depth=\"" + d + "\" data-levels=\"" + levelsOf(r) + "\">";
    out += "<td class=\"name\" style=\"padding-left:" + indent(d) + "px\" title=\"" +
        escape(T[s[1]] + " " + label(r)) + "\">";
    out += hasChildren[r] ? "<button class=\"toggle\" type=\"button\" aria-expanded=\"" +
        !collapsed[r] + "\">" + (collapsed[r] ? "\u25b8" : "\u25be") + "</button>" :
        "<span class=\"toggle\"></span>";
    out += "<span class=\"tag\">" + escape(T[s[1]]) + "</span> ";
    var shownLabel = label(r);
    if (shownLabel !== "") out += "<span class=\"label\">" + escape(shownLabel) + "</span>";
    var here = inline.get(r);
    if (here) {
      out += "<ul class=\"inline\">";
      here.forEach(function (q) {
        var severity = SEVERITY[F[q + 1]], text = F[q + 2] + ": " + F[q + 3];
        out += "<li class=\"" + severity + "\" title=\"" + escape(text) + "\"><span class=\"sev\">" +
            severity + "</span> " + escape(text) + "</li>";
      });
      out += "</ul>";
    }
    out += "</td>";
    // Where each level sees it. An element whose own level lets a user see it, but which is not
    // listed for that user because an element above it is hidden, is marked apart.
    for (var l = 0; l < 4; ++l) {
      if (section) {
        out += "<td class=\"v\"></td>";
      } else if (s[8] & (1 << l)) {
        out += "<td class=\"v yes\" title=\"" + names[l] + " sees it\">\u25cf</td>";
      } else if (record && s[7] >= l) {
        out += "<td class=\"v masked\" title=\"its own level would let " + names[l] +
            " see it, but an element above it is hidden at that level\">\u25cb</td>";
      } else {
        out += "<td class=\"v no\" title=\"" + names[l] + " does not see it\"></td>";
      }
    }
    if (record) {
      out += cell("lvl", T[s[4]]) + cell("", T[s[5]]) + cell("", T[s[6]]) + cell("mono", path[r]) +
          cell("mono", textId[r]) + cell("mono", logical[r]);
    } else {
      out += "<td colspan=\"6\" class=\"reason\" title=\"" + escape(section ? "section" : reason[r]) +
          "\">" + escape(section ? "section" : reason[r]) + "</td>";
    }
    return out + cell("mono at", at[r]) + cell("id", uuid[r] ? "{" + uuid[r] + "}" : "") + "</tr>";
  }

  // The text the filter searches, built when it is first needed: each row's on one line.
  function searchText() {
    if (search !== null) return;
    var pieces = new Array(count);
    starts = new Float64Array(count + 1);
    var length = 0;
    for (var r = 0; r < count; ++r) {
      var text = T[shapeOf[r][1]] + " " + uuid[r];
      if (id[r] !== null) {
        text += " " + id[r] + " " + name[r] + " " + textId[r] + " " + path[r] + " " + logical[r];
      }
      // Lowered one by one: a few letters lower to more characters than they are.
      text = text.toLowerCase();
      pieces[r] = text;
      starts[r] = length;
      length += text.length + 1;
    }
    starts[count] = length;
    search = pieces.join("\n") + "\n";
  }
  // The row whose text holds the position.
  function rowAt(position) {
    var lo = 0, hi = count - 1;
    while (lo < hi) {
      var mid = (lo + hi + 1) >> 1;
      if (starts[mid] <= position) lo = mid; else hi = mid - 1;
    }
    return lo;
  }

  // The heads of the tables stay under the controls, however many lines these take.
  var controls = document.querySelector(".controls"), controlsHeight = -1;
  function heads() {
    var height = controls.offsetHeight;
    if (height === controlsHeight) return;
    controlsHeight = height;
    document.documentElement.style.setProperty("--controls", height + "px");
  }
  function update() {
    var text = filter.value.trim().toLowerCase();
    var lv = level.value === "" ? -1 : Number(level.value);
    var pass = new Uint8Array(count);
    for (var r = 0; r < count; ++r) {
      pass[r] = lv < 0 || (shapeOf[r][2] & SECTION) || (shapeOf[r][8] & (1 << lv)) ? 1 : 0;
    }
    var match;
    if (text === "") {
      match = pass;
    } else {
      searchText();
      match = new Uint8Array(count);
      for (var at0 = search.indexOf(text); at0 >= 0; ) {
        var hit = rowAt(at0);
        if (pass[hit]) match[hit] = 1;
        at0 = search.indexOf(text, Math.max(at0 + 1, starts[hit + 1]));
      }
      for (r = count - 1; r >= 0; --r) {
        if (match[r] && parent[r] >= 0 && pass[parent[r]]) match[parent[r]] = 1;
      }
    }
    // The marked row shows, and so do the rows above it.
    var forced = new Uint8Array(count);
    for (var t = target; t >= 0; t = parent[t]) forced[t] = 1;
    // A row shows when it matches and its parent shows, open; one pass, parents first.
    var through = new Uint8Array(count), rows = new Int32Array(count), n = 0, elements = 0;
    for (r = 0; r < count; ++r) {
      var p = parent[r];
      if (!(forced[r] || (match[r] && (p < 0 || through[p])))) continue;
      through[r] = !(collapsed[r] && text === "") ? 1 : 0;
      rows[n++] = r;
      if (!(shapeOf[r][2] & SECTION)) ++elements;
    }
    list = rows.subarray(0, n);
    listed = n;
    place();
    shown.textContent = elements + (elements === 1 ? " element shown" : " elements shown");
    heads();
  }
  // Where each row of the list begins, from the heights of a row and of a finding's line.
  function place() {
    top = new Float64Array(listed + 1);
    for (var k = 0; k < listed; ++k) {
      var here = inline.get(list[k]);
      top[k + 1] = top[k] + rowHeight + (here ? here.length * lineHeight : 0);
    }
    drawn = "";
  }
  // The first row of the list that ends below y.
  function rowBelow(y) {
    var lo = 0, hi = listed;
    while (lo < hi) {
      var mid = (lo + hi) >> 1;
      if (top[mid + 1] <= y) lo = mid + 1; else hi = mid;
    }
    return lo;
  }
  function bodyTop() {
    return body.getBoundingClientRect().top + window.pageYOffset;
  }
  // Draws the rows of the list from first to last (excluded), with spacers for the others.
  function drawRange(first, last) {
    var key = first + ":" + last;
    if (key === drawn) return;
    drawn = key;
    var out = "";
    if (top[first] > 0) {
      out += "<tr class=\"pad\"><td colspan=\"13\" style=\"height:" + top[first] + "px\"></td></tr>";
    }
    for (var k = first; k < last; ++k) out += html(list[k]);
    if (top[listed] > top[last]) {
      out += "<tr class=\"pad\"><td colspan=\"13\" style=\"height:" + (top[listed] - top[last]) +
          "px\"></td></tr>";
    }
    body.innerHTML = out;
  }
  // The window of rows on screen, with a screen more above it and two below, and at least
  // MIN_DRAWN rows: so many cost a browser next to nothing.
  var MIN_DRAWN = 100;
  function draw() {
    var start = window.pageYOffset - bodyTop(), screen = window.innerHeight || 800;
    var first = rowBelow(start - screen), last = Math.min(listed, rowBelow(start + 2 * screen) + 1);
    if (first > last) first = last;
    last = Math.min(listed, Math.max(last, first + MIN_DRAWN));
    drawRange(first, last);
  }
  // The heights the rows take, as drawn; the rows are placed again when they differ from those
  // assumed.
  function measure() {
    var one = 0, line = 0;
    for (var c = body.firstChild; c; c = c.nextSibling) {
      if (c.className.indexOf("pad") >= 0) continue;
      var lines = c.querySelectorAll("ul.inline li").length;
      if (lines === 0 && one === 0) one = c.getBoundingClientRect().height;
      if (lines > 0 && line === 0) line = c.querySelector("ul.inline li").getBoundingClientRect().height;
    }
    var changed = false;
    if (one > 0 && Math.abs(one - rowHeight) > 0.01) { rowHeight = one; changed = true; }
    if (line > 0 && Math.abs(line - lineHeight) > 0.01) { lineHeight = line; changed = true; }
    if (changed) {
      place();
      draw();
    }
  }
  function scrollToRow(r) {
    var k = list.indexOf(r);
    if (k < 0) return;
    window.scrollTo(0, Math.max(0, bodyTop() + top[k] - (window.innerHeight || 800) / 2));
    draw();
  }

  // "level=user&filter=mpf&row=n12" for what is chosen; "" for the page as it opens.
  function state() {
    var pieces = [];
    if (level.value !== "") pieces.push("level=" + (names[Number(level.value)] || level.value));
    if (filter.value !== "") pieces.push("filter=" + encodeURIComponent(filter.value));
    if (target >= 0) pieces.push("row=n" + node[target]);
    return pieces.join("&");
  }
  // The address follows the choice, without a step in the history for each key pressed.
  function remember() {
    var hash = state();
    try {
      history.replaceState(null, "", hash === "" ? location.pathname + location.search :
          "#" + hash);
    } catch (e) {
      // A page opened where the address cannot change still works.
    }
  }
  function rowNamed(text) {
    var m = /^n(\d+)$/.exec(text || "");
    var r = m ? rowOfNode.get(Number(m[1])) : undefined;
    return r === undefined ? -1 : r;
  }
  // What the address asks for: a level by name or number, a filter, a row. A row alone keeps
  // the level and the filter chosen, as when a finding's link is followed.
  function apply() {
    var hash = location.hash.replace(/^#/, ""), asked = {};
    hash.split("&").forEach(function (pair) {
      var at = pair.indexOf("=");
      if (at < 0) {
        if (/^n\d+$/.test(pair)) asked.row = pair;
        return;
      }
      var value;
      try {
        value = decodeURIComponent(pair.slice(at + 1));
      } catch (e) {
        return;
      }
      asked[pair.slice(0, at)] = value;
    });
    var onlyRow = asked.row !== undefined && asked.level === undefined &&
        asked.filter === undefined;
    if (!onlyRow) {
      var lv = asked.level === undefined ? "" : asked.level.trim().toLowerCase();
      if (names.indexOf(lv) >= 0) lv = String(names.indexOf(lv));
      level.value = /^[0-3]$/.test(lv) ? lv : "";
      filter.value = asked.filter === undefined ? "" : asked.filter;
    }
    target = rowNamed(asked.row);
    // The rows above the marked one open.
    for (var t = target >= 0 ? parent[target] : -1; t >= 0; t = parent[t]) collapsed[t] = 0;
    update();
    remember();
    draw();
    if (target >= 0) scrollToRow(target);
  }

  body.addEventListener("click", function (event) {
    var button = event.target.closest ? event.target.closest("button.toggle") : null;
    if (!button) return;
    var r = rowNamed(button.parentNode.parentNode.id);
    if (r < 0) return;
    collapsed[r] = collapsed[r] ? 0 : 1;
    update();
    draw();
  });
  function all(value) {
    for (var r = 0; r < count; ++r) collapsed[r] = hasChildren[r] ? value : 0;
    update();
    draw();
  }
  document.getElementById("expand").addEventListener("click", function () { all(0); });
  document.getElementById("collapse").addEventListener("click", function () { all(1); });
  // A choice of the user's own ends the mark of a row.
  function chosen(event) {
    target = -1;
    update();
    draw();
    remember();
    if (event.type === "input") {
      performance.measure("cncfs-filter", {start: event.timeStamp, end: performance.now()});
    }
  }
  filter.addEventListener("input", chosen);
  level.addEventListener("change", chosen);
  var pending = false;
  function later() {
    if (pending) return;
    pending = true;
    requestAnimationFrame(function () {
      pending = false;
      draw();
    });
  }
  window.addEventListener("scroll", later, {passive: true});
  window.addEventListener("resize", function () {
    heads();
    later();
  });

  // The list of findings, each linked to its row.
  var findings = document.getElementById("findings");
  if (findings) {
    var items = [];
    for (q = 0; q < F.length; q += 4) {
      var severity = SEVERITY[F[q + 1]], where = escape(F[q + 2]);
      if (F[q] >= 0) {
        where = "<a href=\"#n" + F[q] + "\" data-row=\"n" + F[q] + "\">" + where + "</a>";
      }
      items.push("<tr class=\"" + severity + "\"><td class=\"mono\">" + where +
          "</td><td class=\"sev\">" + severity + "</td><td>" + escape(F[q + 3]) + "</td></tr>");
    }
    findings.tBodies[0].innerHTML = items.join("\n");
  }
  // A finding's link goes to its row with the level and the filter chosen, also when it is
  // copied.
  document.addEventListener("mouseover", function (event) { link(event.target); });
  document.addEventListener("focusin", function (event) { link(event.target); });
  document.addEventListener("click", function (event) {
    var a = link(event.target);
    // The address is that already: no change of it brings the row back into sight.
    if (a && a.getAttribute("href") === location.hash) {
      event.preventDefault();
      apply();
    }
  }, true);
  function link(element) {
    var a = element && element.closest ? element.closest("a[data-row]") : null;
    if (!a) return null;
    var saved = target;
    target = rowNamed(a.getAttribute("data-row"));
    a.setAttribute("href", "#" + state());
    target = saved;
    return a;
  }
  window.addEventListener("hashchange", apply);

  // A print draws every row that shows when they are not too many; otherwise it says so and
  // prints the rows drawn.
  window.addEventListener("beforeprint", function () {
    if (listed <= PRINT_ALL) {
      drawRange(0, listed);
      printNote.hidden = true;
    } else {
      printNote.textContent = listed + " rows show: too many to print in full, so this print " +
          "holds only the rows drawn on screen. Filter, choose a level or collapse rows to " +
          "print at most " + PRINT_ALL + ".";
      printNote.hidden = false;
    }
  });
  window.addEventListener("afterprint", function () {
    printNote.hidden = true;
    drawn = "";
    draw();
  });

  window.cncfsReport = {
    // Every row as the page decoded it.
    rows: function () {
      var out = [];
      for (var r = 0; r < count; ++r) {
        out.push({node: node[r], depth: depth[r], tag: T[shapeOf[r][1]], uuid: uuid[r],
                  at: at[r], levels: levelsOf(r), section: (shapeOf[r][2] & SECTION) !== 0,
                  reason: reason[r], record: id[r] === null ? null : {
                    id: id[r], name: name[r], textId: textId[r], path: path[r],
                    logicalPath: logical[r], accessLevel: shapeOf[r][7]}});
      }
      return out;
    },
    // The nodes of the rows that show, in order.
    shown: function () {
      return Array.prototype.map.call(list, function (r) { return node[r]; });
    }
  };

  // The rows as the page opens, to learn their heights before the address scrolls to a row.
  update();
  draw();
  measure();
  apply();
  performance.mark("cncfs-rows-drawn");
  // The filter's text is made while the page waits for the user, so that the first key typed
  // does not wait for it.
  (window.requestIdleCallback || function (f) { setTimeout(f, 50); })(searchText);
})();
)";

}  // namespace cncfs::tool
