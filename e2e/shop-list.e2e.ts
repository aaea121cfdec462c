// A damaged shop list on the real core: the core rebuilds it from the shop
// folders at start, and the page tells the shopkeeper once.
import { mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import type { Browser } from 'playwright-core';
import { contains, hasCount } from './lib/assert';
import { launchBrowser, screenshot, settled, startScreenGone, watchedPage } from './lib/browser';
import { startCore, START_TIMEOUT_MS, type RunningCore } from './lib/core';
import { openNewShop } from './lib/signup';
import { en, hi } from './lib/texts';

let browser: Browser;

beforeAll(async () => {
  browser = await launchBrowser();
});

afterAll(async () => {
  await browser?.close();
});

describe('a shop list that does not read', () => {
  it('is rebuilt at start and the layout says so once, in English and Hindi', async () => {
    const dataDir = mkdtempSync(join(tmpdir(), 'tavrelon-e2e-'));
    let core: RunningCore | null = await startCore(START_TIMEOUT_MS, { dataDir });
    const { context, page, errors } = await watchedPage(browser, { viewport: { width: 1366, height: 800 } });
    try {
      await openNewShop(page, core.url);
      const layoutReady = () => page.locator('nav [aria-current="page"]').waitFor();
      await layoutReady();
      const notice = page.getByRole('status').filter({ hasText: en.shopListRebuiltT });
      await hasCount(notice, 0);

      // The same port: the page's stored sign-in belongs to its address.
      const port = Number(new URL(core.origin).port);
      // Off the page first, so its polls do not run into the stopped core or
      // carry the old run's token to the new one.
      await page.goto('about:blank');
      await core.stop();
      core = null;
      writeFileSync(join(dataDir, 'shops.json'), '{"active":"","shops":[');
      core = await startCore(START_TIMEOUT_MS, { dataDir, port });
      await page.goto(core.url);
      await layoutReady();
      await contains(notice, en.shopListRebuilt);
      // The start screen fades out over the layout; the layout is judged once it has gone.
      await startScreenGone(page);
      await settled(page);
      await screenshot(page, 'shop-list-rebuilt-en');
      await page.getByRole('button', { name: 'Language / भाषा' }).click();
      await contains(page.getByRole('status'), hi.shopListRebuilt);
      await settled(page);
      await screenshot(page, 'shop-list-rebuilt-hi');

      // Told once: a reload of the page on the same run shows it no more.
      await page.reload();
      await layoutReady();
      await hasCount(page.getByRole('status').filter({ hasText: hi.shopListRebuiltT }), 0);
      // A reload cuts the open event stream short; that is the only error allowed.
      expect(errors.filter((e) => !e.includes('net::ERR_INCOMPLETE_CHUNKED_ENCODING'))).toEqual([]);
    } finally {
      await context.close();
      await core?.stop();
      rmSync(dataDir, { recursive: true, force: true });
      rmSync(`${dataDir}-config`, { recursive: true, force: true });
    }
  });
});
