#include "velun/gtk/application.hpp"

namespace velun::gtk {

// JSON crosses the message channel as strings (fast for large objects); bytes travel as HTTP
// bodies. A command that answers bytes hands back a one-shot URL the page fetches once: on the
// loopback byte server (127.0.0.1) for large replies, velun://localhost/__velun__/bytes/<token>
// for small ones. Byte bodies go the same way: a large one is posted to a one-shot loopback URL
// the message channel hands out ({cmd, upload: true}); a small one, or any when the loopback
// server is unavailable, to velun://localhost/__velun__/invoke/<key>/<cmd>. The velun:// scheme
// moves about 10-20 MB/s in WebKitGTK; loopback HTTP runs at the page's network speed.
//
// The script is a function of the window's channel key; the caller appends the call. The key
// stays inside this closure: frames of other origins never see it, so they get no commands.
const char* const kBridgeScript = R"JS(
((key) => {
  if (window.__VELUN__) return;
  const channel = window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.velun;
  const base = 'velun://localhost/__velun__/';
  const LOOPBACK_MINIMUM = 64 * 1024;
  const isBytes = (v) => v instanceof ArrayBuffer || ArrayBuffer.isView(v);
  const request = { cache: 'no-store', credentials: 'omit', referrerPolicy: 'no-referrer' };

  async function fetchBytes(url) {
    const res = await fetch(url, request);
    if (!res.ok) throw await res.text();
    return res.arrayBuffer();
  }
  async function send(cmd, body) {
    let url = base + 'invoke/' + key + '/' + encodeURIComponent(cmd);
    // No Content-Type on the loopback post: a plain POST needs no CORS preflight.
    let headers = { 'Content-Type': 'application/octet-stream' };
    if (channel && body.byteLength >= LOOPBACK_MINIMUM) {
      const ticket = JSON.parse(await channel.postMessage(JSON.stringify({ cmd, upload: true, key })));
      if (ticket.upload) {
        url = ticket.upload;
        headers = {};
      }
    }
    const res = await fetch(url, { ...request, method: 'POST', body, headers });
    if (!res.ok) throw await res.text();
    const type = res.headers.get('Content-Type') || '';
    return type.startsWith('application/json') ? res.json() : res.arrayBuffer();
  }
  async function invoke(cmd, args = {}) {
    if (typeof cmd !== 'string') throw new TypeError('command name must be a string');
    if (isBytes(args)) return send(cmd, args);
    if (!channel) throw 'the command channel is not available on this page';
    const raw = await channel.postMessage(JSON.stringify({ cmd, args: args ?? {}, key }));
    const reply = JSON.parse(raw);
    if ('err' in reply) throw reply.err;
    if ('bytes' in reply) return fetchBytes(reply.bytes);
    return reply.ok;
  }

  const listeners = new Map();
  let nextId = 1;
  async function listen(event, handler, options) {
    const id = nextId++;
    listeners.set(id, { event, handler });
    try {
      await invoke('plugin:event|listen', { event, target: (options && options.target) || { kind: 'Any' }, handler: id });
    } catch (e) {
      listeners.delete(id);
      throw e;
    }
    return () => unlisten(event, id);
  }
  async function unlisten(event, id) {
    if (!listeners.delete(id)) return;
    try { await invoke('plugin:event|unlisten', { event, eventId: id }); } catch (_) { /* page is going away */ }
  }
  function deliver(message) {
    for (const [id, l] of listeners) {
      if (l.event !== message.event) continue;
      try { l.handler({ event: message.event, id, payload: message.payload }); } catch (e) { console.error(e); }
    }
  }

  Object.defineProperty(window, '__VELUN__', {
    value: Object.freeze({
      core: Object.freeze({ invoke }),
      event: Object.freeze({
        listen, unlisten,
        emit: (event, payload) => invoke('plugin:event|emit', { event, payload }),
        emitTo: (target, event, payload) => invoke('plugin:event|emit_to', { target, event, payload }),
      }),
      __deliver: deliver,
    }),
    configurable: false, writable: false,
  });
})
)JS";

}  // namespace velun::gtk
