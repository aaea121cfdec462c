// The local phone-code page's script (see core/cloud/phone-page.ts).
(function () {
  var KEY = 'tv.cloud.codes';
  var origin = window.origin;
  var TEXTS = {
    en: {
      title: 'Phone code (no SMS here)',
      a: 'This computer works without the cloud service, so the code for ',
      b: ' is shown here.',
      go: 'I have noted the code'
    },
    hi: {
      title: 'फ़ोन कोड (यहाँ SMS नहीं आता)',
      a: 'यह कंप्यूटर क्लाउड सेवा के बिना चल रहा है, इसलिए ',
      b: ' का कोड यहीं दिखाया गया है।',
      go: 'मैंने कोड लिख लिया'
    }
  };
  function texts() {
    var lang = 'en';
    try { lang = (JSON.parse(localStorage.getItem('tv.settings') || '{}') || {}).lang; } catch (err) { lang = 'en'; }
    return TEXTS[lang] || TEXTS.en;
  }
  function setText(id, text) { document.getElementById(id).textContent = text; }
  ['400', '700'].forEach(function (weight) {
    var url = document.body.getAttribute('data-font-' + weight);
    if (!url || !window.FontFace) return;
    var face = new FontFace('Noto Sans Devanagari', 'url(' + url + ')', {
      weight: weight, unicodeRange: 'U+0900-097F, U+1CD0-1CF9, U+200C-200D, U+20A8, U+20B9, U+25CC, U+A830-A839, U+A8E0-A8FF'
    });
    document.fonts.add(face);
    face.load().catch(function () {});
  });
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
    var id = String(e.data.id), phone = String(e.data.phone), code = sixDigits(), t = texts();
    setText('title', t.title);
    setText('hint-a', t.a);
    setText('hint-b', t.b);
    setText('go', t.go);
    document.getElementById('phone').textContent = phone;
    document.getElementById('code').textContent = code;
    document.getElementById('card').hidden = false;
    document.getElementById('go').focus();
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
