// Focus moved, or text selected, a frame later: once the closing dialog or
// box has gone, and never over what was typed meanwhile.
import { modalOpen } from './modal';

const typing = (el: Element) => el.matches('input, textarea, select, [contenteditable="true"]');

/**
 * Focuses `target()` on the next frame, unless a dialog or another box to type
 * in has taken the focus meanwhile: a key pressed right after a close (F2's
 * picker, Alt+R's cash box) must not send what is typed next elsewhere on a
 * machine whose frames come late.
 */
export function focusNextFrame(target: () => HTMLElement | null | undefined): void {
  const from = document.activeElement;
  requestAnimationFrame(() => {
    const now = document.activeElement;
    const el = target();
    if (!el || now === el) return;
    if (now && now !== from && typing(now)) return;
    if (modalOpen(el)) return;
    el.focus();
  });
}

/** A box over the page, or another box to type in, already has the keys: a screen that opens late leaves them there. */
export function keysTakenElsewhere(): boolean {
  const at = document.activeElement;
  return modalOpen() || (!!at && at !== document.body && typing(at));
}

/**
 * Selects the box's text on the next frame, unless something was typed into
 * it meanwhile: a cashier's first keys on a machine whose frames come late
 * would otherwise be selected and replaced by the next key ("0.19" → "19").
 */
export function selectNextFrame(box: HTMLInputElement | null | undefined): void {
  if (!box) return;
  let typed = false;
  const mark = () => {
    typed = true;
  };
  box.addEventListener('input', mark);
  requestAnimationFrame(() => {
    box.removeEventListener('input', mark);
    if (!typed) box.select();
  });
}
