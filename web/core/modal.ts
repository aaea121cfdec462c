// The keys of every modal box, in one place: Tab and Shift+Tab go round the
// top box's own controls, Escape closes the top box only, and the focus goes
// back to what opened a box once it closes.
import { useEffect, useRef } from 'react';

type Ref = React.RefObject<HTMLElement | null>;

interface Layer {
  box: () => HTMLElement | null;
  close: () => void;
  blocked: () => boolean;
  holds: () => boolean;
}

// Open boxes, newest last.
const layers: Layer[] = [];
let listening = false;
let lastTabBack = false;

const FOCUSABLE = 'a[href], button, input, select, textarea, summary, [tabindex]';
// Boxes whose Tab moves between parts of the one control.
const SEGMENTED = new Set(['date', 'time', 'datetime-local', 'month', 'week']);

/** The top box that holds the keys now, if any. */
function top(): { layer: Layer; box: HTMLElement } | null {
  for (let i = layers.length - 1; i >= 0; i--) {
    const box = layers[i].box();
    if (!box?.isConnected) continue;
    return layers[i].holds() ? { layer: layers[i], box } : null;
  }
  return null;
}

/**
 * Whether a modal box holds the keys now, the one answer for every screen key
 * that must stay off under a box; with `el`, whether that box leaves `el` out.
 */
export function modalOpen(el?: Element | null): boolean {
  const held = top();
  return !!held && !(el && held.box.contains(el));
}

// A page without layout (a test's) counts every control as drawn.
const shown = (el: HTMLElement) => (typeof el.checkVisibility === 'function' ? el.checkVisibility({ visibilityProperty: true }) : true);

/** The box's controls Tab stops at, in the page's order; a radio group is one stop. */
export function tabStops(box: HTMLElement): HTMLElement[] {
  const all = [...box.querySelectorAll<HTMLElement>(FOCUSABLE)].filter((el) =>
    el.tabIndex >= 0 && !el.matches(':disabled') && !el.closest('[inert], [hidden]') && shown(el));
  return all.filter((el) => {
    if (!(el instanceof HTMLInputElement) || el.type !== 'radio' || !el.name) return true;
    const group = all.filter((o): o is HTMLInputElement => o instanceof HTMLInputElement && o.type === 'radio' && o.name === el.name);
    const checked = group.find((o) => o.checked);
    return checked ? checked === el : group[0] === el;
  });
}

function onTab(e: KeyboardEvent, box: HTMLElement): void {
  lastTabBack = e.shiftKey;
  const stops = tabStops(box);
  const at = document.activeElement;
  if (stops.length === 0) {
    e.preventDefault();
    box.focus();
    return;
  }
  const first = stops[0];
  const last = stops[stops.length - 1];
  const inside = at instanceof HTMLElement && box.contains(at);
  if (inside && at instanceof HTMLInputElement && SEGMENTED.has(at.type)) {
    // The browser walks a date's parts; should it leave the box past the last part, the focus comes back.
    setTimeout(() => {
      const now = top();
      if (now && !now.box.contains(document.activeElement)) (e.shiftKey ? last : first).focus();
    }, 0);
    return;
  }
  let next: HTMLElement;
  const i = inside ? stops.indexOf(at) : -1;
  if (!inside) next = e.shiftKey ? last : first;
  else if (i >= 0) next = stops[(i + (e.shiftKey ? stops.length - 1 : 1)) % stops.length];
  else {
    // On the box itself or a control Tab skips: go on from where it sits.
    const after = stops.find((el) => at.compareDocumentPosition(el) & Node.DOCUMENT_POSITION_FOLLOWING);
    const before = [...stops].reverse().find((el) => at.compareDocumentPosition(el) & Node.DOCUMENT_POSITION_PRECEDING);
    next = e.shiftKey ? before ?? last : after ?? first;
  }
  e.preventDefault();
  next.focus();
}

function onKey(e: KeyboardEvent): void {
  if (e.key !== 'Escape' && e.key !== 'Tab') return;
  const held = top();
  if (!held) return;
  if (e.key === 'Tab') {
    if (!e.ctrlKey && !e.altKey && !e.metaKey) onTab(e, held.box);
    return;
  }
  // Taken before the screen's own keys see it: Escape under a box must not also clear the cart or a search.
  e.preventDefault();
  e.stopImmediatePropagation();
  if (!held.layer.blocked()) held.layer.close();
}

// A focus that lands behind the top box (the browser's own Tab order, a script) is brought back into it.
function onFocusIn(e: FocusEvent): void {
  const held = top();
  const target = e.target;
  if (!held || !(target instanceof HTMLElement) || held.box.contains(target)) return;
  const stops = tabStops(held.box);
  (lastTabBack ? stops[stops.length - 1] : stops[0])?.focus() ?? held.box.focus();
}

function listen(): void {
  if (listening) return;
  listening = true;
  window.addEventListener('keydown', onKey, true);
  document.addEventListener('focusin', onFocusIn, true);
}

export interface ModalOptions {
  /** The first of these that is drawn takes the focus on opening; without them the box does, unless a child took it. */
  focus?: (Ref | undefined)[];
  /** Escape is kept from the page but closes nothing while this holds (a save running). */
  blocked?: () => boolean;
  /** While false the box leaves the keys to the page (a box that opened by itself while the cashier types). */
  holds?: () => boolean;
  /** Takes no focus on opening. */
  stayPut?: boolean;
}

/** Makes `box` a modal box: Tab stays inside, Escape closes the newest box, and the focus goes back to the opener. */
export function useModal(box: Ref, onClose: () => void, options: ModalOptions = {}): void {
  const latest = useRef({ onClose, options });
  latest.current = { onClose, options };
  // Read while drawing, before a child of the box can take the focus.
  const opener = useRef<Element | null | undefined>(undefined);
  if (opener.current === undefined) opener.current = typeof document === 'undefined' ? null : document.activeElement;
  useEffect(() => {
    const layer: Layer = {
      box: () => box.current,
      close: () => latest.current.onClose(),
      blocked: () => latest.current.options.blocked?.() ?? false,
      holds: () => latest.current.options.holds?.() ?? true,
    };
    layers.push(layer);
    listen();
    const { focus, stayPut } = latest.current.options;
    if (!stayPut) {
      const wanted = focus?.map((r) => r?.current).find(Boolean);
      if (wanted) wanted.focus();
      else if (!box.current?.contains(document.activeElement)) box.current?.focus();
    }
    const from = opener.current;
    return () => {
      layers.splice(layers.indexOf(layer), 1);
      // Only a focus the closing box held goes back: another box, or the owner, may have placed it since.
      const lost = !document.activeElement || document.activeElement === document.body || !document.activeElement.isConnected;
      if (!lost) return;
      if (from instanceof HTMLElement && from.isConnected && from !== document.body) from.focus();
      else document.querySelector<HTMLElement>('input[data-scan-target]')?.focus();
    };
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, []);
}
