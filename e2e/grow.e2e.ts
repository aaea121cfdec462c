// The Grow hub on the real core, tried as a new shop's owner would: the
// guide followed from the dashboard, the customer list and a profile with
// who brought the customer, the feedback tab's reply texts and the loyalty
// panels; each tab looked at in both languages at the shop's window sizes;
// then a cashier, who gets the loyalty tab alone.
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import type { Browser, BrowserContext, Page, Request } from 'playwright-core';
import { contains, hasCount, noteShown, visible } from './lib/assert';
import { drawn, launchBrowser, setLang, settled, shots, watchedPage } from './lib/browser';
import { ipc, ipcOk, withRealCore, type RunningCore } from './lib/core';
import { openNewShop } from './lib/signup';
import { en, hi } from './lib/texts';
import { loyaltyEn, loyaltyHi } from '../web/loyalty/dict';

const DAY = 86_400_000;

let browser: Browser;
beforeAll(async () => {
  browser = await launchBrowser();
});
afterAll(async () => {
  await browser?.close();
});

async function bill(core: RunningCore, customerId: number | null, totalPaise: number, at: number): Promise<void> {
  await ipcOk(core, 'save_bill', {
    draft: {
      customerId,
      lines: [{ productId: 0, name: 'Basmati Rice 5kg', variant: '', pricePaise: totalPaise, qty: 1, discount: 0, discountType: 'FIXED', totalPaise }],
      subtotalPaise: totalPaise, discountPaise: 0, taxPaise: 0, addedTaxPaise: 0, roundOffPaise: 0, totalPaise,
      paymentMode: 'CASH', cashGivenPaise: totalPaise, gstLines: [],
      extra: { paidNowPaise: 0, prevDuePaise: 0, gstOff: true, buyerName: '', buyerGstin: '', billDate: at },
    },
  });
}

async function customer(core: RunningCore, name: string, phone: string): Promise<number> {
  const made = await ipcOk(core, 'add_customer_full', { name, phone, address: '', openingPaise: 0, openingNote: '' });
  return (made.customer as { id: number }).id;
}

async function seed(core: RunningCore): Promise<{ asha: number; ravi: number }> {
  await ipcOk(core, 'update_shop', {
    form: { name: 'Sharma General Store', address: '12 Main Bazaar', phone: '9811122233', gstin: '07AAACS1234F1ZU', gstType: 'REGULAR', gstExclusive: false, gstDefaultRate: 0, roundOff: true },
  });
  const now = Date.now();
  const asha = await customer(core, 'Asha Verma', '9876500011');
  const ravi = await customer(core, 'Ravi Kumar', '9876500022');
  const meena = await customer(core, 'Meena Joshi', '9876500033');
  await customer(core, 'Pooja Mehta', '9876500044');
  for (const d of [2, 9, 16, 40, 70]) await bill(core, asha, 85_000, now - d * DAY);
  await bill(core, ravi, 42_000, now - 3 * DAY);
  for (const d of [120, 150, 170]) await bill(core, meena, 30_000, now - d * DAY);
  await bill(core, null, 20_000, now - DAY);
  return { asha, ravi };
}

describe('the Grow hub on the real core', () => {
  const real = withRealCore();
  let context: BrowserContext;
  let page: Page;
  let errors: string[];
  const hub = () => page.getByTestId('grow-hub');
  const tab = (name: string) => hub().getByRole('tab', { name: new RegExp(`^${name}`) });
  const openGrow = (label = en.navLoyalty) => page.locator('nav').getByRole('button', { name: label }).click();
  let ids: { asha: number; ravi: number };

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

  it('follows the guide, records who brought a customer and keeps the guide hidden once hidden', async () => {
    const { core } = real;
    await openNewShop(page, core.url);
    ids = await seed(core);
    await page.reload();
    await openGrow();
    const guide = page.getByRole('region', { name: en.guideTitle });
    await contains(guide, '0 of 5 steps done');
    await contains(hub().getByTestId('segment-regular'), en.segRegular);
    await hasCount(hub().getByTestId('segment-no_visits'), 1);
    await shots(page, 'grow-dashboard-en');

    // The review step opens the feedback tab, where the link is set.
    await guide.getByRole('button', { name: new RegExp(en.guideReview) }).click();
    await visible(page.getByRole('heading', { name: en.fbTitle }));
    await visible(page.getByRole('note').filter({ hasText: en.fbOpenAutomations }));
    const replies = page.getByRole('region', { name: en.fbReplies });
    await hasCount(replies.getByRole('button', { name: en.autoSave }), 0);
    await contains(replies.getByTestId('reply-preview'), 'Thank you Priya! We are so happy you liked shopping at Sharma General Store.');
    await replies.getByLabel(en.fbGoogleLink).fill('https://g.page/r/sharma/review ');
    expect(await replies.getByLabel(en.fbGoogleLink).inputValue()).toBe('https://g.page/r/sharma/review');
    await contains(replies.getByTestId('reply-preview'), 'tell others on Google: https://g.page/r/sharma/review');
    await shots(page, 'grow-feedback-en');
    await replies.getByRole('button', { name: en.autoSave }).click();
    await noteShown(page, 'Saved', { exact: true });
    const stored = await ipcOk(core, 'grow_settings');
    expect(stored.googleReviewLink).toBe('https://g.page/r/sharma/review');
    expect(stored.thanksMessage).toContain('Thank you {name}!');
    await hasCount(replies.getByRole('button', { name: en.autoSave }), 0);

    await tab(en.growTabDashboard).click();
    await contains(guide, '1 of 5 steps done');

    // A group tile opens the list on that group; a row opens the profile.
    await hub().getByTestId('segment-no_visits').click();
    await hasCount(page.getByRole('button', { name: /Pooja Mehta/ }), 1);
    await hasCount(page.getByRole('button', { name: /Asha Verma/ }), 0);
    await page.getByRole('button', { name: en.growAll }).click();
    await hasCount(page.getByRole('button', { name: /Asha Verma/ }), 1);
    await shots(page, 'grow-customers-en');
    await page.getByRole('button', { name: /Asha Verma/ }).first().click();
    const panel = page.getByRole('dialog', { name: 'Asha Verma' });
    await contains(panel, en.growLast6);
    const referrer = panel.getByRole('region', { name: en.refBroughtBy });
    await referrer.getByRole('button', { name: en.refAdd }).click();
    // One letter asks nothing; once "ma" has answered with Ravi Kumar, Asha Verma, who matches too, is not offered.
    const searched: string[] = [];
    const onAsk = (r: Request) => {
      if (r.url().endsWith('/ipc/crm_customers')) searched.push((r.postDataJSON() as { filter: { search: string } }).filter.search);
    };
    page.on('request', onAsk);
    await referrer.getByLabel(en.growSearch).fill('a');
    await referrer.getByLabel(en.growSearch).fill('ma');
    await visible(referrer.getByRole('button', { name: /Ravi Kumar/ }));
    page.off('request', onAsk);
    expect(searched).toEqual(['ma']);
    await hasCount(referrer.getByRole('button', { name: /Asha Verma/ }), 0);
    await referrer.getByLabel(en.growSearch).fill('Ravi');
    await referrer.getByRole('button', { name: /Ravi Kumar/ }).click();
    await noteShown(page, en.refSaved, { exact: true });
    await contains(referrer, 'Ravi Kumar');
    expect((await ipcOk(core, 'crm_profile', { id: ids.asha })).referredById).toBe(ids.ravi);
    await settled(page);
    await shots(page, 'grow-profile-en');
    await page.keyboard.press('Escape');
    await hasCount(panel, 0);

    await tab(en.growTabLoyalty).click();
    await visible(page.getByTestId('loyalty-overview'));
    await contains(page.getByTestId('loyalty-overview'), en.loyNoMembers);
    await shots(page, 'grow-loyalty-overview-en');

    for (const [key, name] of [['growTabCampaigns', 'campaigns'], ['growTabAutomations', 'automations']] as const) {
      await tab(en[key]).click();
      await settled(page);
      await shots(page, `grow-${name}-en`);
    }
    await tab(en.growTabDashboard).click();
    await guide.getByRole('button', { name: en.guideHide }).click();
    await hasCount(guide, 0);
    expect(await page.evaluate(() => localStorage.getItem('tv.grow.guide.hidden'))).toBe('1');
    await page.reload();
    await openGrow();
    await visible(hub().getByTestId('segment-regular'));
    await hasCount(page.getByRole('region', { name: en.guideTitle }), 0);
    expect(errors).toEqual([]);
  });

  it('switches loyalty on from the header, lists the members and draws every tab in Hindi', async () => {
    const { core } = real;
    const loyaltySwitch = hub().getByRole('switch', { name: en.growLoyaltySwitch });
    await loyaltySwitch.click();
    await noteShown(page, en.growLoyaltyNowOn);
    await contains(tab(en.growTabLoyalty), en.growOn);
    expect((await ipcOk(core, 'loyalty_settings')).enabled).toBe(true);
    await ipcOk(core, 'loyalty_set_member', { customerId: ids.asha, status: 'in' });
    await tab(en.growTabLoyalty).click();
    await page.getByTestId('loyalty-screen').getByRole('tab', { name: loyaltyEn.loyTabMembers, exact: true }).click();
    await contains(page.getByTestId('loyalty-members'), 'Asha Verma');
    await shots(page, 'grow-loyalty-members-en');

    await setLang(page, 'hi');
    await openGrow(hi.navLoyalty);
    for (const [key, name] of [['growTabDashboard', 'dashboard'], ['growTabCustomers', 'customers'], ['growTabCampaigns', 'campaigns'],
      ['growTabAutomations', 'automations'], ['growTabFeedback', 'feedback'], ['growTabLoyalty', 'loyalty']] as const) {
      await tab(hi[key]).click();
      await expect.poll(() => tab(hi[key]).getAttribute('aria-selected')).toBe('true');
      await drawn(page);
      await shots(page, `grow-${name}-hi`);
    }
    await page.getByTestId('loyalty-screen').getByRole('tab', { name: loyaltyHi.loyTabMembers, exact: true }).click();
    await contains(page.getByTestId('loyalty-members'), 'Asha Verma');
    await settled(page);
    await shots(page, 'grow-loyalty-members-hi');
    await tab(hi.growTabCustomers).click();
    await page.getByRole('button', { name: /Asha Verma/ }).first().click();
    await contains(page.getByRole('dialog', { name: 'Asha Verma' }), hi.refBroughtBy);
    await settled(page);
    await shots(page, 'grow-profile-hi');
    await setLang(page, 'en');
    expect(errors).toEqual([]);
  });

  it('gives a cashier the Grow entry with the loyalty tab alone', async () => {
    const { core } = real;
    const perms = { modes: ['CASH', 'UPI'], maxDisc: 0, returns: false, reports: false, cost: false, inventory: false, udhaar: false, edits: 'none', editMin: 10 };
    await ipcOk(core, 'save_user', { form: { user: { id: null, name: 'Asha', perms: { ...perms, role: 'owner', reports: true, cost: true, inventory: true, udhaar: true, modes: ['CASH', 'UPI', 'UDHAAR'], maxDisc: 100, returns: true, edits: 'all' }, isActive: true }, pin: '4826' } });
    const cashier = await ipcOk(core, 'save_user', { form: { user: { id: null, name: 'Ravi', perms: { ...perms, role: 'cashier' }, isActive: true }, pin: '5931' } });
    await ipcOk(core, 'unlock_counter', { id: cashier.id, pin: '5931' });
    expect((await ipc(core, 'crm_dashboard')).ok).toBe(false);
    await page.reload();
    await openGrow();
    await hasCount(hub().getByRole('tablist').first().getByRole('tab'), 1);
    await visible(page.getByTestId('loyalty-overview'));
    await hasCount(hub().getByRole('switch'), 0);
    await contains(tab(en.growTabLoyalty), en.growOn);
    await shots(page, 'grow-cashier-en');
    expect(errors).toEqual([]);
  });
});
