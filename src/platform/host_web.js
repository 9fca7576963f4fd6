// The JavaScript host of the WebAssembly programs, placed before the runtime (--pre-js).
// In a Web Worker the engine's input is the worker's messages, one or more lines each, and
// every line it prints goes back as one message. Under Node it reads standard input and
// prints to standard output like the native program. Lines go to the engine through
// webInputLine (input_web.cpp); the threads of the program load this file too and do nothing.
(function () {
  if (Module['ENVIRONMENT_IS_PTHREAD']) return;
  var isNode = typeof process == 'object' && typeof process.versions == 'object' &&
      typeof process.versions.node == 'string';
  var isWorker = !isNode && typeof importScripts == 'function';

  var held = [];       // lines that came before the runtime was ready
  var ended = false;
  var ready = false;
  function give(line) {
    Module['ccall']('webInputLine', null, ['string'], [line]);
  }
  function lines(text) {
    var parts = String(text).split('\n');
    // Text that ends with an end of line has no line after it.
    if (parts.length > 1 && parts[parts.length - 1] === '') parts.pop();
    for (var i = 0; i < parts.length; i++) {
      if (ready) give(parts[i]);
      else held.push(parts[i]);
    }
  }
  function end() {
    ended = true;
    if (ready) Module['ccall']('webInputEnd', null, [], []);
  }
  var before = Module['onRuntimeInitialized'];
  Module['onRuntimeInitialized'] = function () {
    ready = true;
    for (var i = 0; i < held.length; i++) give(held[i]);
    held = [];
    if (ended) end();
    if (before) before();
  };

  if (isNode) {
    // Node's fetch cannot load a file path: the binary is read beside this script.
    Module['wasmBinary'] = require('fs').readFileSync(__filename.replace(/\.js$/, '.wasm'));
    var partial = '';
    process.stdin.setEncoding('utf8');
    process.stdin.on('data', function (chunk) {
      var text = partial + chunk;
      var last = text.lastIndexOf('\n');
      partial = text.slice(last + 1);
      if (last >= 0) lines(text.slice(0, last + 1));
    });
    process.stdin.on('end', function () {
      if (partial !== '') lines(partial);
      partial = '';
      end();
    });
  } else if (isWorker) {
    Module['print'] = function (line) { postMessage(line); };
    self.onmessage = function (event) { lines(event.data); };
    // After quit the worker ends too, with its threads.
    Module['onExit'] = function () { self.close(); };
  }
})();
