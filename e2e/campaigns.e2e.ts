// The campaign and automation tabs of the Grow hub on the real core, tried as
// a new shop's owner would: a ready offer sent to the new customers with
// WhatsApp linked in name only (the messages wait in the queue), the campaign
// listed with what is still waiting and its results drawer; then win back
// and joining switched on and the join poster printed; each step looked at
// in both languages at the shop's window sizes.
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import type { Browser, BrowserContext, Page } from 'playwright-core';
import { contains, noteShown, visible } from './lib/assert';
import { launchBrowser, printedSheet, printTwice, setLang, settled, shots, watchedPage } from './lib/browser';
import { ipcOk, withRealCore, type RunningCore } from './lib/core';
import { openNewShop } from './lib/signup';
import { en, hi } from './lib/texts';

let browser: Browser;
beforeAll(async () => {
  browser = await launchBrowser();
});
afterAll(async () => {
  await browser?.close();
});

async function customerWithBill(core: RunningCore, name: string, phone: string, totalPaise: number): Promise<void> {
  const made = await ipcOk(core, 'add_customer_full', { name, phone, address: '', openingPaise: 0, openingNote: '' });
  await ipcOk(core, 'save_bill', {
    draft: {
      customerId: (made.customer as { id: number }).id,
      lines: [{ productId: 0, name: 'Basmati Rice 5kg', variant: '', pricePaise: totalPaise, qty: 1, discount: 0, discountType: 'FIXED', totalPaise }],
      subtotalPaise: totalPaise, discountPaise: 0, taxPaise: 0, addedTaxPaise: 0, roundOffPaise: 0, totalPaise,
      paymentMode: 'CASH', cashGivenPaise: totalPaise, gstLines: [],
      extra: { paidNowPaise: 0, prevDuePaise: 0, gstOff: true, buyerName: '', buyerGstin: '' },
    },
  });
}

describe('campaigns and automations on the real core', () => {
  const real = withRealCore();
  let context: BrowserContext;
  let page: Page;
  let errors: string[];
  const dialog = () => page.getByRole('dialog');
  const openTab = async (lang: 'en' | 'hi', tab: 'campaigns' | 'automations') => {
    const texts = lang === 'en' ? en : hi;
    await page.locator('nav').getByRole('button', { name: texts.navLoyalty }).click();
    await page.getByRole('tab', { name: new RegExp(`^${texts[tab === 'campaigns' ? 'growTabCampaigns' : 'growTabAutomations']}`) }).click();
    await visible(page.locator(`[data-tab="${tab}"]`));
  };

  beforeAll(async () => {
    ({ context, page, errors } = await watchedPage(browser, {
      prepare: async (context) => {
        await context.route('https://wa.me/**', (route) => route.abort());
      },
    }));
  });
  afterAll(async () => {
    await context?.close();
  });

  it('sends the ready offer to the new customers, and the campaign shows what still waits', async () => {
    const { core } = real;
    await openNewShop(page, core.url);
    await ipcOk(core, 'update_shop', {
      form: { name: 'Sharma General Store', address: '12 Main Bazaar', phone: '9811122233', gstin: '07AAACS1234F1ZU', gstType: 'REGULAR', gstExclusive: false, gstDefaultRate: 0, roundOff: true },
    });
    await customerWithBill(core, 'Asha Verma', '9876500011', 85_000);
    await customerWithBill(core, 'Ravi Kumar', '9876500022', 42_000);
    const wa = await ipcOk(core, 'wa_settings');
    await ipcOk(core, 'wa_save_settings', { settings: { ...wa, mode: 'linked', linked: { ...(wa.linked as object), knownCustomersOnly: false } } });
    await page.reload();

    await openTab('en', 'campaigns');
    await visible(page.getByText(en.campEmptyTitle));
    await page.getByRole('button', { name: en.campFirst }).click();
    await dialog().getByRole('button', { name: new RegExp(`^${en.segNew}`) }).click();
    await contains(dialog().locator('[data-who-count]'), en.campWillGet.replace('{n}', '2'));
    await dialog().getByRole('button', { name: en.campNext, exact: true }).click();
    await dialog().getByRole('button', { name: en.ctpl_offer, exact: true }).click();
    await contains(dialog().locator('[data-preview]'), 'Hi Asha! 🎉');
    await dialog().getByRole('button', { name: en.campNext, exact: true }).click();
    await visible(dialog().locator('[data-pace="campPaceToday"]'));
    await dialog().getByRole('button', { name: en.campSendTo.replace('{n}', '2') }).click();
    await visible(dialog().getByText(en.campQueued.replace('{n}', '2')));
    await dialog().getByRole('button', { name: en.campSeeResults }).click();

    const row = page.locator('[data-campaigns="list"] tbody tr').first();
    await contains(row, `${en.ctpl_offer} · `);
    await contains(row.locator('[data-sent]'), '2');
    await contains(row.locator('[data-sent]'), en.campStillSending.replace('{n}', '2'));
    const queued = await ipcOk(core, 'campaign_list') as unknown as { results: { queued: number; sent: number } }[];
    expect(queued[0].results).toMatchObject({ queued: 2, sent: 0 });

    await row.click();
    await visible(page.locator('[data-recipients] li'));
    await contains(page.locator('[data-recipients]'), en.campStWaiting);
    await page.keyboard.press('Escape');
    expect(errors).toEqual([]);
  });

  it('switches on win back and joining, and prints the QR poster', async () => {
    await openTab('en', 'automations');
    const winBack = page.locator('[data-automation="win_back"]');
    await winBack.locator('label', { has: page.getByRole('switch') }).first().click();
    await noteShown(page, en.autoNowOn, { exact: true });
    await contains(winBack.locator('[data-preview]'), 'Reply STOP');

    const join = page.locator('[data-join]');
    await join.locator('label', { has: page.getByRole('switch') }).first().click();
    await noteShown(page, en.autoNowOn, { exact: true });
    await join.getByRole('button', { name: en.joinPrintPoster }).click();
    const poster = dialog().locator('[data-poster]');
    await contains(poster, 'Sharma General Store');
    await contains(poster, '+91 9811122233');
    const qr = poster.locator('img');
    await visible(qr);
    expect(await qr.getAttribute('src')).toMatch(/^data:image\/svg\+xml/);
    // On paper: one A4 page, the poster's words centred on it.
    const sheet = await printedSheet(page, dialog().getByRole('button', { name: en.joinPrint }), 'grow-poster-print');
    expect(sheet).toMatchObject({ pages: 1, blankPages: 0 });
    expect(Math.abs((sheet.leftMm + sheet.rightMm) / 2 - sheet.pageWidthMm / 2), JSON.stringify(sheet)).toBeLessThan(5);
    expect(sheet.rightMm - sheet.leftMm, JSON.stringify(sheet)).toBeGreaterThan(120);
    for (const words of ['Sharma General Store', '+91 9811122233']) expect(sheet.text).toContain(words);
    const printed = await printTwice(page, dialog().getByRole('button', { name: en.joinPrint }));
    expect(printed).toEqual({ printed: 2, rules: 0, marked: false });
    await page.keyboard.press('Escape');
    expect(errors).toEqual([]);
  });

  it('draws the campaign and automation screens whole in both languages', async () => {
    for (const lang of ['en', 'hi'] as const) {
      const texts = lang === 'en' ? en : hi;
      await setLang(page, lang);
      await openTab(lang, 'campaigns');
      await settled(page);
      await shots(page, `grow-campaigns-${lang}`);
      await page.locator('[data-campaigns="list"] tbody tr').first().click();
      await visible(page.locator('[data-recipients] li'));
      await settled(page);
      await shots(page, `grow-campaign-drawer-${lang}`);
      await page.keyboard.press('Escape');

      await page.getByRole('button', { name: texts.campNew }).click();
      await visible(dialog().locator('[data-wizard="who"] [data-who-count]'));
      await contains(dialog().locator('[data-who-count]'), '2');
      await settled(page);
      await shots(page, `grow-wizard-who-${lang}`);
      await dialog().getByRole('button', { name: texts.campNext, exact: true }).click();
      await visible(dialog().locator('[data-wizard="message"]'));
      await settled(page);
      await shots(page, `grow-wizard-message-${lang}`);
      await dialog().getByRole('button', { name: texts.campNext, exact: true }).click();
      await visible(dialog().locator('[data-wizard="send"]'));
      await settled(page);
      await shots(page, `grow-wizard-send-${lang}`);
      await page.keyboard.press('Escape');

      await openTab(lang, 'automations');
      await visible(page.locator('[data-automation="win_back"]'));
      await settled(page);
      await shots(page, `grow-automations-${lang}`);
      await page.locator('[data-automation="stamps"]').scrollIntoViewIfNeeded();
      // The cards scroll in their own box: the page, with the header and the navigation, stays put.
      expect(await page.evaluate(() => {
        const root = document.scrollingElement!;
        return [root.scrollHeight - root.clientHeight, window.scrollY];
      })).toEqual([0, 0]);
      await shots(page, `grow-automation-card-${lang}`);
      await page.locator('[data-join]').getByRole('button', { name: texts.joinPrintPoster }).click();
      await visible(dialog().locator('[data-poster] img'));
      await settled(page);
      await shots(page, `grow-join-poster-${lang}`);
      await page.keyboard.press('Escape');
    }
    await setLang(page, 'en');
    expect(errors).toEqual([]);
  });
});
