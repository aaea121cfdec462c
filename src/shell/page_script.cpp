/*
 * Builds the JavaScript that gives a page its `invoke`, `listen` and `open`, as text run inside
 * one strict-mode function. Each script joins a transport part to the shared part: the transport
 * supplies `send` and `opened`, which the shared part calls, and the shared part supplies `emit`,
 * which runs the page's handlers. Handlers stay in the page; the program is told only that an
 * event is listened to or no longer is. Events come back to the desktop page as scripts from
 * emit_script, and to the serve page over its event stream.
 */
#include "shell/page_script.h"

#include <nlohmann/json.hpp>

namespace tv::shell {

namespace {

// What both transports share: the listener table, the event entry and the
// interface object. `send(message)` is the transport; it resolves with the
// result or rejects with the refusal.
constexpr std::string_view kCommon = R"JS(
  var listeners = Object.create(null);
  function emit(event, payload) {
    var list = listeners[event];
    if (!list) return;
    list.slice().forEach(function (entry) {
      try { entry.handler(payload); } catch (e) { setTimeout(function () { throw e; }); }
    });
  }
  function headersOf(opts) {
    var out = {};
    var h = opts && opts.headers;
    if (h) Object.keys(h).forEach(function (k) { out[String(k)] = String(h[k]); });
    return out;
  }
  function bytesOf(payload) {
    if (payload instanceof Uint8Array) return payload;
    if (payload instanceof ArrayBuffer) return new Uint8Array(payload);
    if (ArrayBuffer.isView(payload)) return new Uint8Array(payload.buffer, payload.byteOffset, payload.byteLength);
    return null;
  }
  var shell = Object.freeze({
    invoke: function (cmd, payload, opts) {
      return new Promise(function (resolve, reject) {
        var bytes = bytesOf(payload);
        var json = bytes ? null : JSON.stringify(payload === undefined ? {} : payload);
        send({ kind: 'invoke', cmd: String(cmd), json: json, bytes: bytes, headers: headersOf(opts) }).then(resolve, reject);
      });
    },
    listen: function (event, handler) {
      event = String(event);
      return send({ kind: 'listen', event: event }).then(function () {
        var entry = { handler: handler };
        (listeners[event] || (listeners[event] = [])).push(entry);
        var active = true;
        return function () {
          if (!active) return;
          active = false;
          var list = listeners[event] || [];
          var at = list.indexOf(entry);
          if (at >= 0) list.splice(at, 1);
          send({ kind: 'unlisten', event: event }).catch(function () {});
        };
      });
    },
    open: function (url) {
      return send({ kind: 'open', url: String(url) }).then(function () { opened(String(url)); });
    }
  });
  Object.defineProperty(window, '__TAVRELON_IN_SHELL__', { value: true });
  Object.defineProperty(window, '__TAVRELON_SHELL__', { value: shell });
)JS";

// Each call is one message, answered by a JSON text: `ok` true resolves with `value`, otherwise
// `error` is thrown and so rejects the caller's promise. Bytes become base64 because the message
// carries them as text. They pass through `apply` in pieces of 0x8000, as an engine limits how
// many arguments one call takes: 70000 bytes go as 32768, 32768 and 4464, joined before `btoa`, so
// no padding falls in the middle. `emit` is declared in the shared part, and hoisting lets it be
// named here already.
constexpr std::string_view kDesktop = R"JS(
  var handler = window.webkit.messageHandlers.tavrelon;
  var post = handler.postMessage.bind(handler);
  function base64(bytes) {
    var s = '';
    for (var i = 0; i < bytes.length; i += 0x8000) s += String.fromCharCode.apply(null, bytes.subarray(i, i + 0x8000));
    return btoa(s);
  }
  function send(m) {
    var message = { secret: SECRET, kind: m.kind, cmd: m.cmd, json: m.json, headers: m.headers, event: m.event, url: m.url };
    if (m.bytes) message.bytes = base64(m.bytes);
    return post(message).then(function (text) {
      var r = JSON.parse(text);
      if (r.ok) return r.value;
      throw r.error;
    });
  }
  function opened() {}
  Object.defineProperty(window, '__TAVRELON_EMIT__', { value: emit });
)JS";

// The token comes from the address on the first load, then from session storage, so a reload works
// after the address has been cleaned. `listen` waits for the first run event of the stream; a 401
// or 403 rejects it and ends the retries, while a stream that ends or fails otherwise is opened
// again after a second. A chunk may stop anywhere, so `buffer` keeps the tail until a blank line
// completes the block: "event: a\ndata: 1\n" waits, and a following "\nevent" dispatches `a` with
// 1 and leaves "event".
constexpr std::string_view kServe = R"JS(
  var me = document.currentScript;
  var page = (me && me.getAttribute('data-page')) || '';
  var KEY = 'tv.shell.token';
  var query = new URLSearchParams(location.search);
  var token = query.get('token');
  if (token !== null) {
    try { sessionStorage.setItem(KEY, token); } catch (e) {}
    query.delete('token');
    var rest = query.toString();
    history.replaceState(history.state, '', location.pathname + (rest ? '?' + rest : '') + location.hash);
  } else {
    try { token = sessionStorage.getItem(KEY) || ''; } catch (e) { token = ''; }
  }
  function headers(extra) {
    var h = new Headers();
    Object.keys(extra || {}).forEach(function (k) { h.set(k, extra[k]); });
    h.set('Authorization', 'Bearer ' + token);
    h.set('X-Tavrelon-Page', page);
    return h;
  }
  function answer(res) {
    return res.text().then(function (text) {
      var v;
      try { v = JSON.parse(text); } catch (e) { v = text; }
      if (res.ok) return v;
      throw v;
    });
  }
  function post(path, body, extra) {
    return fetch(path, { method: 'POST', headers: headers(extra), body: body, cache: 'no-store', credentials: 'omit' })
      .then(answer, function (e) { throw 'the program is not reachable: ' + String(e); });
  }
  // The core sends an event only to the streams open at that moment: a
  // listener counts from when the stream is, so a page that listens and then
  // reads misses no change between the two.
  var streamOpened, streamRefused;
  var streamOpen = new Promise(function (resolve, reject) { streamOpened = resolve; streamRefused = reject; });
  streamOpen.catch(function () {});
  function send(m) {
    if (m.kind === 'listen') {
      return streamOpen.then(function () {
        return post('/listen', JSON.stringify({ event: m.event }), { 'Content-Type': 'application/json' });
      });
    }
    if (m.kind === 'invoke') {
      // The command's own headers travel as one value the server reads back
      // exactly as given.
      return post('/ipc/' + encodeURIComponent(m.cmd), m.bytes || m.json, {
        'Content-Type': m.bytes ? 'application/octet-stream' : 'application/json',
        'X-Tavrelon-Headers': encodeURIComponent(JSON.stringify(m.headers))
      });
    }
    if (m.kind === 'open') return post('/open', JSON.stringify({ url: m.url }), { 'Content-Type': 'application/json' });
    return post('/' + m.kind, JSON.stringify({ event: m.event }), { 'Content-Type': 'application/json' });
  }
  function opened(url) { window.open(url, '_blank', 'noopener,noreferrer'); }

  // The shell's own events: a restarted program reloads the page, as a
  // desktop window would be; the display tab is opened, focused or closed.
  var run = null;
  function internal(name, data) {
    if (name === '__tavrelon:run') {
      if (run !== null && run !== data) location.reload();
      run = data;
      streamOpened();
    } else if (name === '__tavrelon:open-display') {
      window.open('/index.html?display=1&token=' + encodeURIComponent(token), 'tavrelon-display');
    } else if (name === '__tavrelon:focus') {
      window.focus();
    } else if (name === '__tavrelon:close') {
      window.close();
    }
  }
  function dispatch(block) {
    var name = 'message', data = '';
    block.split('\n').forEach(function (line) {
      if (line.indexOf('event:') === 0) name = line.slice(6).trim();
      else if (line.indexOf('data:') === 0) data += line.slice(5).trim();
    });
    if (name.indexOf('__tavrelon:') === 0) return internal(name, data ? JSON.parse(data) : null);
    emit(name, data ? JSON.parse(data) : null);
  }
  function connect() {
    var refused = false;
    fetch('/events', { headers: headers(), cache: 'no-store', credentials: 'omit' }).then(function (res) {
      if (res.status === 401 || res.status === 403) {
        refused = true;
        streamRefused('the program refused the event stream');
        return;
      }
      if (!res.ok || !res.body) throw new Error('no event stream');
      var reader = res.body.getReader(), decoder = new TextDecoder(), buffer = '';
      function pump() {
        return reader.read().then(function (r) {
          if (r.done) return;
          buffer += decoder.decode(r.value, { stream: true });
          for (var at = buffer.indexOf('\n\n'); at >= 0; at = buffer.indexOf('\n\n')) {
            var block = buffer.slice(0, at);
            buffer = buffer.slice(at + 2);
            try { dispatch(block); } catch (e) { setTimeout(function () { throw e; }); }
          }
          return pump();
        });
      }
      return pump();
    }).catch(function () {}).then(function () { if (!refused) setTimeout(connect, 1000); });
  }
  connect();
)JS";

}  // namespace

std::string desktop_page_script(std::string_view secret) {
  // `dump` yields a quoted literal with quotes and backslashes escaped, which JavaScript reads as
  // the same string. It throws when the text is not valid UTF-8. SECRET is local to the function,
  // so page scripts cannot reach it by name.
  std::string s = "(function () {\n  'use strict';\n  var SECRET = " + nlohmann::json(std::string(secret)).dump() + ";\n";
  // The transport runs first: in a view without the message handler it throws here, before the
  // shared part can mark the page as being in the shell.
  s += kDesktop;
  s += kCommon;
  s += "})();\n";
  return s;
}

// The text holds nothing of a single page or run: the token and the page id are read in the
// browser, from the address or session storage and from the script tag. One copy therefore serves
// every request.
std::string_view serve_page_script() {
  // Static, so the returned view stays valid after the call; a local string would leave it
  // dangling.
  static const std::string s = "(function () {\n  'use strict';\n" + std::string(kServe) + std::string(kCommon) + "})();\n";
  return s;
}

// The event name is quoted here, but the payload goes in as it is and must already be complete
// JSON: `a` with {"n":1} ends in ("a", {"n":1}). The `&&` test makes the script do nothing in a
// page where the desktop script has not run.
std::string emit_script(std::string_view event, std::string_view payload_json) {
  return "window.__TAVRELON_EMIT__ && window.__TAVRELON_EMIT__(" + nlohmann::json(std::string(event)).dump() + ", " +
         std::string(payload_json) + ");";
}

}  // namespace tv::shell
