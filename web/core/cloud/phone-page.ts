// The local stand-in of the hosted phone-code page. It speaks the same
// window messages ("tv-otp-ready", "tv-send-code", "tv-code-sent") but sends
// no SMS: it shows the code on screen and keeps it in this browser's storage
// for the local cloud to check.
import hindiRegular from '@fontsource/noto-sans-devanagari/files/noto-sans-devanagari-devanagari-400-normal.woff2?url';
import hindiBold from '@fontsource/noto-sans-devanagari/files/noto-sans-devanagari-devanagari-700-normal.woff2?url';
import type { PhoneCodePage } from './adapter';

export const LOCAL_CODES_KEY = 'tv.cloud.codes';

export interface LocalCode {
  phone: string;
  code: string;
  at: number;
}

// Styles and script are files of their own: the page inherits the page
// policy, which admits neither inline scripts nor style attributes. The
// script puts in the texts of the chosen language; the Hindi font is handed
// over because a PC need not have one of its own.
const LOCAL_PAGE = `<!doctype html><html><head><meta charset="utf-8"><title>Tavrelon</title>
<link rel="stylesheet" href="/desktop/otp-local.css"></head>
<body data-font-400="${hindiRegular}" data-font-700="${hindiBold}"><div id="card" hidden>
<p class="title" id="title"></p>
<p class="hint"><span id="hint-a"></span><b id="phone"></b><span id="hint-b"></span></p>
<p id="code" data-testid="local-otp-code"></p>
<button id="go" type="button"></button>
</div>
<script src="/desktop/otp-local.js"></script></body></html>`;

export function localPhonePage(): PhoneCodePage {
  return { srcdoc: LOCAL_PAGE, origin: window.location.origin };
}
