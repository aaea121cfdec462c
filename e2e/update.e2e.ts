// The updater end to end: a copy of the program in a folder of its own, in
// serve mode, finds an update at a loopback update service, refuses a
// tampered package, and installs a good one into its folder and comes back
// as the new program.
import { execFileSync } from 'node:child_process';
import { copyFileSync, existsSync, mkdirSync, mkdtempSync, readdirSync, readFileSync, rmSync, statSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import type { Browser, Page } from 'playwright-core';
import { launchBrowser, setLang, shots, watchErrors, watchedPage } from './lib/browser';
import { coreBinary, startCore, type RunningCore } from './lib/core';
import { signUp } from './lib/signup';
import { en, hi } from './lib/texts';
import { FIRST_CHECK_MS } from '../web/core/update';
import { startUpdateService, type UpdateService } from './lib/update-service';

const fill = (text: string, values: Record<string, string>) =>
  text.replace(/\{(\w+)\}/g, (_, k: string) => values[k] ?? '');

let browser: Browser;
let root: string;
let app: string;
let service: UpdateService;
let core: RunningCore;
let half: number;

/** The program folder as names and sizes, so a change shows. */
function folder(): string[] {
  return readdirSync(app).sort().map((name) => `${name}:${statSync(join(app, name)).size}`);
}

beforeAll(async () => {
  browser = await launchBrowser();
  root = mkdtempSync(join(tmpdir(), 'tavrelon-update-'));
  app = join(root, 'tavrelon');
  mkdirSync(app);
  // Without its debug sections the program is a few MB, so the download's
  // pace does not hang on the machine's load.
  copyFileSync(coreBinary, join(app, 'tavrelon'));
  execFileSync('strip', ['--strip-debug', join(app, 'tavrelon')]);
  execFileSync('chmod', ['755', join(app, 'tavrelon')]);
  // The package: the same program (so the page can come back) and a note.
  const next = join(root, 'next');
  mkdirSync(next);
  copyFileSync(join(app, 'tavrelon'), join(next, 'tavrelon'));
  execFileSync('chmod', ['755', join(next, 'tavrelon')]);
  writeFileSync(join(next, 'update-note.txt'), 'installed by the update\n');
  execFileSync('zip', ['-0', '-q', '-j', join(root, 'tavrelon.zip'), join(next, 'tavrelon'), join(next, 'update-note.txt')]);
  const pkg = readFileSync(join(root, 'tavrelon.zip'));
  half = Math.floor(pkg.length / 2);
  service = await startUpdateService(pkg);
  service.offer('9.9.9', '1. Faster bill search\n2. New day report • Fixes for printing');
  core = await startCore(60_000, {
    binary: join(app, 'tavrelon'),
    env: { TAVRELON_UPDATE_URL: `${service.url}/latest.json`, TAVRELON_UPDATE_PUBKEY: service.publicKey },
  });
}, 120_000);

afterAll(async () => {
  await core?.stop();
  await browser?.close();
  await service?.close();
  if (root) rmSync(root, { recursive: true, force: true });
});

const dialog = (page: Page) => page.getByRole('dialog');

async function openAbout(page: Page, d: Record<string, string>) {
  await page.locator('nav').getByRole('button', { name: d.navSettings }).click();
  await page.getByRole('navigation', { name: d.navSettings }).getByRole('button', { name: d.aboutApp, exact: true }).click();
}

describe('the updater against a loopback update service', () => {
  it('offers the update after 20 s, refuses a tampered package, and installs a good one', async () => {
    // The page's 20 s before its first check pass on its own clock, not in waiting.
    const first = await watchedPage(browser, { prepare: (context) => context.clock.install() });
    const { context } = first;
    let { page, errors } = first;
    // Found at the very first start, the update waits for the counter: no
    // dialog over the language chooser, sign-up or the first-run wizard.
    const checked = page.waitForResponse((r) => r.url().endsWith('/ipc/update_check'));
    await page.goto(core.url);
    const english = page.getByRole('button', { name: 'English' });
    await english.waitFor();
    await page.clock.fastForward(FIRST_CHECK_MS);
    expect((await checked).status()).toBe(200);
    await page.evaluate(() => new Promise((r) => requestAnimationFrame(() => r(null))));
    expect(await dialog(page).count()).toBe(0);
    await english.click();
    await signUp(page, '98765 43210', 'counter1');
    await page.getByRole('heading', { name: en.obShopTitle }).waitFor();
    expect(await dialog(page).count()).toBe(0);
    await page.getByRole('button', { name: 'Set up later' }).click();
    // Once the counter is open and free the dialog shows, and the keys stay at the counter.
    const title = fill(en.updTitle, { v: '9.9.9' });
    await dialog(page).getByRole('heading', { name: title }).waitFor();
    expect(await dialog(page).evaluate((d) => d.contains(document.activeElement))).toBe(false);
    expect(await dialog(page).locator('li').allTextContents()).toEqual(['Faster bill search', 'New day report', 'Fixes for printing']);
    await shots(page, 'update-available-en');

    await dialog(page).getByRole('button', { name: en.updLater }).click();
    const chip = page.locator('header').getByRole('button', { name: fill(en.updChip, { v: '9.9.9' }) });
    await chip.waitFor();
    await shots(page, 'update-chip-en');
    await openAbout(page, en);
    await page.getByRole('switch', { name: en.pilotUpdates }).waitFor();
    await shots(page, 'update-about-en');

    // A tampered package: the security words, and the folder as it was.
    const before = folder();
    service.mode('tampered');
    await chip.click();
    await dialog(page).getByRole('button', { name: en.updNow }).click();
    await dialog(page).getByText(en.updErrSignature).waitFor();
    await shots(page, 'update-signature-en');
    expect(folder()).toEqual(before);

    // The first try drops, the second pauses part-way, then the install.
    service.mode('drop-first', half);
    await dialog(page).getByRole('button', { name: en.updTryAgain }).click();
    await dialog(page).getByText(fill(en.updRetrying, { n: '2' })).waitFor();
    await shots(page, 'update-retrying-en');
    await dialog(page).locator('[data-update-size]').waitFor();
    await shots(page, 'update-downloading-en');
    service.resume();
    // Room for a stalled try and its retry on a busy machine, where the short
    // installing step can also pass between two looks: the note it leaves counts.
    const installed = () => existsSync(join(app, 'update-note.txt'));
    await expect
      .poll(async () => installed() || (await dialog(page).getByText(en.updInstalling).isVisible()), { timeout: 150_000 })
      .toBe(true);
    await expect.poll(() => existsSync(join(app, 'update-note.txt')), { timeout: 90_000 }).toBe(true);
    // The new program reloads the page: the layout comes back with the dialog closed.
    await dialog(page).waitFor({ state: 'hidden', timeout: 90_000 });
    await page.locator('nav [aria-current="page"]').first().waitFor({ timeout: 90_000 });
    // The old program's connections end with it: those are not the page's faults.
    errors.splice(0, errors.length, ...errors.filter((e) => !/net::ERR_/.test(e)));
    expect(readFileSync(join(app, 'update-note.txt'), 'utf8')).toBe('installed by the update\n');
    expect(readdirSync(app).sort()).toEqual(['tavrelon', 'update-note.txt']);
    expect(readdirSync(root).sort()).toEqual(['next', 'tavrelon', 'tavrelon.zip']);
    expect(errors).toEqual([]);

    // Hindi, from the new program. A restarted desktop program opens a new
    // window, whose session storage is empty; a new tab stands for it, so the
    // version put off with "Later" is offered again.
    await setLang(page, 'hi');
    await page.close();
    page = await context.newPage();
    errors = watchErrors(page);
    const hiChecked = page.waitForResponse((r) => r.url().endsWith('/ipc/update_check'));
    await page.goto(core.url);
    // The page comes back on the screen it was left on: the counter is a click away.
    await page.locator('nav').getByRole('button', { name: hi.navBilling, exact: true }).click();
    // A line in the cart: the update waits in the header chip, not over the bill.
    await page.getByRole('button', { name: '₹10', exact: true }).click();
    await page.clock.fastForward(FIRST_CHECK_MS);
    await hiChecked;
    const hiChip = page.locator('header').getByRole('button', { name: fill(hi.updChip, { v: '9.9.9' }) });
    await hiChip.waitFor();
    expect(await dialog(page).count()).toBe(0);
    await shots(page, 'update-chip-hi');
    // Asked for, it asks for the bill to be finished first.
    await hiChip.click();
    await dialog(page).getByRole('heading', { name: fill(hi.updTitle, { v: '9.9.9' }) }).waitFor();
    await dialog(page).getByText(hi.updBillOpen).waitFor();
    await shots(page, 'update-available-hi');
    await dialog(page).getByRole('button', { name: hi.updLater }).click();
    service.offer(null);
    await openAbout(page, hi);
    await page.getByRole('button', { name: fill(hi.updChip, { v: '9.9.9' }) }).first().waitFor();
    await shots(page, 'update-about-hi');
    await page.locator('main').getByRole('button', { name: fill(hi.updChip, { v: '9.9.9' }) }).click();
    await dialog(page).getByRole('heading', { name: hi.updLatest }).waitFor();
    await shots(page, 'update-latest-hi');
    await dialog(page).getByRole('button', { name: hi.done }).click();

    service.offer('9.9.9', '1. Faster bill search');
    service.mode('tampered');
    await page.locator('main').getByRole('button', { name: hi.updCheckNow }).click();
    await dialog(page).getByRole('button', { name: hi.updNow }).click();
    await dialog(page).getByText(hi.updErrSignature).waitFor();
    await shots(page, 'update-signature-hi');
    service.mode('drop-all');
    await dialog(page).getByRole('button', { name: hi.updTryAgain }).click();
    await dialog(page).getByText(fill(hi.updRetrying, { n: '2' })).waitFor();
    await shots(page, 'update-retrying-hi');
    await dialog(page).getByText(hi.updErrOffline).waitFor();
    expect(errors).toEqual([]);
    await context.close();
  }, 600_000);
});
