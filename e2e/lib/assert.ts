// Waiting assertions on page locators, for vitest's plain expect.
import type { Locator, Page } from 'playwright-core';

const TIMEOUT = 10_000;

/** Waits until the check holds; fails with what was expected and the detail. */
export async function eventually(what: string, check: () => Promise<boolean>, detail: () => Promise<string>): Promise<void> {
  const end = Date.now() + TIMEOUT;
  for (;;) {
    if (await check().catch(() => false)) return;
    if (Date.now() > end) throw new Error(`${what}; got ${await detail().catch(() => '?')}`);
    await new Promise((r) => setTimeout(r, 100));
  }
}

/**
 * A note that shows for a moment (a toast): watched inside the page at every
 * frame, from before the step that brings it, so a busy machine cannot look
 * only after it has gone. Start it, take the step, then await it.
 */
export const noteShown = (page: Page, text: string): Promise<unknown> =>
  page.waitForFunction((t) => [...document.querySelectorAll('[role="status"]')].some((e) => e.textContent?.includes(t)), text,
    { polling: 'raf', timeout: TIMEOUT });

export const visible = (l: Locator) => l.first().waitFor({ state: 'visible', timeout: TIMEOUT });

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
