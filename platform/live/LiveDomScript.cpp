/*
 * Holds the script texts for the page side of the live model. The helper installs itself once per
 * document under one global key and numbers objects in a Map, with a WeakMap back from object to
 * number, so the same object always gets the same number until it is released. Element numbers
 * carry their kind as registry number times 4 plus 1 (element), 2 (table) or 3 (row); for example,
 * table number 5 travels as 22. A question names its operation in "o" and is dispatched through
 * the ops table, and any question can carry releases whose rk equals the helper's token. The call
 * head and tail wrap each question.
 */
#include "LiveDomScript.h"

// The helper that answers the program's questions inside the page. It runs in
// a world of its own, so the page's scripts neither see it nor change what it
// sees (their prototypes, globals and expandos live in the main world).
//
// Objects handed to the program are kept in a registry under a number; the
// program names them by that number and tells the helper which numbers it no
// longer holds. Every answer is a JSON text:
//   {"k": token, "v": value}   the answer
//   {"x": "dc"}                 the object (or the whole document) is gone
//   {"x": "ex", "m": text}      the page threw; m is its description
//   {"x": "m"}                  no helper in this document yet
// The token names the document the helper was installed for; a question
// about another document's objects is answered "dc".
const char* const kLiveDomHelper = R"JS((function () {
  'use strict';
  const KEY = '__velmoraDom';
  const old = globalThis[KEY];
  if (old && old.doc === document) return 'ok';

  const reg = new Map();
  const idOf = new WeakMap();
  const propNames = new WeakMap();
  let next = 1;
  const tok = Date.now().toString(36) + '.' + Math.random().toString(36).slice(2);
  const GONE = {};

  function ref(o) {
    let id = idOf.get(o);
    if (id === undefined) {
      id = next++;
      idOf.set(o, id);
      reg.set(id, o);
    }
    return id;
  }
  function release(id) {
    const o = reg.get(id);
    if (o !== undefined) {
      reg.delete(id);
      idOf.delete(o);
    }
  }
  // A node whose document is no longer shown (its frame navigated or was
  // removed) counts as gone, so nothing of a newer document is ever touched.
  function obj(id) {
    const o = reg.get(id);
    if (o === undefined) throw GONE;
    const d = o.nodeType === 9 ? o : o.ownerDocument;
    if (!d || !d.defaultView) throw GONE;
    return o;
  }
  function kind(e) {
    const n = e.localName;
    return n === 'table' ? 2 : n === 'tr' ? 3 : 1;
  }
  function eref(e) { return ref(e) * 4 + kind(e); }
  function isHtml(d) { return Object.prototype.toString.call(d) === '[object HTMLDocument]'; }

  // A frame shows its first, empty document as "complete" while its own
  // address is on the way. While a load is under way (the program knows,
  // and says so in the question) that document reads as loading. Once none
  // is, the frame's own document is not coming (its address was answered
  // without one, or never): the frame cannot be reached.
  function awaitsFirst(d, frameEl) {
    if (!frameEl || d.URL !== 'about:blank') return false;
    const src = frameEl.localName === 'object' ? frameEl.data : frameEl.src;
    return typeof src === 'string' && src !== '' && src !== 'about:blank' && !/^javascript:/i.test(src);
  }
  function readyState(d, frameEl) { return awaitsFirst(d, frameEl) ? 'loading' : d.readyState; }

  function value(v) {
    switch (typeof v) {
    case 'string':
    case 'boolean':
      return v;
    case 'number':
      return isFinite(v) ? v : { n: String(v) };
    default:
      return null;
    }
  }
  // The property of this kind of element whose name is `lname` in any
  // letter case, or undefined.
  function propName(e, lname) {
    const proto = Object.getPrototypeOf(e);
    let m = propNames.get(proto);
    if (!m) {
      m = new Map();
      for (const k in e) {
        const l = k.toLowerCase();
        if (!m.has(l)) m.set(l, k);
      }
      propNames.set(proto, m);
    }
    return m.get(lname);
  }
  // The name is looked up regardless of letter case, properties first
  // ("innertext" is the visible text, "value" what a field holds); a
  // property that is no plain value gives way to the attribute's text.
  function getAttr(e, name) {
    const l = String(name).toLowerCase();
    const p = propName(e, l);
    if (p !== undefined) {
      const v = e[p];
      const t = typeof v;
      if (t === 'string' || t === 'number' || t === 'boolean') return value(v);
    }
    return typeof e.getAttribute === 'function' ? e.getAttribute(l) : null;
  }
  // "value" on a form field sets what it holds, as typing would, with the
  // events that typing fires; other names set the attribute.
  function setAttr(e, name, v) {
    const text = v === null || v === undefined ? '' : String(v);
    if (String(name).toLowerCase() === 'value' && /^(input|textarea|select)$/.test(e.localName)) {
      e.value = text;
      e.dispatchEvent(new Event('input', { bubbles: true }));
      e.dispatchEvent(new Event('change', { bubbles: true }));
      return;
    }
    e.setAttribute(String(name), text);
  }
  function list(items) { return Array.from(items || [], eref); }

  // The document tree below the top document: every document reachable
  // through frames, each with its ready state, its frames and the answers
  // the program's current questions need (elements by id, elements by tag,
  // attributes of those elements). q.u: a load is under way.
  function snap(q) {
    const c = q.c;
    const docs = [];
    function visit(d, frameEl) {
      const html = isHtml(d);
      const info = { n: ref(d), r: readyState(d, frameEl), h: html ? 1 : 0, f: [] };
      docs.push(info);
      if (!html) return;
      info.i = c.i.map(function (id) {
        const e = d.getElementById(id);
        return e ? eref(e) : 0;
      });
      const lists = c.t.map(function (t) { return Array.from(d.getElementsByTagName(t)); });
      info.t = lists.map(function (l) { return l.map(eref); });
      info.a = c.a.map(function (pair) {
        return lists[pair[0]].map(function (e) { return getAttr(e, pair[1]); });
      });
      const w = d.defaultView;
      const count = w ? w.length : 0;
      const below = [];
      for (let j = 0; j < count; ++j) {
        const fw = w[j];
        let fd = null;
        let fe = null;
        try {
          fd = fw.document;
          fe = fw.frameElement;
        } catch (x) {
          fd = null;
        }
        if (fd && !q.u && awaitsFirst(fd, fe)) fd = null;
        info.f.push([ref(fw), fd ? ref(fd) : 0]);
        if (fd) below.push([fd, fe]);
      }
      for (const b of below) visit(b[0], b[1]);
    }
    visit(document, null);
    return docs;
  }

  const ops = {
    snap: snap,
    get: function (q) { return getAttr(obj(q.e), q.n); },
    gets: function (q) {
      return q.l.map(function (id) {
        try { return getAttr(obj(id), q.n); } catch (x) { if (x === GONE) return { g: 1 }; throw x; }
      });
    },
    set: function (q) { setAttr(obj(q.e), q.n, q.v); return null; },
    click: function (q) {
      const e = obj(q.e);
      if (typeof e.click === 'function') e.click();
      else e.dispatchEvent(new MouseEvent('click', { bubbles: true, cancelable: true }));
      return null;
    },
    all: function (q) { const d = obj(q.d); return list(d.all || d.getElementsByTagName('*')); },
    rows: function (q) { return list(obj(q.e).rows); },
    cells: function (q) { return list(obj(q.e).cells); },
    tagsIn: function (q) {
      const t = String(q.t).toLowerCase();
      return q.l.map(obj).filter(function (e) { return String(e.tagName).toLowerCase() === t; }).map(eref);
    },
    count: function () { return reg.size; },
  };

  function run(a) {
    const q = JSON.parse(a);
    if (q.rk === tok && q.r) q.r.forEach(release);
    if (q.k !== null && q.k !== undefined && q.k !== tok) return '{"x":"dc"}';
    try {
      return JSON.stringify({ k: tok, v: ops[q.o](q) });
    } catch (x) {
      if (x === GONE) return '{"x":"dc"}';
      let m;
      try {
        m = x !== null && typeof x === 'object' && 'message' in x ? String(x.message) : String(x);
      } catch (y) {
        m = '';
      }
      return JSON.stringify({ x: 'ex', m: m });
    }
  }

  globalThis[KEY] = { doc: document, run: run };
  return 'ok';
})())JS";

// An immediately invoked function: the JSON string literal appended after the head is its single
// argument, and the tail closes the call. It runs the helper only when a helper exists under the
// global key and was installed for the current document object. A missing helper, or one left from
// another document, gives {"x":"m"}, which RoundTrip answers by sending kLiveDomHelper and asking
// again. The check mirrors the one at the top of kLiveDomHelper, so the helper of an earlier
// document never answers for a new one.
const char* const kLiveDomCallHead =
    "(function(a){var h=globalThis.__velmoraDom;"
    "return h&&h.doc===document?h.run(a):'{\"x\":\"m\"}';})(";
// Closes the parenthesis left open at the end of the head, so head, literal and tail together form
// one call expression with one string argument. The question reaches the helper only as that
// string, which it parses with JSON.parse.
const char* const kLiveDomCallTail = ")";

const char* const kFrameArrivalScript = R"JS((function (mark) {
  'use strict';
  if (window !== window.top) console.debug(mark);
}))JS";
