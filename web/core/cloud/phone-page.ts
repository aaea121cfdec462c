// The local stand-in of the hosted phone-code page. It speaks the same
// window messages ("tv-otp-ready", "tv-send-code", "tv-code-sent") but sends
// no SMS: it shows the code on screen and keeps it in this browser's storage
// for the local cloud to check. Its script is a file of its own, since the
// page policy admits no inline scripts.
import type { PhoneCodePage } from './adapter';

export const LOCAL_CODES_KEY = 'tv.cloud.codes';

export interface LocalCode {
  phone: string;
  code: string;
  at: number;
}

const LOCAL_PAGE = `<!doctype html><html><head><meta charset="utf-8"><title>Tavrelon</title></head>
<body style="margin:0;font-family:system-ui,sans-serif;background:rgba(15,23,42,.45)">
<div id="card" style="display:none;position:fixed;left:50%;top:50%;transform:translate(-50%,-50%);width:340px;padding:24px;border-radius:16px;background:#fff;box-shadow:0 10px 30px rgba(0,0,0,.25);text-align:center">
<p style="margin:0 0 6px;font-weight:700;font-size:18px">Phone code (no SMS here)</p>
<p style="margin:0 0 14px;color:#475569;font-size:14px">This computer works without the cloud service, so the code for <b id="phone"></b> is shown here.</p>
<p id="code" data-testid="local-otp-code" style="margin:0 0 18px;font-size:34px;font-weight:800;letter-spacing:6px"></p>
<button id="go" type="button" style="height:44px;padding:0 22px;border:0;border-radius:12px;background:#16a34a;color:#fff;font-size:16px;font-weight:700;cursor:pointer">I have noted the code</button>
</div>
<script src="/desktop/otp-local.js"></script></body></html>`;

export function localPhonePage(): PhoneCodePage {
  return { srcdoc: LOCAL_PAGE, origin: window.location.origin };
}
