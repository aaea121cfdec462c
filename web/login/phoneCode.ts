// The sign-up's phone code: sent by the phone-code page in a hidden frame
// (the hosted page, or its local stand-in), or by the cloud's own phone
// sign-in when the page does not come up; and the check that a number may
// still sign up.
import { cloud, type CodeConfirmation } from '../core/cloud';

export const FRAME_READY_MS = 10_000;
export const CODE_ANSWER_MS = 120_000;

export type NumberCheck = 'taken' | 'staff' | 'new';

let framePromise: Promise<boolean> | null = null;
let frame: HTMLIFrameElement | null = null;

function confirmationFor(verificationId: string): CodeConfirmation {
  return { verificationId, confirm: (code) => cloud.confirmPhoneCode(verificationId, code) };
}

/** Brings the page up once per start; later requests share the outcome. */
function bringUpFrame(): Promise<boolean> {
  if (framePromise) return framePromise;
  framePromise = new Promise<boolean>((resolve) => {
    const page = cloud.phoneCodePage();
    const f = document.createElement('iframe');
    if (page.srcdoc !== undefined) f.srcdoc = page.srcdoc;
    else f.src = page.src ?? '';
    f.title = 'Tavrelon';
    f.setAttribute('aria-hidden', 'true');
    Object.assign(f.style, {
      position: 'fixed', inset: '0', width: '100%', height: '100%', border: 'none', zIndex: '9999',
      background: 'transparent', visibility: 'hidden',
    });
    const onMessage = (e: MessageEvent) => {
      if (e.source !== f.contentWindow || !e.data || e.data.type !== 'tv-otp-ready') return;
      clearTimeout(timer);
      window.removeEventListener('message', onMessage);
      resolve(true);
    };
    const timer = setTimeout(() => {
      window.removeEventListener('message', onMessage);
      f.remove();
      frame = null;
      framePromise = null;
      resolve(false);
    }, FRAME_READY_MS);
    window.addEventListener('message', onMessage);
    document.body.appendChild(f);
    frame = f;
  });
  return framePromise;
}

function requestId(): string {
  const b = new Uint8Array(12);
  crypto.getRandomValues(b);
  return Array.from(b, (x) => 'abcdefghijklmnopqrstuvwxyz0123456789'[x % 36]).join('');
}

/** Sends a 6-digit code to the phone ("+" and digits). Failures carry their `auth/...` code. */
export async function sendPhoneCode(phone: string, recaptchaElementId: string): Promise<CodeConfirmation> {
  const ready = await bringUpFrame();
  const f = frame;
  const win = f?.contentWindow;
  if (!ready || !f || !win) return cloud.phoneSignIn(phone, recaptchaElementId);
  const id = requestId();
  f.style.visibility = 'visible';
  try {
    return await new Promise<CodeConfirmation>((resolve, reject) => {
      const done = () => {
        clearTimeout(timer);
        window.removeEventListener('message', onMessage);
      };
      const onMessage = (e: MessageEvent) => {
        const m = e.data as { type?: unknown; id?: unknown; verificationId?: unknown; code?: unknown } | null;
        if (e.source !== win || !m || typeof m !== 'object' || m.type === 'tv-otp-ready' || m.id !== id) return;
        done();
        if (m.type === 'tv-code-sent') resolve(confirmationFor(String(m.verificationId)));
        else reject({ code: typeof m.code === 'string' ? m.code : '', message: 'the code was not sent' });
      };
      const timer = setTimeout(() => {
        done();
        reject({ code: 'auth/timeout', message: 'no answer from the phone-code page' });
      }, CODE_ANSWER_MS);
      window.addEventListener('message', onMessage);
      win.postMessage({ type: 'tv-send-code', id, phone }, cloud.phoneCodePage().origin);
    });
  } finally {
    f.style.visibility = 'hidden';
  }
}

/** Whether a number ("+" and digits) may still create a shop account. */
export async function checkNewNumber(phone: string): Promise<NumberCheck> {
  const users = await cloud.queryEq('users', 'phone', phone, 1);
  if (users.length > 0) return 'taken';
  const staff = await cloud.getDoc(`staff_index/${phone.replace(/^\+/, '')}`);
  if (staff && (staff.status === 'invited' || staff.status === 'active')) return 'staff';
  return 'new';
}

/** Forgets the frame; for tests. */
export function resetPhoneFrame(): void {
  frame?.remove();
  frame = null;
  framePromise = null;
}
