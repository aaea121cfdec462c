// The header's WhatsApp chip on the real core: away while automatic sending
// is off, then, once a sending mode is saved, the day's count against the
// day's limit, the queued messages and the link that still needs doing.
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import type { Browser, Page } from 'playwright-core';
import { hasCount, visible } from './lib/assert';
import { launchBrowser, setLang, settled, shots, watchErrors } from './lib/browser';
import { ipcOk, withRealCore } from './lib/core';
import { openNewShop } from './lib/signup';
import { en as coreEn, hi as coreHi } from '../web/core/dict';

let browser: Browser;
beforeAll(async () => {
  browser = await launchBrowser();
});
afterAll(async () => {
  await browser?.close();
});

const ok = ipcOk;

describe('the WhatsApp chip on the real core', () => {
  const real = withRealCore();
  let page: Page;
  let errors: string[];
  const chip = () => page.locator('header').getByRole('button', { name: /^WhatsApp \d+\/\d+/ });

  beforeAll(async () => {
    const context = await browser.newContext({ viewport: { width: 1366, height: 768 } });
    page = await context.newPage();
    errors = watchErrors(page);
  });

  it('stays away while sending is off, and shows the linked mode\'s day once it is on', async () => {
    const { core } = real;
    await openNewShop(page, core.url);
    await visible(page.locator('header'));
    await hasCount(chip(), 0);

    const settings = await ok(core, 'wa_settings', {});
    const linked = { ...(settings.linked as object), knownCustomersOnly: false };
    await ok(core, 'wa_save_settings', { settings: { ...settings, mode: 'linked', linked } });
    const queued = await ok(core, 'wa_enqueue', {
      messages: [
        { phone: '+91 98765 43210', kind: 'bill', body: 'Bill 1' },
        { phone: '919876500011', kind: 'bill', body: 'Bill 2' },
      ],
    });
    expect((queued as unknown as { outcome: string }[]).map((q) => q.outcome)).toEqual(['queued', 'queued']);

    // The save and the queue each tell the page; no reload is needed.
    await visible(chip());
    await expect.poll(() => chip().textContent()).toBe('WhatsApp 0/402');
    // No device is linked yet: the chip asks for attention and says why.
    expect(await chip().getAttribute('title')).toBe(coreEn.waLink_);
    const status = await ok(core, 'wa_status', {});
    expect(status).toMatchObject({ mode: 'linked', paused: false, limitToday: 40, stats: { queued: 2, sentToday: 0 } });

    await settled(page);
    await shots(page, 'wa-chip-en');
    await setLang(page, 'hi');
    await visible(chip());
    expect(await chip().getAttribute('title')).toBe(coreHi.waLink_);
    await settled(page);
    await shots(page, 'wa-chip-hi');
    await setLang(page, 'en');

    // Paused, the chip gives the reason instead.
    await ok(core, 'wa_pause', { paused: true });
    await expect.poll(() => chip().getAttribute('title')).toBe('Paused by the shop');

    // Off again, it goes away.
    await ok(core, 'wa_save_settings', { settings: { ...settings, mode: 'off' } });
    await hasCount(chip(), 0);
    expect(errors).toEqual([]);
  });
});
