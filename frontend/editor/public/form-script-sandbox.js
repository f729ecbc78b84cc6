// Runs one script a PDF attached to a form button. This page lives in a sandboxed frame without the
// application's origin, and the script itself runs in a worker that is ended after its time limit.
// The script sees only `app`, `doc` and `event`; their calls travel to the application as messages.
(function () {
  'use strict';
  var PRELUDE = [
    'var __send = self.postMessage.bind(self);',
    'var __call = function (name, args) { __send({ type: "call", name: name, args: args }); };',
    'var app = {',
    '  print: function () { __call("app.print", []); },',
    '  alert: function (m) { __call("app.alert", [typeof m === "object" && m !== null ? String(m.cMsg) : String(m)]); },',
    '  beep: function () {},',
    '  response: function () { return null; },',
    '  execMenuItem: function (item) { __call("app.execMenuItem", [String(item)]); }',
    '};',
    'var doc = {',
    '  print: function () { __call("doc.print", []); },',
    '  save: function () { __call("doc.save", []); },',
    '  saveAs: function () { __call("doc.saveAs", []); },',
    '  submitForm: function (a) { __call("doc.submitForm", [typeof a === "string" ? a : a && a.cURL ? String(a.cURL) : null]); },',
    '  resetForm: function () { __call("doc.resetForm", []); },',
    '  getField: function () { return null; },',
    '  getAnnot: function () { return null; },',
    '  getURL: function (u) { __call("doc.getURL", [String(u)]); },',
    '  numPages: 1,',
    '  dirty: false',
    '};',
    'var event = { value: "", changeEx: "", change: "", rc: true, willCommit: false, target: null };',
    'self.onmessage = null;',
  ].join('\n');

  var busy = false;
  window.addEventListener('message', function (e) {
    if (e.source !== window.parent || busy) return;
    var request = e.data;
    if (!request || request.type !== 'run' || typeof request.script !== 'string') return;
    busy = true;
    var reply = function (message) {
      window.parent.postMessage(message, '*');
    };
    var source = PRELUDE + '\n;(function () {\n' + request.script + '\n}).call(doc);\n__send({ type: "done" });\n';
    var url = URL.createObjectURL(new Blob([source], { type: 'text/javascript' }));
    var worker;
    try {
      worker = new Worker(url);
    } catch (err) {
      reply({ type: 'done', status: 'error', message: String(err) });
      return;
    }
    var finished = false;
    var finish = function (status, message) {
      if (finished) return;
      finished = true;
      clearTimeout(timer);
      worker.terminate();
      URL.revokeObjectURL(url);
      reply({ type: 'done', status: status, message: message });
    };
    var timer = setTimeout(function () {
      finish('timeout');
    }, Math.max(1, Number(request.timeoutMs) || 1000));
    worker.onmessage = function (m) {
      var data = m.data;
      if (!data || typeof data !== 'object') return;
      if (data.type === 'call' && typeof data.name === 'string' && Array.isArray(data.args)) {
        reply({ type: 'call', name: data.name, args: data.args.map(function (a) { return a === null ? null : String(a); }) });
      } else if (data.type === 'done') finish('ok');
    };
    worker.onerror = function (err) {
      err.preventDefault();
      finish('error', String(err.message || 'error'));
    };
  });
  window.parent.postMessage({ type: 'ready' }, '*');
})();
