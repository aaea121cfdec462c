// Coupons at the counter on the real core: a one-customer coupon applied for
// that customer and taken off again when the bill goes to someone else, an
// open coupon applied in its place and saved with the bill, its use counted;
// the coupon row looked at in English and Hindi at the shop's window sizes.
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import type { Browser, BrowserContext, Page } from 'playwright-core';
import { contains, focused, hasCount, noteShown, visible } from './lib/assert';
import { launchBrowser, setLang, settled, shots, watchedPage } from './lib/browser';
import { ipc, ipcOk, withRealCore, type RunningCore } from './lib/core';
import { openNewShop } from './lib/signup';
import { billingEn, billingHi } from '../web/billing/dict';
import { loyaltyEn, loyaltyHi } from '../web/loyalty/dict';
import { en, hi } from './lib/texts';

let browser: Browser;
beforeAll(async () => {
  browser = await launchBrowser();
});
afterAll(async () => {
  await browser?.close();
});

const KURTA = '8901000000509';

async function seed(core: RunningCore): Promise<void> {
  const product = {
    id: null, name: 'Cotton Kurta', variant: 'M', category: 'Clothes', barcode: KURTA, sku: '', unit: 'Pcs',
    pricePaise: 100000, mrpPaise: 100000, purchasePricePaise: 0, gstRate: 0, hsn: '', loose: false, trackStock: true,
    stock: 20, minStockAlert: 0, discount: 0, quickItem: false,
  };
  for (const [cmd, args] of [
    ['save_product', { product }],
    ['add_customer', { name: 'Asha Verma', phone: '9876500011' }],
    ['add_customer', { name: 'Ravi Kumar', phone: '9123456780' }],
    ['coupon_save', { coupon: { code: 'asha 200', title: 'For Asha', kind: 'flat', flatPaise: 20000, customerId: 1 } }],
    ['coupon_save', { coupon: { code: 'WELCOME10', title: 'Welcome', kind: 'percent', percent: 10, maxDiscountPaise: 15000 } }],
  ] as const) {
    const r = await ipc(core, cmd, args);
    expect(r.ok, `${cmd}: ${JSON.stringify(r.body)}`).toBe(true);
  }
}

const scanBox = (page: Page) => page.locator('input[data-scan-target]').first();

/** Picks a customer by F2 and typed keys; Enter picks once the answer to the whole text is in, so this waits for the scan box. */
async function pickCustomer(page: Page, query: string, name: string): Promise<void> {
  await page.keyboard.press('F2');
  const picker = page.getByRole('dialog', { name: billingEn.keyCustomers });
  await picker.getByLabel(billingEn.customerSearch).click();
  await page.keyboard.type(query, { delay: 60 });
  await visible(picker.getByRole('button', { name: new RegExp(name) }));
  await page.keyboard.press('Enter');
  await hasCount(picker, 0);
  await focused(scanBox(page));
}

describe('coupons at the counter on the real core', () => {
  const real = withRealCore();
  let context: BrowserContext;
  let page: Page;
  let errors: string[];

  beforeAll(async () => {
    ({ context, page, errors } = await watchedPage(browser));
  });
  afterAll(async () => {
    await context?.close();
  });
  const applyCoupon = async (typed: string) => {
    await page.getByRole('button', { name: billingEn.applyCoupon }).click();
    const box = page.getByLabel(billingEn.couponCode);
    await focused(box);
    await page.keyboard.type(typed);
    await page.keyboard.press('Enter');
  };

  it('applies a coupon, drops a one-customer coupon for another customer and saves the bill', async () => {
    const { core } = real;
    await openNewShop(page, core.url);
    await seed(core);
    await page.reload();
    await visible(scanBox(page));

    await pickCustomer(page, '98765000', 'Asha Verma');
    await page.keyboard.type(KURTA);
    await page.keyboard.press('Enter');
    await hasCount(page.getByTestId('cart-line'), 1);

    // Typed in small letters with a space; the core finds ASHA200 and takes ₹200 off.
    await applyCoupon('asha 200');
    await visible(page.getByText(`${billingEn.coupon} ASHA200`));
    await contains(page.locator('[data-testid="to-pay"]'), '₹800.00');
    await settled(page);
    await shots(page, 'counter-coupon-applied-en');

    // The bill goes to Ravi: the coupon is checked again and taken off.
    await pickCustomer(page, 'ravi', 'Ravi Kumar');
    await noteShown(page, `${billingEn.couponRemoved}: this coupon is for Asha Verma only`);
    await hasCount(page.getByText(`${billingEn.coupon} ASHA200`), 0);
    await contains(page.locator('[data-testid="to-pay"]'), '₹1,000.00');

    // A wrong code answers in the box; an open coupon goes on in its place.
    await applyCoupon('NOSUCH');
    await visible(page.getByText('no coupon with the code NOSUCH'));
    await page.keyboard.press('Control+a');
    await page.keyboard.type('welcome10');
    await page.keyboard.press('Enter');
    await visible(page.getByText(`${billingEn.coupon} WELCOME10`));
    await contains(page.locator('[data-testid="to-pay"]'), '₹900.00');

    await page.keyboard.press('F12');
    await visible(page.locator('[data-screen="bill-saved"]'));
    const list = (await ipc(core, 'coupon_list', { filter: 'counter' })).body as { code: string; used: number; discountGivenPaise: number }[];
    expect(list.map((c) => [c.code, c.used, c.discountGivenPaise])).toEqual([['WELCOME10', 1, 10000], ['ASHA200', 0, 0]]);
    const bills = (await ipc(core, 'bills_since', { fromMs: 0 })).body as unknown[];
    expect(bills).toMatchObject([{ totalPaise: 90000, customer: { id: 2 }, extra: { couponCode: 'WELCOME10', couponDiscountPaise: 10000 } }]);
    expect(errors).toEqual([]);
  });

  it('draws the coupon row whole in Hindi', async () => {
    await page.keyboard.press('Enter');
    await setLang(page, 'hi');
    await visible(scanBox(page));
    await page.keyboard.type(KURTA);
    await page.keyboard.press('Enter');
    await hasCount(page.getByTestId('cart-line'), 1);
    await page.getByRole('button', { name: billingHi.applyCoupon }).click();
    await focused(page.getByLabel(billingHi.couponCode));
    await page.keyboard.type('WELCOME10');
    await page.keyboard.press('Enter');
    await visible(page.getByText(`${billingHi.coupon} WELCOME10`));
    await settled(page);
    await shots(page, 'counter-coupon-applied-hi');
    expect(errors).toEqual([]);
  });
});

describe('points given back at the counter on the real core', () => {
  const real = withRealCore();
  let context: BrowserContext;
  let page: Page;
  let errors: string[];

  beforeAll(async () => {
    ({ context, page, errors } = await watchedPage(browser));
  });
  afterAll(async () => {
    await context?.close();
  });

  it('clearing the cart gives back the points of its unused points note', async () => {
    const { core } = real;
    await openNewShop(page, core.url);
    await seed(core);
    await ipcOk(core, 'save_loyalty_settings', { settings: { enabled: true, otpWhatsapp: false } });
    await ipcOk(core, 'loyalty_set_member', { customerId: 1, status: 'in' });
    await ipcOk(core, 'loyalty_adjust', { customerId: 1, points: 200, reason: 'opening points' });
    const note = await ipcOk(core, 'redeem_points', { customerId: 1, points: 100, billPaise: 100000 });
    expect(note.number).toMatch(/^PTS-\d+$/);
    const balance = async () => ((await ipcOk(core, 'customer_points', { customerId: 1 })).balance as number);
    expect(await balance()).toBe(100);

    // The bill in progress carries the note, as the redeem dialog leaves it.
    await page.reload();
    await visible(scanBox(page));
    await page.keyboard.type(KURTA);
    await page.keyboard.press('Enter');
    await hasCount(page.getByTestId('cart-line'), 1);
    let open: Record<string, unknown> | null = null;
    await expect.poll(async () => {
      open = JSON.parse((await ipc(core, 'load_open_cart')).body as string) as Record<string, unknown> | null;
      return Array.isArray(open?.items) && (open.items as unknown[]).length;
    }).toBe(1);
    await ipcOk(core, 'save_open_cart', {
      json: JSON.stringify({ ...open!, creditNote: { id: note.id, number: note.number, remainingPaise: 10000 } }),
    });
    await page.reload();
    await visible(page.getByText(billingEn.pointsLine, { exact: true }));

    await page.getByRole('button', { name: billingEn.clearBill }).click();
    await page.getByRole('button', { name: billingEn.yesClear }).click();
    await hasCount(page.getByTestId('cart-line'), 0);
    await expect.poll(balance).toBe(200);
    expect((await ipc(core, 'find_credit_note', { number: note.number })).body).toBeNull();
    expect(errors).toEqual([]);
  });
});

describe('loyalty screens, card and counter line on the real core', () => {
  const real = withRealCore();
  let context: BrowserContext;
  let page: Page;
  let errors: string[];

  beforeAll(async () => {
    ({ context, page, errors } = await watchedPage(browser, {
      prepare: async (context) => {
        // A chat link opens as a browser tab; nothing leaves this machine.
        await context.route('https://wa.me/**', (route) => route.fulfill({ status: 200, body: 'chat' }));
      },
    }));
  });
  afterAll(async () => {
    await context?.close();
  });
  const nav = (label: string) => page.locator('nav').getByRole('button', { name: label }).click();
  /** The loyalty screen lives in the Grow hub's loyalty tab. */
  const openLoyalty = async (words: Record<string, string>) => {
    await nav(words.navLoyalty);
    await page.getByTestId('grow-hub').getByRole('tab', { name: new RegExp(words.growTabLoyalty) }).click();
  };
  const queued = async (core: RunningCore) =>
    ((await ipc(core, 'wa_queue', { status: '', limit: 50 })).body as { body: string; kind: string }[])
      .filter((m) => m.kind === 'loyalty').map((m) => m.body.split('\n')[2]);

  it('joins from the customers screen with welcome points and queues one welcome', async () => {
    const { core } = real;
    await openNewShop(page, core.url);
    await seed(core);
    await ipcOk(core, 'save_loyalty_settings', { settings: { enabled: true, otpWhatsapp: false, welcomePoints: 50 } });
    const wa = await ipcOk(core, 'wa_settings');
    await ipcOk(core, 'wa_save_settings', { settings: { ...wa, mode: 'linked', linked: { ...(wa.linked as object), knownCustomersOnly: false } } });
    await page.reload();
    await nav(en.navCustomers);
    await page.getByText('Asha Verma').first().click();
    await page.getByRole('button', { name: en.loyaltyCard }).click();
    const card = page.getByRole('dialog', { name: 'Asha Verma' });
    await visible(card.getByText(loyaltyEn.loyNotMember));
    await card.getByRole('button', { name: loyaltyEn.loyJoin }).click();
    await noteShown(page, 'Joined: 50 welcome points added');
    await visible(card.getByRole('button', { name: loyaltyEn.loyLeave }));
    await expect.poll(() => queued(core)).toHaveLength(1);
    expect((await queued(core))[0]).toMatch(/^Welcome to \*.* Rewards\*!/);
    // The owner sees the tier by hand and the points button.
    await visible(card.getByText(loyaltyEn.loyTierByHand));
    await visible(card.getByRole('button', { name: loyaltyEn.loyAdjust }));

    // March alone sends 3-1, which the core keeps as 03-01.
    await card.getByLabel(loyaltyEn.loyBirthdayMonth).selectOption('3');
    await expect.poll(async () => ((await ipcOk(core, 'customer_loyalty', { customerId: 1 })).member as { birthday: string }).birthday).toBe('03-01');
    await settled(page);
    await shots(page, 'loyalty-card-en');
    await page.keyboard.press('Escape');
    await hasCount(card, 0);
    expect(errors).toEqual([]);
  });

  it('shows the counter line and takes points off the bill', async () => {
    const { core } = real;
    await ipcOk(core, 'loyalty_adjust', { customerId: 1, points: 300, reason: 'opening points' });
    await nav(en.navBilling);
    await visible(scanBox(page));
    await pickCustomer(page, '98765000', 'Asha Verma');
    await page.keyboard.type(KURTA);
    await page.keyboard.press('Enter');
    await hasCount(page.getByTestId('cart-line'), 1);
    const line = page.getByTestId('loyalty-line');
    await visible(line.getByRole('button', { name: '350 points (₹350)' }));
    // The open coupon entry offers the customer's own coupons.
    await page.getByRole('button', { name: billingEn.applyCoupon }).click();
    await visible(page.getByRole('group', { name: loyaltyEn.loyCustomerCoupons }).getByRole('button', { name: /ASHA200/ }));
    await page.keyboard.press('Escape');
    await settled(page);
    await shots(page, 'counter-loyalty-line-en');

    await line.getByRole('button', { name: loyaltyEn.pointsUse }).click();
    const dialog = page.getByRole('dialog', { name: 'Use points · Asha Verma' });
    await visible(dialog.getByText(loyaltyEn.loyMaxThisBill));
    await settled(page);
    await shots(page, 'counter-redeem-en');
    await dialog.getByRole('button', { name: 'Take ₹350 off' }).click();
    await noteShown(page, 'Points worth ₹350 are on the bill');
    // Points are named as points on the counter, in both languages.
    await visible(page.getByText(billingEn.pointsLine, { exact: true }));
    await hasCount(page.getByText(/PTS-/), 0);
    await hasCount(line.getByRole('button', { name: loyaltyEn.pointsUse }), 0);
    await settled(page);
    await shots(page, 'counter-points-en');
    await setLang(page, 'hi');
    await visible(page.getByText(billingHi.pointsLine, { exact: true }));
    await settled(page);
    await shots(page, 'counter-points-hi');
    await setLang(page, 'en');
    await visible(page.getByText(billingEn.pointsLine, { exact: true }));
    expect(errors).toEqual([]);
  });

  it('keeps coupons, offers and tiers, and draws every tab in both languages', async () => {
    const { core } = real;
    await openLoyalty(en);
    const screen = page.getByTestId('loyalty-screen');
    await screen.getByRole('tab', { name: loyaltyEn.loyTabCoupons }).click();
    await visible(screen.getByText('ASHA200'));
    // "Make a code" asks with the title's first letters.
    await screen.getByRole('button', { name: loyaltyEn.couponNew }).click();
    const editor = page.getByRole('dialog', { name: loyaltyEn.couponNew });
    await editor.getByLabel(loyaltyEn.couponTitle).fill('Diwali offer: 10% off');
    await editor.getByRole('button', { name: loyaltyEn.couponGenerate }).click();
    await expect.poll(async () => /^DIWAL[A-Z0-9]{6}$/.test(await editor.getByLabel(billingEn.couponCode).inputValue())).toBe(true);
    await editor.getByRole('button', { name: 'Save', exact: true }).click();
    await hasCount(editor, 0);
    await screen.getByRole('tab', { name: loyaltyEn.loyTabOffers }).click();
    await screen.getByRole('button', { name: loyaltyEn.offerNew }).click();
    const offer = page.getByRole('dialog', { name: loyaltyEn.offerNew });
    await offer.getByLabel(en.offerName).first().fill('Double points');
    await offer.getByRole('button', { name: loyaltyEn.loyDay_0 }).click();
    await offer.getByRole('button', { name: loyaltyEn.loyDay_0 }).click();
    await offer.getByRole('button', { name: 'Save', exact: true }).click();
    await hasCount(offer, 0);
    expect(((await ipc(core, 'loyalty_offers')).body as { days: number }[])[0].days).toBe(0);
    await screen.getByRole('tab', { name: loyaltyEn.loyTabTiers }).click();
    await screen.getByRole('button', { name: loyaltyEn.tierNew }).click();
    const tier = page.getByRole('dialog', { name: loyaltyEn.tierNew });
    await tier.getByLabel(loyaltyEn.tierName).fill('Diamond');
    await tier.getByRole('button', { name: 'Save', exact: true }).click();
    await hasCount(tier, 0);

    // The whole-number field refuses 12.5 and sends nothing.
    await screen.getByRole('tab', { name: loyaltyEn.loyTabSettings }).click();
    const box = page.getByLabel(loyaltyEn.loyaltyMin);
    await box.fill('12.5');
    await box.blur();
    await visible(page.getByText(loyaltyEn.loyWholeNumber));
    expect(((await ipcOk(core, 'loyalty_settings')).minRedeem as number)).not.toBe(125);

    for (const [lang, words, l] of [['en', en, loyaltyEn], ['hi', hi, loyaltyHi]] as const) {
      if (lang === 'hi') await setLang(page, 'hi');
      await openLoyalty(words);
      for (const tab of ['Coupons', 'Rewards', 'Offers', 'Tiers', 'Settings']) {
        await page.getByTestId('loyalty-screen').getByRole('tab', { name: l[`loyTab${tab}`] }).click();
        await settled(page);
        await shots(page, `loyalty-${tab.toLowerCase()}-${lang}`);
      }
    }
    // The counter's line, its redeem dialog and the card, in Hindi.
    await nav(hi.navCustomers);
    await page.getByText('Asha Verma').first().click();
    await page.getByRole('button', { name: hi.loyaltyCard }).click();
    await visible(page.getByRole('dialog', { name: 'Asha Verma' }));
    await settled(page);
    await shots(page, 'loyalty-card-hi');
    await page.keyboard.press('Escape');
    await nav(hi.navBilling);
    await visible(page.getByTestId('loyalty-line'));
    await settled(page);
    await shots(page, 'counter-loyalty-line-hi');
    expect(errors).toEqual([]);
  });
});
