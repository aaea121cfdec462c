// Waiting assertions on page locators, for vitest's plain expect.
import type { Locator, Page } from 'playwright-core';
import { WAIT_MS } from './wait';

/** Waits until the check holds; fails with what was expected and the detail. */
export async function eventually(what: string, check: () => Promise<boolean>, detail: () => Promise<string>): Promise<void> {
  const end = Date.now() + WAIT_MS;
  for (;;) {
    if (await check().catch(() => false)) return;
    if (Date.now() > end) throw new Error(`${what}; got ${await detail().catch(() => '?')}`);
    await new Promise((r) => setTimeout(r, 100));
  }
}

type NotesWindow = Window & { __notesSeen?: string[] };

/**
 * Waits for a note that shows for a moment (a toast) and takes it off the
 * page's list of seen notes (e2e/lib/browser.ts keeps it), so a later check
 * for the same text needs a new note. A text matches a note that contains it,
 * or that is it with `exact`. Answers the note's whole text.
 */
export async function noteShown(page: Page, text: string | RegExp, opts: { exact?: boolean } = {}): Promise<string> {
  const want = typeof text === 'string' ? { part: text, exact: !!opts.exact } : { source: text.source, flags: text.flags };
  let got: string | null = null;
  await eventually(
    `expected a note ${String(text)}`,
    async () => {
      got = await page.evaluate((w) => {
        const seen = (window as NotesWindow).__notesSeen ?? [];
        const at = seen.findIndex((t) =>
          w.part !== undefined ? (w.exact ? t === w.part : t.includes(w.part)) : new RegExp(w.source!, w.flags).test(t));
        return at < 0 ? null : seen.splice(at, 1)[0];
      }, want);
      return got !== null;
    },
    async () => JSON.stringify(await page.evaluate(() => (window as NotesWindow).__notesSeen)),
  );
  return got!;
}

export const visible = (l: Locator) => l.first().waitFor({ state: 'visible', timeout: WAIT_MS });

export const contains = (l: Locator, text: string) =>
  eventually(`expected text containing "${text}"`, async () => (await l.innerText()).includes(text), () => l.innerText());

export const lacks = (l: Locator, text: string) =>
  eventually(`expected no "${text}"`, async () => !(await l.innerText()).includes(text), () => l.innerText());

export const hasText = (l: Locator, text: string | string[]) =>
  eventually(
    `expected text ${JSON.stringify(text)}`,
    async () => {
      const all = (await l.allInnerTexts()).map((s) => s.trim());
      return Array.isArray(text) ? JSON.stringify(all) === JSON.stringify(text) : all.length === 1 && all[0] === text;
    },
    async () => JSON.stringify(await l.allInnerTexts()),
  );

export const hasCount = (l: Locator, n: number) =>
  eventually(`expected ${n} elements`, async () => (await l.count()) === n, async () => String(await l.count()));

export const focused = (l: Locator) =>
  eventually(
    'expected the focus on the element',
    () => l.evaluate((e) => e === document.activeElement),
    async () => {
      const here = await l.count().catch(() => 0);
      const active = await l.page().evaluate(() => {
        const a = document.activeElement;
        if (!a) return 'no focused element';
        const name = a.getAttribute('aria-label') ?? (a.textContent ?? '').trim().slice(0, 60);
        return `<${a.tagName.toLowerCase()}> "${name}" ${a.outerHTML.slice(0, 120)}`;
      });
      return `${active} (the element is ${here ? 'in the page' : 'not in the page'})`;
    },
  );
