// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { focusNextFrame, selectNextFrame } from './focus';

// The page as the counter has it: the scan box, a box that closes, and what a key opens meanwhile.
let frames: FrameRequestCallback[] = [];
const input = (label: string, parent: HTMLElement = document.body) => {
  const el = document.createElement('input');
  el.setAttribute('aria-label', label);
  parent.appendChild(el);
  return el;
};

beforeEach(() => {
  frames = [];
  vi.stubGlobal('requestAnimationFrame', (cb: FrameRequestCallback) => frames.push(cb));
});
afterEach(() => {
  vi.unstubAllGlobals();
  document.body.innerHTML = '';
});

describe('the focus handed back a frame later', () => {
  it.each([
    ['nothing moved it: the closed box went', () => undefined, 'scan'],
    ['a key focused the cash box before the frame', () => input('cash').focus(), 'cash'],
    ['the closed dialog gave the focus back to the button that opened it', () => {
      const b = document.createElement('button');
      document.body.appendChild(b);
      b.focus();
    }, 'scan'],
    ['a key opened a dialog before the frame', () => {
      const d = document.createElement('div');
      d.setAttribute('role', 'dialog');
      document.body.appendChild(d);
      input('picker', d).focus();
    }, 'picker'],
  ])('%s', (_, meanwhile, want) => {
    const scan = input('scan');
    const closing = input('discount');
    closing.focus();
    focusNextFrame(() => scan);
    closing.remove();
    meanwhile();
    frames.forEach((f) => f(0));
    expect(document.activeElement?.getAttribute('aria-label')).toBe(want);
  });
});

describe('the text selected a frame later', () => {
  const selected = (el: HTMLInputElement) => el.value.slice(el.selectionStart ?? 0, el.selectionEnd ?? 0);
  it.each([
    ['nothing typed before the frame', '1', null, '1'],
    ['keys typed before the frame stay as typed', '1', '0.1', ''],
  ])('%s', (_, start, typed, want) => {
    const qty = input('qty');
    qty.value = start;
    qty.focus();
    qty.setSelectionRange(1, 1);
    selectNextFrame(qty);
    if (typed !== null) {
      qty.value = typed;
      qty.setSelectionRange(typed.length, typed.length);
      qty.dispatchEvent(new Event('input', { bubbles: true }));
    }
    frames.forEach((f) => f(0));
    expect(selected(qty)).toBe(want);
  });
});
