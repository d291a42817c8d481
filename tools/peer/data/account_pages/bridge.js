// The account pages' side of the native command bridge and their calls to
// the account service.
//   pexo_bridge.call(command, params, onSuccess, onError): queues
//     "command/JSON/id" and asks the native side to fetch the queue
//     (a navigation to pexo://ready); the native side answers through
//     callbackSuccess / callbackError(id, result).
//   Wendrel.api(path, fields): a form POST to the page's own host, answered
//     with the service's JSON ({"errno", "errmsg", ...}).
(function () {
  var queue = [], callbacks = {}, nextId = 1, flushing = false;
  function flush() {
    flushing = false;
    if (queue.length) window.location.href = 'pexo://ready';
  }
  function answer(id, result, which) {
    var c = callbacks[id];
    delete callbacks[id];
    if (c && c[which]) c[which](result || {});
  }
  window.pexo_bridge = {
    call: function (command, params, onSuccess, onError) {
      var id = nextId++;
      callbacks[id] = { success: onSuccess, error: onError };
      queue.push(command + '/' + JSON.stringify(params || {}) + '/' + id);
      if (!flushing) {
        flushing = true;
        setTimeout(flush, 0);
      }
      return id;
    },
    fetchNativeCommands: function () {
      var q = queue;
      queue = [];
      return JSON.stringify(q);
    },
    callbackSuccess: function (id, result) { answer(id, result, 'success'); },
    callbackError: function (id, result) { answer(id, result, 'error'); }
  };
  window.Wendrel = window.Wendrel || {};
  window.Wendrel.client = {
    navWhiteList: [],
    getNavWhiteList: function () { return JSON.stringify(this.navWhiteList); }
  };
  window.Wendrel.api = function (path, fields) {
    var body = [];
    for (var k in fields) body.push(encodeURIComponent(k) + '=' + encodeURIComponent(fields[k]));
    return fetch(path, {
      method: 'POST',
      credentials: 'same-origin',
      headers: { 'Content-Type': 'application/x-www-form-urlencoded' },
      body: body.join('&')
    }).then(function (r) { return r.json(); }).catch(function () {
      return { errno: -1, errmsg: '网络错误，请稍后再试' };
    });
  };
  window.Wendrel.query = function (name) {
    var m = new RegExp('[?&]' + name + '=([^&#]*)').exec(window.location.search);
    return m ? decodeURIComponent(m[1].replace(/\+/g, ' ')) : '';
  };
})();
