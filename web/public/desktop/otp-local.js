// The local phone-code page's script (see core/cloud/phone-page.ts).
(function () {
  var KEY = 'tv.cloud.codes';
  var origin = window.origin;
  function hex(n) {
    var b = new Uint8Array(n);
    crypto.getRandomValues(b);
    return Array.prototype.map.call(b, function (x) { return ('0' + x.toString(16)).slice(-2); }).join('');
  }
  function sixDigits() {
    var b = new Uint32Array(1);
    crypto.getRandomValues(b);
    return ('00000' + (b[0] % 1000000)).slice(-6);
  }
  window.addEventListener('message', function (e) {
    if (e.source !== window.parent || !e.data || e.data.type !== 'tv-send-code') return;
    var id = String(e.data.id), phone = String(e.data.phone), code = sixDigits();
    document.getElementById('phone').textContent = phone;
    document.getElementById('code').textContent = code;
    document.getElementById('card').hidden = false;
    document.getElementById('go').onclick = function () {
      var all = {};
      try { all = JSON.parse(localStorage.getItem(KEY) || '{}') || {}; } catch (err) { all = {}; }
      var verificationId = 'local-' + hex(12);
      all[verificationId] = { phone: phone, code: code, at: Date.now() };
      try {
        localStorage.setItem(KEY, JSON.stringify(all));
        window.parent.postMessage({ type: 'tv-code-sent', id: id, verificationId: verificationId }, origin);
      } catch (err) {
        window.parent.postMessage({ type: 'tv-code-failed', id: id, code: 'auth/internal-error' }, origin);
      }
      document.getElementById('card').hidden = true;
    };
  });
  window.parent.postMessage({ type: 'tv-otp-ready' }, origin);
})();
