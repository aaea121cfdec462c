// The local stand-in of the hosted phone-code page. It speaks the same
// window messages ("tv-otp-ready", "tv-send-code", "tv-code-sent") but sends
// no SMS: it shows the code on screen and keeps it in this browser's storage
// for the local cloud to check.
import type { PhoneCodePage } from './adapter';

export const LOCAL_CODES_KEY = 'tv.cloud.codes';

export interface LocalCode {
  phone: string;
  code: string;
  at: number;
}

// Styles and script are files of their own: the page inherits the page
// policy, which admits neither inline scripts nor style attributes.
const LOCAL_PAGE = `<!doctype html><html><head><meta charset="utf-8"><title>Tavrelon</title>
<link rel="stylesheet" href="/desktop/otp-local.css"></head>
<body><div id="card" hidden>
<p class="title">Phone code (no SMS here)</p>
<p class="hint">This computer works without the cloud service, so the code for <b id="phone"></b> is shown here.</p>
<p id="code" data-testid="local-otp-code"></p>
<button id="go" type="button">I have noted the code</button>
</div>
<script src="/desktop/otp-local.js"></script></body></html>`;

export function localPhonePage(): PhoneCodePage {
  return { srcdoc: LOCAL_PAGE, origin: window.location.origin };
}
