#include "velun/gtk/application.hpp"

namespace velun::gtk {

// JSON crosses the message channel as strings (fast for large objects); bytes go through
// the velun:// scheme: POST .../__velun__/invoke/<cmd> sends a byte body, and a command that
// answers bytes hands back a one-shot token the page fetches from .../__velun__/bytes/<token>.
const char* const kBridgeScript = R"JS(
(() => {
  if (window.__VELUN__) return;
  const channel = window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.velun;
  const base = 'velun://localhost/__velun__/';
  const isBytes = (v) => v instanceof ArrayBuffer || ArrayBuffer.isView(v);

  async function failure(res) {
    const text = await res.text();
    return text;
  }
  async function fetchBytes(token) {
    const res = await fetch(base + 'bytes/' + encodeURIComponent(token));
    if (!res.ok) throw await failure(res);
    return res.arrayBuffer();
  }
  async function invoke(cmd, args = {}) {
    if (typeof cmd !== 'string') throw new TypeError('command name must be a string');
    if (isBytes(args)) {
      const res = await fetch(base + 'invoke/' + encodeURIComponent(cmd), {
        method: 'POST', body: args, headers: { 'Content-Type': 'application/octet-stream' },
      });
      if (!res.ok) throw await failure(res);
      const type = res.headers.get('Content-Type') || '';
      return type.startsWith('application/json') ? res.json() : res.arrayBuffer();
    }
    if (!channel) throw 'the command channel is not available on this page';
    const raw = await channel.postMessage(JSON.stringify({ cmd, args: args ?? {} }));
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
})();
)JS";

}  // namespace velun::gtk
