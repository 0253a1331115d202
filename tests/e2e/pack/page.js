// The test pack's page: shows what the bridge answers and records what the
// program hands to the page, for the end-to-end tests to read.
(function () {
  'use strict';
  window.openedFiles = [];
  window._APPCALLBACK_OPENFILES = function (text) {
    window.openedFiles.push(text);
    window.openedAfterReady = window.clientReadyAnswer === true;
    var list = document.getElementById('files');
    if (window.openedFiles.length === 1) list.textContent = '';
    var item = document.createElement('li');
    item.textContent = text.split('\n').join(', ');
    list.appendChild(item);
    return 1;
  };
  function show(id, value) { document.getElementById(id).textContent = String(value); }
  if (typeof zan !== 'object') return;
  show('bridge', Object.keys(zan).length + ' functions');
  show('version', zan.version());
  window.clientReadyAnswer = zan.clientReady();
  show('ready', window.clientReadyAnswer);
})();
