// The cloud copy between PCs of one shop on real cores, with one local
// stand-in for the cloud that every PC's page reads and writes and a
// loopback account service: PC 1 sells and uploads, PC 2 logs in with the
// same number and gets the shop back through the restore screen, a bill made
// on the phone arrives when the window gets the focus again, both PCs bill
// and sync both ways until they agree, and a third PC restored from that
// copy shows the same. Drawn in both languages at the shop's window sizes.
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import type { Browser, Page, Route } from 'playwright-core';
import { contains, hasCount, noteShown, visible } from './lib/assert';
import { withAccountService } from './lib/accountService';
import { launchBrowser, setLang, settled, shots, startScreenGone, watchedPage, type WatchedPage } from './lib/browser';
import { ipcOk, withRealCore, type RealCore, type RunningCore } from './lib/core';
import { logIn, openNewShop } from './lib/signup';
import { en, hi } from '../web/core/dict';
import { setupEn, setupHi } from '../web/setup/dict';
import { suppliersEn } from '../web/suppliers/dict';
import { syncEn, syncHi } from '../web/sync/dict';

let browser: Browser;
beforeAll(async () => {
  browser = await launchBrowser();
});
afterAll(async () => {
  await browser?.close();
});

const NUMBER = '98765 43210';
const SHOP_NAME = 'Agarwal Kirana Store';
const PASSWORD = 'counter1';

const product = (name: string, barcode: string, pricePaise: number, stock: number) => ({
  id: null, name, variant: '', category: 'Grocery', barcode, sku: '', unit: 'Pcs', pricePaise, mrpPaise: pricePaise,
  purchasePricePaise: 0, gstRate: 0, hsn: '', loose: false, trackStock: true, stock, minStockAlert: 2, discount: 0, quickItem: false,
});

const draft = (lines: { productId: number; name: string; pricePaise: number; qty: number }[], paymentMode: string, customerId: number | null) => {
  const total = lines.reduce((s, l) => s + l.pricePaise * l.qty, 0);
  return {
    customerId,
    lines: lines.map((l) => ({ ...l, variant: '', discount: 0, discountType: 'FIXED', totalPaise: l.pricePaise * l.qty })),
    subtotalPaise: total, discountPaise: 0, taxPaise: 0, addedTaxPaise: 0, roundOffPaise: 0, totalPaise: total, paymentMode,
    cashGivenPaise: paymentMode === 'CASH' ? total : 0,
    extra: { paidNowPaise: 0, prevDuePaise: 0, gstOff: false, buyerName: '', buyerGstin: '', billDate: null },
  };
};

/** Holds the page's calls of one command until let go; `next` waits for the next one held. */
async function holdCalls(page: Page, cmd: string) {
  const held: Route[] = [];
  const handler = (route: Route) => void held.push(route);
  await page.route(`**/ipc/${cmd}`, handler);
  return {
    async next(): Promise<Route> {
      await expect.poll(() => held.length).toBeGreaterThan(0);
      return held.shift()!;
    },
    async release(): Promise<void> {
      for (const r of held.splice(0)) await r.continue();
      await page.unroute(`**/ipc/${cmd}`, handler);
    },
  };
}

/** Sends the page's local-cloud calls to `host`, whose data folder keeps the one cloud copy of the shop. */
async function shareCloud(page: Page, host: () => RunningCore): Promise<void> {
  for (const cmd of ['local_cloud_load', 'local_cloud_save']) {
    await page.route(`**/ipc/${cmd}`, async (route) => {
      const core = host();
      const res = await fetch(`${core.origin}/ipc/${cmd}`, {
        method: 'POST',
        headers: { Authorization: `Bearer ${core.token}`, 'Content-Type': 'application/json' },
        body: route.request().postData() ?? '{}',
      });
      await route.fulfill({ status: res.status, contentType: 'application/json', body: await res.text() });
    });
  }
}

// A call the test cut short, and the old page's calls once its core was started again.
const aborted = (e: string) => /net::ERR_FAILED|Failed to fetch|ERR_CONNECTION/.test(e);
const staleAfterRestart = (e: string) => /net::ERR_|status of 401/.test(e);

/**
 * Logs in on a PC that holds the shop's cloud copy and follows the restore
 * screen: a page held while it runs, a page that fails and is tried again
 * (in Hindi: a reload while it runs, then the core stopped midway and
 * started again), the last step held, then the layout.
 */
async function restoreTour(page: Page, real: RealCore, lang: 'en' | 'hi', bills: number): Promise<void> {
  const t = lang === 'en' ? { ...en, ...syncEn } : { ...hi, ...syncHi };
  await page.goto(real.core.url);
  await page.getByRole('button', { name: 'English' }).click();
  const pages = await holdCalls(page, 'restore_apply');
  await logIn(page, NUMBER, PASSWORD);
  let first = await pages.next();
  if (lang === 'hi') {
    // A reload while it runs starts it again.
    await first.abort();
    await setLang(page, 'hi');
    first = await pages.next();
  }
  await visible(page.getByRole('heading', { name: t.restoreTitle }));
  await first.continue();
  const items = await pages.next();
  await settled(page);
  await shots(page, `restore-running-${lang}`);
  let url = real.core.url;
  if (lang === 'hi') {
    url = (await real.restart()).url;
  }
  await items.abort();
  const retry = page.getByRole('button', { name: t.tryAgain });
  await visible(retry);
  await visible(page.getByRole('alert'));
  await settled(page);
  await shots(page, `restore-failed-${lang}`);
  await pages.release();
  const finish = await holdCalls(page, 'restore_finish');
  if (lang === 'hi') await page.goto(url);
  else await retry.click();
  const last = await finish.next();
  await contains(page.locator('li', { hasText: t.navBills }), String(bills));
  await settled(page);
  await shots(page, `restore-finishing-${lang}`);
  await last.continue();
  await finish.release();
  // PC 1 put its set-up off, so PC 2 offers it too: with the shop and its
  // kind as the cloud brought them, asking only for the UPI id it lacks.
  const later = page.getByRole('button', { name: lang === 'en' ? setupEn.setupLater : setupHi.setupLater });
  await later.waitFor();
  const brought = page.locator('[data-shop-brought]');
  await contains(brought, SHOP_NAME);
  await visible(page.getByText(lang === 'en' ? setupEn.bizKindFixed : setupHi.bizKindFixed));
  await hasCount(page.locator('input[name=shop-name]'), 0);
  await expect.poll(() => page.locator('input[name=shop-upi]').evaluate((e) => e === document.activeElement)).toBe(true);
  await startScreenGone(page);
  await settled(page);
  await shots(page, `restore-wizard-${lang}`);
  await later.click();
  await visible(page.locator('header'));
  await startScreenGone(page);
  if (lang === 'hi') await setLang(page, 'en');
}

/** Runs "Sync now" from the header until everything is up. */
async function syncAllUp(page: Page, core: RunningCore): Promise<void> {
  await page.locator('header').getByRole('button', { name: en.online }).click();
  const sync = page.getByRole('dialog', { name: en.syncTitle });
  await visible(sync);
  await expect.poll(async () => {
    if (await sync.getByRole('button', { name: en.syncNow }).isEnabled()) await sync.getByRole('button', { name: en.syncNow }).click();
    return ((await ipcOk(core, 'sync_status')) as { total: number }).total;
  }, { interval: 1_000 }).toBe(0);
  await contains(sync.getByTestId('sync-headline'), 'Everything is saved to the cloud');
  await page.keyboard.press('Escape');
  await hasCount(page.getByRole('dialog'), 0);
}

describe('the cloud copy on two PCs', () => {
  const accounts = withAccountService();
  const { env } = accounts;
  const pc1 = withRealCore({ env });
  const pc2 = withRealCore({ env });
  const pc3 = withRealCore({ env });
  const cloudHost = withRealCore({ env });
  const cloudDocs = async () => (await ipcOk(cloudHost.core, 'local_cloud_load')).docs as Record<string, Record<string, unknown>>;
  let pcs: WatchedPage[];
  let page1: Page;
  let page2: Page;
  let page3: Page;
  let errors1: string[];
  let errors2: string[];
  let errors3: string[];
  const seen: Record<string, unknown> = {};

  beforeAll(async () => {
    pcs = [await watchedPage(browser), await watchedPage(browser), await watchedPage(browser)];
    [{ page: page1, errors: errors1 }, { page: page2, errors: errors2 }, { page: page3, errors: errors3 }] = pcs;
    for (const page of [page1, page2, page3]) await shareCloud(page, () => cloudHost.core);
  });
  afterAll(async () => {
    for (const pc of pcs ?? []) await pc.context.close();
  });

  it('uploads what PC 1 sells', async () => {
    const { core } = pc1;
    await openNewShop(page1, core.url, NUMBER, PASSWORD);
    await startScreenGone(page1);
    await expect.poll(() => [...accounts.service.devices.values()]).toEqual(['M1']);
    const rice = await ipcOk(core, 'save_product', { product: product('Basmati Rice 1kg', '8901000000201', 12_000, 40) });
    const oil = await ipcOk(core, 'save_product', { product: product('Mustard Oil 1L', '8901000000202', 18_000, 20) });
    const ravi = await ipcOk(core, 'add_customer', { name: 'Ravi Kumar', phone: '9812345670' });
    await ipcOk(core, 'save_loyalty_settings', { settings: { enabled: true, otpWhatsapp: false } });
    await ipcOk(core, 'loyalty_set_member', { customerId: ravi.id, status: 'in' });
    const card = await ipcOk(core, 'save_bill', {
      draft: draft([{ productId: rice.id as number, name: 'Basmati Rice 1kg', pricePaise: 12_000, qty: 2 }], 'CARD', null),
    });
    const udhaar = await ipcOk(core, 'save_bill', {
      draft: draft([{ productId: oil.id as number, name: 'Mustard Oil 1L', pricePaise: 18_000, qty: 1 }], 'UDHAAR', ravi.id as number),
    });
    const supplier = await ipcOk(core, 'save_supplier', {
      supplier: { name: 'Agarwal Traders', contactPerson: '', phone: '9811122233', gstin: '', address: '', category: '', creditDays: 15, openingPaise: 0, notes: '' },
    });
    await ipcOk(core, 'save_purchase', {
      purchase: {
        supplierId: supplier.id, kind: 'PURCHASE', billNumber: 'AT-77', billDate: Date.now(), discountPaise: 0, otherChargesPaise: 0, note: '',
        lines: [{ itemId: rice.id, itemName: 'Basmati Rice 1kg', unit: 'Pcs', qty: 10, ratePaise: 9_000, taxPct: 0, sellingPricePaise: 12_000 }],
      },
    });
    const points = ((await ipcOk(core, 'customer_loyalty', { customerId: ravi.id })).member as { balance: number }).balance;
    expect(points).toBeGreaterThan(0);
    Object.assign(seen, { rice, oil, ravi, card, udhaar, points });
    // The shop's details and kind, saved without its set-up being finished.
    await ipcOk(core, 'update_shop', {
      form: { name: SHOP_NAME, address: '4 Station Road', phone: '9811100022', gstin: '', gstType: '', gstExclusive: false, gstDefaultRate: 0, roundOff: true },
    });
    await ipcOk(core, 'set_business_profile', { kind: 'kirana', modulesOn: [], modulesOff: [] });
    await ipcOk(core, 'set_upi_id', { upiId: 'gupta.kirana@okhdfc' });
    await ipcOk(core, 'set_daily_target', { paise: 1_500_000 });
    await page1.reload();
    await startScreenGone(page1);
    await syncAllUp(page1, core);
    expect(errors1).toEqual([]);

    seen.docs = await cloudDocs();
  });

  it('restores PC 2 in English: running, a failed page tried again, and the last step', async () => {
    await restoreTour(page2, pc2, 'en', 2);
    expect([...accounts.service.devices.values()].sort()).toEqual(['C2', 'M1']);
    expect(errors2.filter((e) => !aborted(e))).toEqual([]);
  });

  it('has on PC 2 the products, the due, the bills, the purchase and the points of PC 1', async () => {
    const { core } = pc2;
    const info = await ipcOk(core, 'shop_info');
    expect([info.name, info.upiId, info.dailyTargetPaise]).toEqual([SHOP_NAME, 'gupta.kirana@okhdfc', 1_500_000]);
    const stock = async (name: string) => ((await ipcOk(core, 'search_products', { query: name, limit: 5 })) as unknown as { stock: number }[])[0]?.stock;
    expect([await stock('Basmati'), await stock('Mustard')]).toEqual([48, 19]);
    const book = (await ipcOk(core, 'khata_book', { filter: { query: '', filter: 'ALL', sort: 'amount' } })) as { rows: { name: string; balancePaise: number }[] };
    expect(book.rows.find((r) => r.name === 'Ravi Kumar')?.balancePaise).toBe(18_000);
    const bills = (await ipcOk(core, 'list_bills', { filter: { offset: 0, limit: 20 } })) as { rows: { paymentMode: string }[] };
    expect(bills.rows.map((r) => r.paymentMode).sort()).toEqual(['CARD', 'UDHAAR']);
    const suppliers = (await ipcOk(core, 'list_suppliers', { query: '' })) as unknown as { supplier: { name: string }; balancePaise: number }[];
    expect(suppliers.map((r) => [r.supplier.name, r.balancePaise])).toEqual([['Agarwal Traders', 90_000]]);
    const ravi = (await ipcOk(core, 'search_customers', { query: '9812345670' })) as unknown as { id: number }[];
    // The points come with the first pulls after the restore.
    await expect.poll(async () => ((await ipcOk(core, 'customer_loyalty', { customerId: ravi[0].id })).member as { balance: number }).balance)
      .toBe(seen.points);
    await page2.locator('nav').getByRole('button', { name: en.navBills, exact: true }).click();
    await hasCount(page2.getByTestId('bill-row'), 2);
    expect(errors2.filter((e) => !aborted(e))).toEqual([]);
  });

  it("brings a bill made on the phone when the window gets the focus again, with the phone's customer", async () => {
    const { core } = pc2;
    const docs = seen.docs as Record<string, Record<string, unknown>>;
    const path = (tail: string) => Object.keys(docs).find((k) => k.endsWith(tail))!;
    const uid = path('/bills/bill_1').split('/')[1];
    const now = Date.now();
    const phone = { uploadDevice: 'phone-7f3a', deviceId: 'phone-7f3a', syncedAt: { $time: now } };
    const bill = docs[path('/bills/bill_1')];
    const line = (bill.lines as Record<string, unknown>[])[0];
    // A phone's bill names no kind of PC bill.
    const phoneBill = Object.fromEntries(Object.entries(bill).filter(([k]) => !k.startsWith('pc')));
    await ipcOk(cloudHost.core, 'local_cloud_save', {
      accounts: {},
      docs: {
        [`users/${uid}/customers/customer_P1_3`]: {
          ...docs[path('/customers/customer_1')], ...phone, cloudId: 'customer_P1_3', name: 'Sunita Devi', phone: '9800011122',
          totalUdhaar: 0, billCount: 1, loyaltyPoints: 0,
        },
        [`users/${uid}/bills/bill_P1_7`]: {
          ...phoneBill, ...phone, cloudId: 'bill_P1_7', customerCloudId: 'customer_P1_3', paymentMode: 'CASH', pcPaymentMode: '',
          timestamp: now, amountPaid: 360, totalAmount: 360,
          lines: [{ ...line, cloudId: 'bill_P1_7_l0', quantity: 3, pcQty: 3, subtotal: 360 }],
        },
      },
    });
    await page2.evaluate(() => window.dispatchEvent(new Event('focus')));
    await hasCount(page2.getByTestId('bill-row'), 3);
    await contains(page2.getByTestId('bill-row').first(), 'Sunita Devi');
    const rice = ((await ipcOk(core, 'search_products', { query: 'Basmati', limit: 5 })) as unknown as { stock: number }[])[0];
    expect(rice.stock).toBe(45);
    expect(((await ipcOk(core, 'search_customers', { query: '9800011122' })) as unknown as { name: string }[]).map((c) => c.name)).toEqual(['Sunita Devi']);
    expect(errors2.filter((e) => !aborted(e))).toEqual([]);
  });

  it('gets the suppliers from the phone on PC 2 and says how many records came', async () => {
    await page2.locator('nav').getByRole('button', { name: en.navSuppliers, exact: true }).click();
    await page2.getByRole('button', { name: suppliersEn.suppliersGetFromPhone }).click();
    await noteShown(page2, suppliersEn.suppliersFromPhone.replace('{n}', '2'), { exact: true });
    expect(errors2.filter((e) => !aborted(e))).toEqual([]);
  });

  it('keeps both live PCs on the one cloud copy: points earned once, the later phone, true totals, the later price', async () => {
    const one = pc1.core;
    const two = pc2.core;
    const { rice, oil, ravi } = seen as Record<string, { id: number }>;
    const item = async (core: RunningCore, query: string) =>
      ((await ipcOk(core, 'search_products', { query, limit: 5 })) as unknown as { id: number; stock: number; pricePaise: number }[])[0];
    const customer = async (core: RunningCore, id: number) =>
      ((await ipcOk(core, 'khata_book', { filter: { query: '', filter: 'ALL', sort: 'amount' } })) as {
        rows: { id: number; phone: string; balancePaise: number }[];
      }).rows.find((r) => r.id === id);
    const points = async (core: RunningCore, id: number) =>
      ((await ipcOk(core, 'customer_loyalty', { customerId: id })).member as { balance: number }).balance;
    const raviOn2 = ((await ipcOk(two, 'search_customers', { query: '9812345670' })) as unknown as { id: number }[])[0].id;
    const riceOn2 = await item(two, 'Basmati');
    const oilOn2 = await item(two, 'Mustard');
    const raviPath = Object.keys(seen.docs as object).find((k) => k.endsWith(`/customers/customer_${ravi.id}`))!;
    const ricePath = raviPath.replace(`/customers/customer_${ravi.id}`, `/items/item_${rice.id}`);
    const syncBoth = async () => {
      await syncAllUp(page1, one);
      await syncAllUp(page2, two);
    };
    await syncBoth();
    const pointsBefore = await points(one, ravi.id);
    const owedBefore = (await customer(one, ravi.id))!.balancePaise;
    const riceBefore = (await item(one, 'Basmati')).stock;
    expect([await points(two, raviOn2), (await customer(two, raviOn2))!.balancePaise]).toEqual([pointsBefore, owedBefore]);

    // PC 2 changes Ravi's phone and the oil's price, sells him rice on udhaar, and syncs.
    await ipcOk(two, 'update_customer', { id: raviOn2, name: 'Ravi Kumar', phone: '9812345699', address: '' });
    await ipcOk(two, 'save_product', { product: { ...product('Mustard Oil 1L', '8901000000202', 19_500, oilOn2.stock), id: oilOn2.id } });
    await ipcOk(two, 'save_bill', {
      draft: draft([{ productId: riceOn2.id, name: 'Basmati Rice 1kg', pricePaise: 12_000, qty: 3 }], 'UDHAAR', raviOn2),
    });
    const earnedOn2 = (await points(two, raviOn2)) - pointsBefore;
    await syncAllUp(page2, two);
    // PC 1, before it has downloaded any of that, sells Ravi oil and rice on udhaar.
    await ipcOk(one, 'save_bill', {
      draft: draft([{ productId: oil.id, name: 'Mustard Oil 1L', pricePaise: 18_000, qty: 1 }], 'UDHAAR', ravi.id),
    });
    await ipcOk(one, 'save_bill', {
      draft: draft([{ productId: rice.id, name: 'Basmati Rice 1kg', pricePaise: 12_000, qty: 2 }], 'UDHAAR', ravi.id),
    });
    const earnedOn1 = (await points(one, ravi.id)) - pointsBefore;
    expect([earnedOn1, earnedOn2].every((n) => n > 0)).toBe(true);

    const owed = owedBefore + 3 * 12_000 + 18_000 + 2 * 12_000;
    const riceLeft = riceBefore - 5;
    const figures = async () => {
      const docs = await cloudDocs();
      const [r1, r2] = [(await customer(one, ravi.id))!, (await customer(two, raviOn2))!];
      return {
        phones: [r1.phone, r2.phone, docs[raviPath]?.phone],
        points: [await points(one, ravi.id), await points(two, raviOn2)],
        owed: [r1.balancePaise, r2.balancePaise, Math.round(Number(docs[raviPath]?.totalUdhaar) * 100)],
        rice: [(await item(one, 'Basmati')).stock, (await item(two, 'Basmati')).stock, docs[ricePath]?.stockQuantity],
        oilPrice: [(await item(one, 'Mustard')).pricePaise, (await item(two, 'Mustard')).pricePaise],
      };
    };
    await expect.poll(async () => {
      await syncBoth();
      return figures();
    }, { interval: 1_000 }).toEqual({
      phones: ['9812345699', '9812345699', '9812345699'],
      points: Array(2).fill(pointsBefore + earnedOn1 + earnedOn2),
      owed: [owed, owed, owed],
      rice: [riceLeft, riceLeft, riceLeft],
      oilPrice: [19_500, 19_500],
    });
    Object.assign(seen, { owed, riceLeft, raviPath });
    expect(errors1).toEqual([]);
    expect(errors2.filter((e) => !aborted(e))).toEqual([]);
  });

  it("takes a price and a phone number the phone merged into records a PC wrote last, on both PCs", async () => {
    const one = pc1.core;
    const two = pc2.core;
    const { rice, ravi } = seen as Record<string, { id: number }>;
    const { raviPath } = seen as { raviPath: string };
    const ricePath = raviPath.replace(`/customers/customer_${ravi.id}`, `/items/item_${rice.id}`);
    const raviOn2 = ((await ipcOk(two, 'search_customers', { query: '9812345699' })) as unknown as { id: number }[])[0].id;
    // The phone writes only the fields it changed and names no upload device.
    const at = { $time: Date.now() };
    await ipcOk(cloudHost.core, 'local_cloud_save', {
      accounts: {}, docs: {},
      merges: { [ricePath]: { lastPrice: 125, syncedAt: at }, [raviPath]: { phone: '9812345600', syncedAt: at } },
    });
    const price = async (core: RunningCore) =>
      ((await ipcOk(core, 'search_products', { query: 'Basmati', limit: 5 })) as unknown as { pricePaise: number }[])[0].pricePaise;
    const phone = async (core: RunningCore, id: number) =>
      ((await ipcOk(core, 'khata_book', { filter: { query: '', filter: 'ALL', sort: 'amount' } })) as {
        rows: { id: number; phone: string }[];
      }).rows.find((r) => r.id === id)?.phone;
    await expect.poll(async () => {
      await syncAllUp(page1, one);
      await syncAllUp(page2, two);
      return [await price(one), await price(two), await phone(one, ravi.id), await phone(two, raviOn2)];
    }, { interval: 1_000 }).toEqual([12_500, 12_500, '9812345600', '9812345600']);
    expect(errors1).toEqual([]);
    expect(errors2.filter((e) => !aborted(e))).toEqual([]);
  });

  it('restores PC 3 in Hindi from that copy, through a reload and a core stopped midway, with the same figures', async () => {
    const bills = Object.keys(await cloudDocs()).filter((k) => /\/bills\/[^/]+$/.test(k)).length;
    await restoreTour(page3, pc3, 'hi', bills);
    expect(errors3.filter((e) => !aborted(e) && !staleAfterRestart(e))).toEqual([]);
    const core = pc3.core;
    const ravi = ((await ipcOk(core, 'search_customers', { query: '9812345600' })) as unknown as { id: number }[])[0];
    const book = (await ipcOk(core, 'khata_book', { filter: { query: '', filter: 'ALL', sort: 'amount' } })) as {
      rows: { id: number; balancePaise: number }[];
    };
    expect(book.rows.find((r) => r.id === ravi.id)?.balancePaise).toBe(seen.owed);
    const rice = ((await ipcOk(core, 'search_products', { query: 'Basmati', limit: 5 })) as unknown as { stock: number }[])[0];
    expect(rice.stock).toBe(seen.riceLeft);
  });
});
