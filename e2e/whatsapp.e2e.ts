// The header's WhatsApp chip on the real core: away while automatic sending
// is off, then, once a sending mode is saved, the day's count against the
// day's limit, the queued messages and the link that still needs doing.
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import type { Browser, BrowserContext, Page } from 'playwright-core';
import { readdirSync, writeFileSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { contains, focused, hasCount, noteShown, visible } from './lib/assert';
import { launchBrowser, setLang, settled, shots, watchedPage } from './lib/browser';
import { startFakeCloud, type FakeCloud } from './lib/cloudApi';
import { ipcOk, withRealCore } from './lib/core';
import { repoRoot } from './lib/paths';
import { WAIT_MS } from './lib/wait';
import { openNewShop } from './lib/signup';
import { en as coreEn, hi as coreHi } from '../web/core/dict';
import { billsEn } from '../web/bills/dict';
import { settingsEn } from '../web/settings/dict';
import { waEn, waHi } from '../web/wa/dict';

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
  let context: BrowserContext;
  let page: Page;
  let errors: string[];
  const chip = () => page.locator('header').getByRole('button', { name: /^WhatsApp \d+\/\d+/ });

  beforeAll(async () => {
    ({ context, page, errors } = await watchedPage(browser));
  });
  afterAll(async () => {
    await context?.close();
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
    // The chip's name: its words and the count waiting.
    await expect.poll(() => chip().getAttribute('aria-label')).toBe('WhatsApp 0/40 2');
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

/** A send waits for the worker's tick and the spacing of at least 8 seconds, on top of a loaded machine's pace. */
const SEND_WAIT = WAIT_MS + 20_000;

// The WhatsApp screen, the outbox and the bill buttons against the real core
// with the stand-in link program and the fake Cloud API.
describe('the WhatsApp screen on the real core', () => {
  const env: Record<string, string> = { TAVRELON_TEST_WA_BRIDGE: join(repoRoot, 'build', 'tavrelon_fake_bridge') };
  let cloud: FakeCloud;
  beforeAll(async () => {
    cloud = await startFakeCloud();
    env.TAVRELON_WA_CLOUD_URL = cloud.url;
  });
  afterAll(async () => {
    await cloud?.close();
  });
  const real = withRealCore({ env });
  let context: BrowserContext;
  let page: Page;
  let errors: string[];
  let meenaBill: { id: number; label: string };

  const nav = (label: string) => page.locator('nav').getByRole('button', { name: label, exact: true }).click();
  const tab = (name: string) => page.getByRole('tab', { name }).click();
  const outbox = () => page.getByTestId('wa-outbox');
  const row = (text: string) => outbox().locator('li', { hasText: text });
  const toast = (text: string) => noteShown(page, text, { exact: true });
  /** The stand-in reads its script from the shop folder at each start. */
  const shopFile = (name: string) => {
    const dbs = readdirSync(real.core.dataDir, { recursive: true, encoding: 'utf8' }).filter((f) => f.endsWith('tavrelon.db'));
    expect(dbs).toHaveLength(1);
    return join(real.core.dataDir, dirname(dbs[0]), name);
  };
  const script = (lines: string[]) => writeFileSync(shopFile('wa-standin-script.txt'), lines.join('\n') + '\n');

  beforeAll(async () => {
    ({ context, page, errors } = await watchedPage(browser));
  });
  afterAll(async () => {
    await context?.close();
  });

  it('links Channel 1 as a new owner would, and the test message is sent', async () => {
    const { core } = real;
    await openNewShop(page, core.url);
    script([
      'emit {"event":"qr","qr":"2@stand-in-qr"}', 'wait-file qr-seen', 'emit {"event":"connected","me":"919876500000"}',
      'send ok', 'send fail not_on_whatsapp This number is not on WhatsApp', 'send fail timeout WhatsApp took too long',
    ]);
    await nav(coreEn.navWhatsApp);
    await visible(page.locator('[data-screen="whatsapp"]'));
    await settled(page);
    await shots(page, 'wa-connect-off-en');

    await page.getByRole('radio', { name: /^Channel 1/ }).click();
    await toast(settingsEn.saved);
    await page.getByRole('button', { name: waEn.waLinkButton }).click();
    await visible(page.getByTestId('wa-qr').locator('svg'));
    await settled(page);
    await shots(page, 'wa-link-en');
    // The phone scans only once the code has been looked at.
    writeFileSync(shopFile('qr-seen'), '');
    await toast('WhatsApp linked: +919876500000');
    await hasCount(page.getByTestId('wa-link-dialog'), 0);
    await contains(page.getByTestId('wa-link-badge'), 'Connected +919876500000');

    // Sends come quicker than a real shop's pace, so the test does not wait minutes.
    const settings = await ok(core, 'wa_settings', {});
    // No quiet hours: the check may run at any hour of the day.
    await ok(core, 'wa_save_settings', {
      settings: { ...settings, linked: { ...(settings.linked as object), minGapSecs: 8, maxGapSecs: 9, warmup: false, quietFrom: 0, quietTo: 0 } },
    });

    await tab(waEn.waTabSend);
    await page.getByLabel(waEn.waTestTo).fill('98765 43210');
    await page.getByRole('button', { name: waEn.waSendTest }).click();
    await toast(waEn.waTestQueued);
    await tab(waEn.waTabMessages);
    await expect.poll(() => row(waEn.waKind_test).innerText(), { timeout: SEND_WAIT }).toContain(waEn.waSt_sent);
    expect(errors).toEqual([]);
  });

  it('shows problems, hurries a waiting message, and the header chip opens the outbox', async () => {
    const { core } = real;
    const ravi = await ok(core, 'add_customer', { name: 'Ravi', phone: '9876500011' });
    const sita = await ok(core, 'add_customer', { name: 'Sita', phone: '9876500012' });
    await ok(core, 'wa_pause', { paused: true });
    await ok(core, 'wa_enqueue', {
      messages: [
        { phone: '919876500011', kind: 'custom', body: 'Diwali offer', customerId: ravi.id },
        { phone: '919876500012', kind: 'custom', body: 'New stock', customerId: sita.id },
      ],
    });
    await ok(core, 'wa_optout', { phone: '919876500011', out: true });
    await contains(row('Ravi'), waEn.waSt_skipped);
    await ok(core, 'wa_pause', { paused: false });

    const sitaRow = row('Sita');
    await expect.poll(() => sitaRow.innerText(), { timeout: SEND_WAIT }).toContain(waEn.waSt_failed);
    await contains(sitaRow, 'This number is not on WhatsApp');
    await visible(sitaRow.getByRole('button', { name: waEn.waRetry }));

    // A try that fails for a while waits for later and offers Send now, which makes it due.
    const asha = await ok(core, 'add_customer', { name: 'Asha', phone: '9876500013' });
    await ok(core, 'wa_enqueue', { messages: [{ phone: '919876500013', kind: 'custom', body: 'Stock is in', customerId: asha.id }] });
    const ashaRow = row('Asha');
    await expect.poll(() => ashaRow.innerText(), { timeout: SEND_WAIT }).toContain('Goes after');
    expect(await ashaRow.getByRole('button', { name: waEn.waRetry }).count()).toBe(0);
    await ashaRow.getByRole('button', { name: waEn.waSendNow }).click();
    await toast(waEn.waSendNowToast);
    await contains(ashaRow, waEn.waQueuedAt);

    await outbox().getByRole('radio', { name: waEn.waSt_problems }).click();
    await hasCount(outbox().locator('li'), 2);
    await contains(outbox(), 'Ravi');
    await contains(outbox(), 'Sita');
    await outbox().getByRole('radio', { name: billsEn.allModes, exact: true }).click();

    await page.locator('header').getByRole('button', { name: /^WhatsApp \d+\/\d+/ }).click();
    const dialog = page.getByRole('dialog', { name: coreEn.waOutbox });
    await visible(dialog.getByTestId('wa-outbox'));
    await contains(dialog, 'Today 1 / 40');
    await settled(page);
    await shots(page, 'wa-outbox-en');
    await page.keyboard.press('Escape');
    await hasCount(dialog, 0);

    for (const [name, shot] of [[waEn.waTabPace, 'pace'], [waEn.waTabSend, 'send'], [waEn.waTabMessages, 'messages'], [waEn.waTabConnect, 'connect']]) {
      await tab(name);
      await settled(page);
      await shots(page, `wa-${shot}-en`);
    }
    expect(errors).toEqual([]);
  });

  it('in Hindi: each tab and the link dialog with its QR', async () => {
    await page.getByRole('button', { name: waEn.waUnlink }).click();
    await contains(page.getByTestId('wa-link-badge'), coreEn.waLink_logged_out);
    script(['emit {"event":"qr","qr":"2@stand-in-qr"}']);
    await setLang(page, 'hi');
    await nav(coreHi.navWhatsApp);
    await visible(page.locator('[data-screen="whatsapp"]'));
    for (const [name, shot] of [[waHi.waTabPace, 'pace'], [waHi.waTabSend, 'send'], [waHi.waTabMessages, 'messages'], [waHi.waTabConnect, 'connect']]) {
      await tab(name);
      await settled(page);
      await shots(page, `wa-${shot}-hi`);
    }
    await page.getByRole('button', { name: waHi.waLinkButton }).click();
    await visible(page.getByTestId('wa-qr').locator('svg'));
    await settled(page);
    await shots(page, 'wa-link-hi');
    await page.getByTestId('wa-link-dialog').getByRole('button', { name: coreHi.cancel, exact: true }).click();
    await page.locator('header').getByRole('button', { name: /^WhatsApp \d+\/\d+/ }).click();
    await visible(page.getByTestId('wa-outbox'));
    await settled(page);
    await shots(page, 'wa-outbox-hi');
    await page.keyboard.press('Escape');
    await setLang(page, 'en');
    expect(errors).toEqual([]);
  });

  it('sends a bill from the bills screen and the saved-bill panel; a second send is the duplicate notice', async () => {
    const { core } = real;
    const meena = await ok(core, 'add_customer', { name: 'Meena', phone: '9988776655' });
    const salt = await ok(core, 'save_product', {
      product: {
        id: null, name: 'Tata Salt', variant: '', category: 'Grocery', barcode: '8901001', sku: '', unit: 'Pcs', pricePaise: 2800,
        mrpPaise: 2800, purchasePricePaise: 0, gstRate: 0, hsn: '', loose: false, trackStock: true, stock: 50, minStockAlert: 2,
        discount: 0, quickItem: false,
      },
    });
    const line = { productId: salt.id, name: 'Tata Salt', variant: '', pricePaise: 2800, qty: 1, discount: 0, discountType: 'FIXED', totalPaise: 2800 };
    const saved = await ok(core, 'save_bill', {
      draft: {
        customerId: meena.id, lines: [line], subtotalPaise: 2800, discountPaise: 0, taxPaise: 0, addedTaxPaise: 0, roundOffPaise: 0,
        totalPaise: 2800, paymentMode: 'CASH', cashGivenPaise: 2800,
        extra: { paidNowPaise: 0, prevDuePaise: 0, gstOff: false, buyerName: '', buyerGstin: '', billDate: null },
      },
    });
    meenaBill = { id: saved.id as number, label: saved.label as string };

    // The link is down: the message waits, and the tracker says why.
    await nav(coreEn.navBills);
    const detail = page.getByTestId('bill-detail');
    await contains(detail, `#${meenaBill.label}`);
    await detail.getByRole('button', { name: billsEn.billsWhatsApp }).click();
    await toast(coreEn.waQueuedToast);
    await contains(detail.getByTestId('wa-tracker'), waEn.waTrackNotLinked);
    await detail.getByRole('button', { name: billsEn.billsWhatsApp }).click();
    await toast(coreEn.waDuplicateToast);

    for (const lang of ['en', 'hi'] as const) {
      const w = lang === 'en' ? waEn : waHi;
      const core2 = lang === 'en' ? coreEn : coreHi;
      await nav(core2.navBilling);
      await page.locator('input[data-scan-target]').first().fill('8901001');
      await page.keyboard.press('Enter');
      await hasCount(page.getByTestId('cart-line'), 1);
      await page.keyboard.press('F12');
      const panel = page.locator('[data-screen="bill-saved"]');
      await visible(panel);
      // No customer on the bill: the number panel asks for one; Meena is found by her digits.
      for (const round of [1, 2]) {
        await panel.getByRole('button', { name: w.sendWhatsApp }).click();
        const mobile = panel.getByLabel(w.waSendBillMobile);
        await focused(mobile);
        await mobile.fill('+91 99887-76655');
        expect(await mobile.inputValue()).toBe('9988776655');
        await panel.getByRole('button', { name: w.waSendBillButton }).click();
        if (round === 1) {
          await visible(panel.getByTestId('wa-tracker'));
          await contains(panel.getByTestId('wa-tracker'), w.waTrackNotLinked);
        } else {
          await toast(core2.waDuplicateToast);
        }
      }
      await settled(page);
      await shots(page, `wa-saved-panel-${lang}`, { mayCut: ['.receipt-sep', '.receipt-line-name'] });
      if (lang === 'en') await setLang(page, 'hi');
    }
    await setLang(page, 'en');
    expect(errors).toEqual([]);
  });

  it('"Business API" without an id only marks the form; Test connection waits for a save', async () => {
    const { core } = real;
    await nav(coreEn.navWhatsApp);
    await page.getByRole('radio', { name: /^Business API/ }).click();
    await visible(page.getByRole('button', { name: coreEn.save, exact: true }));
    expect((await ok(core, 'wa_settings', {})).mode).toBe('linked');
    const verify = page.getByRole('button', { name: waEn.waVerify });
    expect(await verify.isDisabled()).toBe(true);
    await page.getByLabel(waEn.waPhoneNumberId).fill('106540352242922');
    await page.getByLabel(waEn.waAccessToken).fill('EAAtesttoken1234');
    await page.getByRole('button', { name: coreEn.save, exact: true }).click();
    await toast(settingsEn.saved);
    expect(await verify.isDisabled()).toBe(false);
    await verify.click();
    await contains(page.getByTestId('wa-verify'), '✓ Sharma Kirana Store · +91 98765 43210 · quality GREEN · TIER_1K');
    expect(cloud.requests.some((r) => r.startsWith('GET /') && r.includes('106540352242922'))).toBe(true);
    expect(errors).toEqual([]);
  });
});
