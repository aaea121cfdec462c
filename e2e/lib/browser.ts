// Headless Debian Chromium through playwright-core, a static server of the
// built front end for plain-page runs, and screenshots kept as artifacts,
// each taken only when nothing on the page runs out of its box.
import { createServer, type Server } from 'node:http';
import { execFileSync } from 'node:child_process';
import { createHash, randomBytes } from 'node:crypto';
import { existsSync, mkdirSync, readdirSync, readFileSync, statSync } from 'node:fs';
import { extname, join, normalize } from 'node:path';
import type { AddressInfo } from 'node:net';
import { chromium, type Browser, type BrowserContext, type Locator, type Page, type Response, type ViewportSize } from 'playwright-core';
import { artifactsDir, distDir } from './paths';
import { WAIT_MS } from './wait';

export { mockDistDir } from './paths';

// The day's own notices stand over the counter's buttons for hours of each
// day: every page starts with today's already seen, so what a check meets
// does not depend on the hour it runs at.
function todaysNoticesSeen(): void {
  const d = new Date();
  const day = `${d.getFullYear()}-${d.getMonth() + 1}-${d.getDate()}`;
  try {
    for (const mark of ['notice.nosale.mid.', 'notice.nosale.eve.', 'notice.summary.']) localStorage.setItem(mark + day, '1');
  } catch {
    // a page without storage (about:blank) shows no notice either
  }
}

// F12 without a printer opens the browser's print a moment after the save.
// Headless Chromium's first print of a page drops the keys sent around it,
// which are the next bill's; the page counts its prints instead.
function printsCounted(): void {
  window.print = () => {
    const w = window as unknown as { printed?: number };
    w.printed = (w.printed ?? 0) + 1;
  };
}

// A note that shows for a moment (a toast, role="status") may be gone before
// a loaded machine's check looks: the page keeps each text as it appears.
function notesKept(): void {
  const seen: string[] = [];
  const last = new WeakMap<Element, string>();
  Object.defineProperty(window, '__notesSeen', { value: seen });
  new MutationObserver(() => {
    for (const e of document.querySelectorAll('[role="status"]')) {
      const text = (e.textContent ?? '').trim();
      if (text && last.get(e) !== text) seen.push(text);
      last.set(e, text);
    }
  }).observe(document, { subtree: true, childList: true, characterData: true });
}

/** How often the page asked for the browser's print since it loaded. */
export const printsAsked = (page: Page) => page.evaluate(() => (window as unknown as { printed?: number }).printed ?? 0);

/**
 * The start screen stays over the app for a moment after each load; keys and
 * hit tests before it has gone reach it, not the page.
 */
/**
 * Resolves once a customer-display tab of the context can receive `event`:
 * the core has taken its event stream and answered its listen. Start it
 * before the tab opens.
 */
export function displayListens(context: BrowserContext, event: string): Promise<void> {
  const of = (r: Response, path: string) =>
    new URL(r.url()).pathname === path && r.request().frame().url().includes('display=1');
  const stream = context.waitForEvent('response', { predicate: (r) => of(r, '/events') });
  const listen = context.waitForEvent('response', {
    predicate: (r) => of(r, '/listen') && (r.request().postData() ?? '').includes(JSON.stringify(event)),
  });
  return Promise.all([stream, listen]).then(() => undefined);
}

export const startScreenGone = (page: Page) => page.locator('#boot').waitFor({ state: 'detached' });

/**
 * Types into a field with the page's clock held, then lets `settleMs` pass:
 * however slowly a loaded machine sends the keys, no wait between them runs
 * out. The context's clock must be installed before the page loaded.
 */
export async function typeHeld(page: Page, field: Locator, text: string, settleMs = 400): Promise<void> {
  await holdClock(page);
  try {
    await field.pressSequentially(text);
    await page.clock.runFor(settleMs);
  } finally {
    await page.clock.resume();
  }
}

/**
 * Holds the page's clock: its timers and animation frames wait for
 * `page.clock.runFor` (or `resume`). The clock must be installed.
 */
export async function holdClock(page: Page): Promise<void> {
  // A moment ahead of the page's own time, which earlier holds moved past the
  // real one and which runs on while this call travels. The page's Date can
  // still read behind the clock's own time, so the target moves on until it
  // is ahead.
  const pageNow = await page.evaluate(() => Date.now());
  for (let ahead = 1_000; ; ahead *= 2) {
    try {
      await page.clock.pauseAt(pageNow + ahead);
      return;
    } catch (e) {
      if (ahead >= 600_000 || !String(e).includes('to the past')) throw e;
    }
  }
}

// Debian's headless shell: Chromium's engine without the full browser's
// window and compositor, a third less processor time for the suite.
export async function launchBrowser(): Promise<Browser> {
  const browser = await chromium.launch({
    executablePath: '/usr/bin/chromium-headless-shell',
    args: [
      '--headless', '--no-sandbox', '--disable-gpu', '--no-first-run', '--disable-background-networking',
      '--disable-component-update', '--disable-sync',
    ],
  });
  const newContext = browser.newContext.bind(browser);
  browser.newContext = async (options) => {
    const context = await newContext(options);
    // Every wait and action of its pages, unless one asks for longer.
    context.setDefaultTimeout(WAIT_MS);
    await context.addInitScript(todaysNoticesSeen);
    await context.addInitScript(printsCounted);
    await context.addInitScript(notesKept);
    context.on('page', (tab) => frontAfterFailedTab(context, tab));
    return context;
  };
  return browser;
}

/**
 * Puts the shop's page back in front of a tab that could not load, such as a
 * chat link opened as a tab and stopped by the test. The desktop opens those
 * in the system's browser, so the shop's window stays in front; here the tab
 * would hide the shop's page, and Chromium draws a hidden page about once a
 * second. The tab stays open: closing it would cut short a clock call the
 * test may be making on the context's pages.
 */
function frontAfterFailedTab(context: BrowserContext, tab: Page): void {
  const failed = (p: Page) => p.url().startsWith('chrome-error:');
  const front = () => {
    if (!failed(tab)) return;
    void context.pages().find((p) => !failed(p))?.bringToFront().catch(() => {});
  };
  front();
  tab.on('framenavigated', (frame) => {
    if (frame === tab.mainFrame()) front();
  });
}

const TYPES: Record<string, string> = {
  '.html': 'text/html', '.js': 'text/javascript', '.css': 'text/css', '.png': 'image/png',
  '.woff2': 'font/woff2', '.woff': 'font/woff', '.svg': 'image/svg+xml',
};

const scriptHash = (bytes: Buffer) => `'sha256-${createHash('sha256').update(bytes).digest('base64')}'`;

/**
 * Serves a built front end (web/dist unless told otherwise) like the shell
 * does: a path that names no file gets the single page, and the page goes out
 * under the production page policy with a fresh style nonce and the hashes of
 * its script files.
 */
export async function serveDist(dir: string = distDir): Promise<{ origin: string; close: () => Promise<void> }> {
  if (!existsSync(join(dir, 'index.html'))) throw new Error(`${dir} is missing: run npm run build first`);
  const scripts = readdirSync(join(dir, 'assets')).filter((f) => f.endsWith('.js')).map((f) => join(dir, 'assets', f));
  const hashes = [join(dir, 'boot-show.js'), ...scripts].map((f) => scriptHash(readFileSync(f)));
  const server: Server = createServer((req, res) => {
    const path = decodeURIComponent((req.url ?? '/').split(/[?#]/)[0]);
    let file = normalize(join(dir, path));
    if (!file.startsWith(dir) || !existsSync(file) || statSync(file).isDirectory()) file = join(dir, 'index.html');
    res.setHeader('Content-Type', TYPES[extname(file)] ?? 'application/octet-stream');
    if (extname(file) === '.html') {
      const nonce = randomBytes(8).readBigUInt64BE().toString();
      res.setHeader('Content-Security-Policy', [
        "default-src 'self'", `script-src 'self' ${hashes.join(' ')}`, `style-src 'self' 'unsafe-inline' 'nonce-${nonce}'`,
        "img-src 'self' data: blob:", "font-src 'self' data:", "connect-src 'self'", "object-src 'none'", "base-uri 'none'",
        "form-action 'none'", "frame-ancestors 'none'",
      ].join('; '));
      res.end(readFileSync(file, 'utf8').replaceAll('__TAVRELON_STYLE_NONCE__', nonce));
      return;
    }
    res.end(readFileSync(file));
  });
  await new Promise<void>((r) => server.listen(0, '127.0.0.1', r));
  const { port } = server.address() as AddressInfo;
  return {
    origin: `http://127.0.0.1:${port}`,
    close: () => new Promise((r) => server.close(() => r())),
  };
}

/**
 * What runs out of its box: the page wider than the window, an element that
 * stands out of a box drawn around it (a background or a border), and a text
 * cut off at the edge of a box that clips. Popups (absolute or fixed) and what
 * scrolls or clips on purpose may pass a box's edge. `mayCut` names elements
 * (CSS selectors) that cut a long text on purpose.
 */
export async function boxFaults(page: Page, mayCut: string[] = []): Promise<string[]> {
  return page.evaluate((cuttable) => {
    const out: string[] = [];
    const root = document.documentElement;
    if (root.scrollWidth > root.clientWidth) out.push(`the page is ${root.scrollWidth - root.clientWidth}px too wide`);
    const name = (el: Element) => {
      const text = ((el as HTMLElement).innerText ?? el.textContent ?? '').trim().replace(/\s+/g, ' ').slice(0, 60);
      const cls = typeof el.className === 'string' && el.className ? ` class="${el.className.slice(0, 50)}"` : '';
      return `<${el.tagName.toLowerCase()}${cls}> "${text}"`;
    };
    const shown = (el: Element) => el.getClientRects().length > 0 && getComputedStyle(el).visibility !== 'hidden';
    const isBox = (s: CSSStyleDeclaration) =>
      (s.backgroundColor !== 'rgba(0, 0, 0, 0)' && s.backgroundColor !== 'transparent') ||
      parseFloat(s.borderLeftWidth) > 0 || parseFloat(s.borderRightWidth) > 0;
    // Whether the element may pass the box's edge: a popup, or inside one or inside a clipping box below the box.
    const free = (el: Element, box: Element) => {
      for (let e: Element | null = el; e && e !== box; e = e.parentElement) {
        const s = getComputedStyle(e);
        if (s.position === 'absolute' || s.position === 'fixed') return true;
        if (e !== el && s.overflowX !== 'visible') return true;
      }
      return false;
    };
    for (const box of Array.from(document.body.querySelectorAll('*'))) {
      if (!shown(box) || !isBox(getComputedStyle(box))) continue;
      const edge = box.getBoundingClientRect();
      for (const el of Array.from(box.querySelectorAll('*'))) {
        if (!shown(el) || free(el, box)) continue;
        const r = el.getBoundingClientRect();
        const over = Math.max(r.right - edge.right, edge.left - r.left);
        if (over > 1) {
          out.push(`${Math.round(over)}px out of its box: ${name(el)} in ${name(box)}`);
          break;
        }
      }
    }
    for (const el of Array.from(document.body.querySelectorAll<HTMLElement>('*'))) {
      if (!(el instanceof HTMLElement) || !shown(el) || el.clientWidth <= 1) continue;
      const style = getComputedStyle(el);
      const clips = style.overflowX === 'hidden' || style.overflowX === 'clip' || style.textOverflow === 'ellipsis';
      if (clips && el.scrollWidth > el.clientWidth + 1 && el.innerText.trim() && !cuttable.some((c) => el.matches(c))) {
        out.push(`cut off: ${name(el)}`);
      }
    }
    return out;
  }, mayCut);
}

/**
 * Badges and icons placed over a box (absolute) that lie on a text of the
 * same box: a key cap or a pin drawn over a long name. `scope` limits the
 * check to what a selector matches.
 */
export async function overlapFaults(page: Page, scope = 'body'): Promise<string[]> {
  return page.evaluate((sel) => {
    const out: string[] = [];
    const shown = (el: Element) => el.getClientRects().length > 0 && getComputedStyle(el).visibility !== 'hidden' && getComputedStyle(el).opacity !== '0';
    const textRects = (root: Element, skip: Element) => {
      const rects: { r: DOMRect; text: string }[] = [];
      const walker = document.createTreeWalker(root, NodeFilter.SHOW_TEXT);
      for (let n = walker.nextNode(); n; n = walker.nextNode()) {
        const el = n.parentElement;
        if (!el || skip.contains(el) || !n.textContent?.trim() || !shown(el)) continue;
        const range = document.createRange();
        range.selectNodeContents(n);
        for (const r of Array.from(range.getClientRects())) rects.push({ r, text: n.textContent.trim() });
      }
      return rects;
    };
    const ink = (el: Element) => [
      ...textRects(el, document.createElement('i')).map((t) => t.r),
      ...Array.from(el.querySelectorAll('svg')).filter(shown).map((s) => s.getBoundingClientRect()),
    ];
    for (const root of Array.from(document.querySelectorAll(sel))) {
      for (const badge of Array.from(root.querySelectorAll<HTMLElement>('*'))) {
        const style = getComputedStyle(badge);
        // A text only a screen reader hears (clipped to a pixel) lies over nothing.
        const heard = style.clip !== 'auto' || badge.getBoundingClientRect().width <= 1;
        if (!shown(badge) || style.position !== 'absolute' || heard || badge.closest('[role="dialog"], [role="listbox"], [role="tooltip"]')) continue;
        const box = badge.offsetParent;
        if (!box || !root.contains(box)) continue;
        const mine = ink(badge);
        if (!mine.length) continue;
        for (const { r, text } of textRects(box, badge)) {
          // A glyph's box is taller than its ink: a corner cap that grazes it is clear of the letters.
          const hit = mine.some((m) => Math.min(m.right, r.right) - Math.max(m.left, r.left) > 2 && Math.min(m.bottom, r.bottom) - Math.max(m.top, r.top) > 4);
          if (hit) {
            out.push(`"${(badge.textContent ?? '').trim() || badge.tagName.toLowerCase()}" lies over "${text.slice(0, 60)}"`);
            break;
          }
        }
      }
    }
    return out;
  }, scope);
}

/** Saves a screenshot; fails first when something runs out of its box (see boxFaults). */
/** How far the bill summary's rows run past their box (0 or less: all in sight). */
export const summaryRowsCut = (page: Page) =>
  page.getByTestId('bill-summary').locator(':scope > div').first().evaluate((e) => e.scrollHeight - e.clientHeight);

export async function screenshot(page: Page, name: string, opts: { mayCut?: string[] } = {}): Promise<string> {
  const faults = await boxFaults(page, opts.mayCut);
  mkdirSync(artifactsDir, { recursive: true });
  const path = join(artifactsDir, `${name}.png`);
  await page.screenshot({ path });
  if (faults.length) throw new Error(`${name}: ${faults.join('; ')}`);
  return path;
}

/** Screenshots at the shop's two window sizes (1366×768, then 1200×680); each fails when something runs out of its box. */
export async function shots(page: Page, name: string, opts: { mayCut?: string[] } = {}): Promise<void> {
  for (const [w, h] of [[1366, 768], [1200, 680]] as const) {
    await page.setViewportSize({ width: w, height: h });
    await drawn(page);
    await screenshot(page, `${name}-${w}x${h}`, opts);
  }
  await page.setViewportSize({ width: 1366, height: 768 });
}

/** Stores the language as chosen and reloads the page in it. */
export async function setLang(page: Page, lang: 'en' | 'hi'): Promise<void> {
  await page.evaluate((l) => {
    const had = JSON.parse(localStorage.getItem('tv.settings') ?? '{}');
    localStorage.setItem('tv.settings', JSON.stringify({ ...had, lang: l, langChosen: true }));
  }, lang);
  await page.reload();
}

/** Waits until no finite animation is running, so a screenshot or a click sees the final layout. */
/** Waits until the page has drawn two frames, so a resize's layout and the renders it set off are done. */
export async function drawn(page: Page): Promise<void> {
  await page.evaluate(() => new Promise<void>((done) => requestAnimationFrame(() => requestAnimationFrame(() => done()))));
  await settled(page);
}

export async function settled(page: Page): Promise<void> {
  await page.waitForFunction(() =>
    document.getAnimations().every((a) => a.effect?.getTiming().iterations === Infinity || a.playState !== 'running'),
  );
}

export interface WatchedPage {
  context: BrowserContext;
  page: Page;
  errors: string[];
}

/**
 * A page of a new context, at the shop's larger window size unless told
 * otherwise, with its errors watched. `prepare` readies the context before
 * the page opens (a clock, routes). The caller closes the context.
 */
export async function watchedPage(
  browser: Browser,
  opts: { viewport?: ViewportSize; bypassCSP?: boolean; prepare?: (context: BrowserContext) => Promise<unknown> } = {},
): Promise<WatchedPage> {
  const context = await browser.newContext({ viewport: opts.viewport ?? { width: 1366, height: 768 }, bypassCSP: opts.bypassCSP });
  await opts.prepare?.(context);
  const page = await context.newPage();
  return { context, page, errors: watchErrors(page) };
}

/** A chat link the page opens is noted in `chats` and goes nowhere: nothing leaves this machine. */
export const noteChats = (context: BrowserContext, chats: string[]) =>
  context.route('https://wa.me/**', (route) => {
    chats.push(route.request().url());
    return route.abort();
  });

/**
 * Collects page errors and console errors, so a test can fail on them. A
 * refusal of the core is an answer, not an error, but a command asked again
 * after it answered "not available in this version" is one.
 */
export function watchErrors(page: Page): string[] {
  const errors: string[] = [];
  const missing = new Set<string>();
  page.on('pageerror', (e) => errors.push(String(e)));
  page.on('console', (m) => {
    if (m.type() !== 'error') return;
    if (/Failed to load resource: the server responded with a status of 400/.test(m.text())) return;
    errors.push(m.text());
  });
  const ipcCommand = (url: string) => /\/ipc\/([a-z_]+)$/.exec(new URL(url).pathname)?.[1];
  // Each page load asks afresh; an answer read after a reload belongs to the old page.
  let load = 0;
  page.on('framenavigated', (frame) => {
    if (frame === page.mainFrame()) {
      missing.clear();
      load += 1;
    }
  });
  page.on('request', (req) => {
    const cmd = ipcCommand(req.url());
    if (cmd && missing.has(cmd)) errors.push(`${cmd} asked again after "not available in this version"`);
  });
  page.on('response', (res) => {
    const cmd = ipcCommand(res.url());
    if (!cmd || res.status() !== 400) return;
    const asked = load;
    res.text().then((body) => {
      if (asked === load && body.includes(`not available in this version: ${cmd}`)) missing.add(cmd);
    }, () => {});
  });
  return errors;
}

/**
 * Presses a print button twice with the print window stubbed, and answers how
 * often it printed and what the prints left behind: page rules and the body's mark.
 */
export async function printTwice(page: Page, button: Locator): Promise<{ printed: number; rules: number; marked: boolean }> {
  await page.evaluate(() => {
    const w = window as unknown as { printed: number };
    w.printed = 0;
    window.print = () => {
      w.printed += 1;
    };
  });
  await button.click();
  await button.click();
  // Each print cleans up as soon as its print window closes.
  await page.waitForFunction(() => (window as unknown as { printed: number }).printed >= 2);
  return page.evaluate(() => ({
    printed: (window as unknown as { printed: number }).printed,
    rules: [...document.querySelectorAll('style')].filter((s) => s.textContent?.includes('@page')).length,
    marked: document.body.classList.contains('printing-invoice'),
  }));
}

/** A sheet as the browser printed it: its pages, its text as laid out, and where the words stand on the paper (mm). */
export interface PrintedSheet {
  pages: number;
  text: string;
  pageWidthMm: number;
  /** The leftmost and rightmost edge of any word, over all pages. */
  leftMm: number;
  rightMm: number;
  /** Pages with no word on them. */
  blankPages: number;
}

const PT_MM = 25.4 / 72;

/**
 * Presses a print button with the print window stubbed for that one print, and prints the page to
 * a PDF (build/e2e-artifacts/<name>.pdf) as it stood when the print was asked
 * for: the body's marks and the page rules of that moment.
 */
export async function printedSheet(page: Page, button: Locator, name: string): Promise<PrintedSheet> {
  type Asked = { marks: string; rules: string };
  await page.evaluate(() => {
    const w = window as unknown as { printAsked?: Asked };
    delete w.printAsked;
    const stubbed = window.print;
    window.print = () => {
      window.print = stubbed;
      const rules = [...document.querySelectorAll('style')].map((s) => s.textContent ?? '').filter((t) => t.includes('@page'));
      w.printAsked = { marks: document.body.className, rules: rules.join('\n') };
    };
  });
  await button.click();
  await page.waitForFunction(() => !!(window as unknown as { printAsked?: Asked }).printAsked);
  // The print cleaned up behind it; the PDF is made in the state it printed.
  const marksBefore = await page.evaluate(() => {
    const asked = (window as unknown as { printAsked: Asked }).printAsked;
    const style = document.createElement('style');
    style.nonce = document.querySelector<HTMLStyleElement>('style[nonce]')?.nonce ?? '';
    style.id = 'e2e-print-rule';
    style.textContent = asked.rules;
    document.head.appendChild(style);
    const before = document.body.className;
    document.body.className = asked.marks;
    return before;
  });
  mkdirSync(artifactsDir, { recursive: true });
  const path = join(artifactsDir, `${name}.pdf`);
  try {
    await page.pdf({ path, preferCSSPageSize: true, printBackground: true });
  } finally {
    await page.evaluate((before) => {
      document.getElementById('e2e-print-rule')?.remove();
      document.body.className = before;
    }, marksBefore);
  }
  const pages = Number(/Pages:\s+(\d+)/.exec(execFileSync('pdfinfo', [path]).toString())?.[1] ?? 0);
  const text = execFileSync('pdftotext', ['-layout', path, '-']).toString();
  const boxes = execFileSync('pdftotext', ['-bbox', path, '-']).toString();
  const pageWidth = Number(/<page width="([\d.]+)"/.exec(boxes)?.[1] ?? 0);
  let left = Infinity;
  let right = -Infinity;
  let blankPages = 0;
  for (const one of boxes.split('<page ').slice(1)) {
    const words = [...one.matchAll(/<word xMin="([\d.]+)" yMin="[\d.]+" xMax="([\d.]+)"/g)];
    if (words.length === 0) blankPages += 1;
    for (const w of words) {
      left = Math.min(left, Number(w[1]));
      right = Math.max(right, Number(w[2]));
    }
  }
  return { pages, text, pageWidthMm: pageWidth * PT_MM, leftMm: left * PT_MM, rightMm: right * PT_MM, blankPages };
}

/** Whether the sheet's words run from one margin of the paper to the other. */
export const acrossPage = (s: PrintedSheet, marginMm: number) => s.leftMm < marginMm + 4 && s.rightMm > s.pageWidthMm - marginMm - 4;

/** A photographed supplier bill: a 4×3 picture put into the purchase entry's file box. */
const BILL_PHOTO = Buffer.from(
  'iVBORw0KGgoAAAANSUhEUgAAAAQAAAADCAIAAAA7ljmRAAAAEklEQVR4nGP4z8DAwMDAxAADAA4WAQHbWqN1AAAAAElFTkSuQmCC',
  'base64',
);
export const attachBillPhoto = (entry: Locator) =>
  entry.locator('input[type=file]').setInputFiles({ name: 'bill.png', mimeType: 'image/png', buffer: BILL_PHOTO });
