// A new shop on the real core: the first-run wizard, the settings pages, and
// a cashier added with a PIN who then unlocks the counter. Every screen is
// looked at in English and Hindi at 1366×768 and 1200×680.
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { deflateSync, crc32 } from 'node:zlib';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import type { Browser, BrowserContext, Page } from 'playwright-core';
import { hasCount, hasText, visible } from './lib/assert';
import { launchBrowser, setLang, shots, watchedPage } from './lib/browser';
import { ipc, withRealCore, type RunningCore } from './lib/core';
import { signUp } from './lib/signup';
import { en, hi } from './lib/texts';

const SHOP = 'Ram Cloth House';
const CLOTHES_NOTE = 'Exchange within 7 days with tag and bill. No exchange on sale items.';

/** A plain white PNG of the given size. */
function png(width: number, height: number): Buffer {
  const chunk = (type: string, data: Buffer) => {
    const body = Buffer.concat([Buffer.from(type, 'latin1'), data]);
    const out = Buffer.alloc(body.length + 8);
    out.writeUInt32BE(data.length, 0);
    body.copy(out, 4);
    out.writeUInt32BE(crc32(body) >>> 0, body.length + 4);
    return out;
  };
  const ihdr = Buffer.alloc(13);
  ihdr.writeUInt32BE(width, 0);
  ihdr.writeUInt32BE(height, 4);
  ihdr.set([8, 2, 0, 0, 0], 8);
  const row = Buffer.alloc(1 + width * 3, 0xff);
  row[0] = 0;
  const raw = Buffer.concat(Array.from({ length: height }, () => row));
  return Buffer.concat([
    Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]),
    chunk('IHDR', ihdr), chunk('IDAT', deflateSync(raw)), chunk('IEND', Buffer.alloc(0)),
  ]);
}

async function profile(core: RunningCore): Promise<Record<string, unknown>> {
  return (await ipc(core, 'shop_info')).body as Record<string, unknown>;
}

/** Walks the hardware steps with Next, looking at each, up to the done step. */
async function hardwareSteps(page: Page, d: Record<string, string>, lang: string): Promise<void> {
  for (const [title, name] of [
    [d.setupPrinterTitle, 'printer'], [d.setupDrawerTitle, 'drawer'], [d.setupLabelTitle, 'label'], [d.setupScanTitle, 'scanner'],
  ]) {
    await page.getByRole('heading', { name: title, exact: true }).waitFor();
    if (name === 'scanner') {
      // A clothes shop is not told to scan a biscuit packet.
      await visible(page.getByText(d.setupScanTextFashion));
      const input = page.getByPlaceholder(d.setupScanHint);
      await input.pressSequentially('8901234', { delay: 80 });
      await input.press('Enter');
      await hasText(page.getByRole('status'), d.setupScanSlow);
    }
    await shots(page, `wizard-${name}-${lang}`);
    await page.getByRole('button', { name: d.next, exact: true }).click();
  }
}

let browser: Browser;
beforeAll(async () => {
  browser = await launchBrowser();
});
afterAll(async () => {
  await browser?.close();
});

describe('first run and settings on the real core', () => {
  // A PC without a printing service, whatever this machine has.
  const real = withRealCore({ env: { CUPS_SERVER: join(tmpdir(), 'tavrelon-no-cups', 'cups.sock') } });

  // The steps share one page, in order: each picks up where the last one left it.
  let context: BrowserContext;
  let page: Page;
  let errors: string[];
  afterAll(async () => {
    await context?.close();
  });

  it('walks the wizard in both languages and reaches billing', async () => {
    const { core } = real;
    ({ context, page, errors } = await watchedPage(browser));
    const saves: string[] = [];
    const printerLists: number[] = [];
    page.on('response', (r) => {
      if (new URL(r.url()).pathname.endsWith('/ipc/list_printers')) printerLists.push(r.status());
    });
    page.on('request', (r) => {
      const m = /\/ipc\/(update_shop|set_business_profile|set_upi_id)$/.exec(new URL(r.url()).pathname);
      if (m) saves.push(m[1]);
    });

    await page.goto(core.url);
    await page.getByRole('button', { name: 'English' }).click();
    await signUp(page, '98765 43210', 'counter1');
    await page.getByRole('heading', { name: en.obShopTitle }).waitFor();
    await shots(page, 'wizard-shop-empty-en');

    // The shop step: Save waits for a kind, a name and a right mobile number.
    const save = page.getByRole('button', { name: en.obSaveShop });
    await page.locator('input[name=shop-name]').fill(SHOP);
    await page.locator('input[name=shop-phone]').fill('5812345678');
    await visible(page.getByText(en.loginBadNumber));
    expect(await save.isDisabled()).toBe(true);
    await page.locator('input[name=shop-phone]').fill('9812345678');
    expect(await save.isDisabled()).toBe(true);
    await page.getByRole('radio', { name: en.obKindClothes }).click();
    await visible(page.getByText(en.obModeFashion));
    await page.locator('input[name=shop-address]').fill('Shop 4, Cloth Market, Indore');
    await page.locator('input[name=shop-upi]').fill('ramcloth@upi');
    await shots(page, 'wizard-shop-filled-en');

    // A refused kind stops the saves before the UPI id, with the core's message.
    await page.route('**/ipc/set_business_profile', (route) =>
      route.fulfill({ status: 400, contentType: 'application/json', body: JSON.stringify({ code: 'invalid', message: 'kind refused for this test' }) }));
    await save.click();
    await hasText(page.getByRole('alert'), 'Kind refused for this test');
    expect(saves).toEqual(['update_shop', 'set_business_profile']);
    await page.unroute('**/ipc/set_business_profile');
    saves.length = 0;
    await save.click();
    await page.getByRole('heading', { name: en.setupPrinterTitle }).waitFor();
    // No printing service is a state the step tells, not a refused call.
    await visible(page.getByText(en.noPrintService));
    expect(printerLists.length).toBeGreaterThan(0);
    expect(printerLists.every((status) => status === 200)).toBe(true);
    expect(saves).toEqual(['update_shop', 'set_business_profile', 'set_upi_id']);
    const shop = await profile(core);
    expect(shop).toMatchObject({ name: SHOP, phone: '9812345678', businessKind: 'clothes', upiId: 'ramcloth@upi' });
    const receipt = (await ipc(core, 'print_settings')).body as { footerNote: string };
    expect(receipt.footerNote).toBe(CLOTHES_NOTE);

    await hardwareSteps(page, en, 'en');
    await page.getByRole('heading', { name: en.setupDoneTitle }).waitFor();
    await visible(page.getByText(`${SHOP} is ready!`));
    await shots(page, 'wizard-done-en');

    // The same wizard in Hindi: a reload before the end starts it again, filled in.
    await setLang(page, 'hi');
    await page.getByRole('heading', { name: hi.obShopTitle }).waitFor();
    expect(await page.locator('input[name=shop-name]').inputValue()).toBe(SHOP);
    await shots(page, 'wizard-shop-hi');
    await page.getByRole('button', { name: hi.obSaveShop }).click();
    await hardwareSteps(page, hi, 'hi');
    await visible(page.getByText(`${SHOP} तैयार है!`));
    await shots(page, 'wizard-done-hi');
    await setLang(page, 'en');
    await page.getByRole('heading', { name: en.obShopTitle }).waitFor();
    await page.getByRole('button', { name: en.obSaveShop }).click();
    for (let i = 0; i < 4; i++) await page.getByRole('button', { name: en.next, exact: true }).click();
    await page.getByRole('button', { name: en.setupStartBilling }).click();
    await hasText(page.locator('nav [aria-current="page"]'), 'Billing');
    expect((await profile(core)).setupDone).toBe(true);
    expect(errors).toEqual([]);
  });

  it('shows every settings page in both languages and sizes', async () => {
    await page.getByRole('button', { name: 'Settings' }).click();
    const settingsNav = page.getByRole('navigation', { name: en.navSettings });
    await settingsNav.waitFor();
    for (const lang of ['en', 'hi'] as const) {
      const d = lang === 'en' ? en : hi;
      if (lang === 'hi') {
        await settingsNav.getByRole('button', { name: en.language, exact: true }).click();
        await page.getByRole('radio', { name: 'हिंदी' }).click();
      }
      const nav = page.getByRole('navigation', { name: d.navSettings });
      for (const key of ['shopDetails', 'businessType', 'language', 'receiptPrinter', 'setDrawer', 'labelPrinter',
        'customerDisplay', 'setCounterRules', 'salesmen', 'counterUsers', 'accountTitle', 'aboutApp']) {
        await nav.getByRole('button', { name: d[key], exact: true }).click();
        await page.getByRole('heading', { name: d[key], exact: true }).waitFor();
        await shots(page, `settings-${key}-${lang}`);
      }
    }
    await page.getByRole('navigation', { name: hi.navSettings }).getByRole('button', { name: hi.language, exact: true }).click();
    await page.getByRole('radio', { name: 'English' }).click();
    expect(errors).toEqual([]);
  });

  it('stores the logo and the daily target, adds a cashier with a PIN and unlocks as that cashier', async () => {
    const { core } = real;
    const settingsNav = page.getByRole('navigation', { name: en.navSettings });
    // The logo is stored scaled into 384 × 200.
    await settingsNav.getByRole('button', { name: en.shopDetails, exact: true }).click();
    await page.getByTestId('logo-file').setInputFiles({ name: 'logo.png', mimeType: 'image/png', buffer: png(1000, 400) });
    await visible(page.getByRole('img', { name: en.shopLogo }));
    const logo = (await ipc(core, 'shop_logo')).body as string;
    const size = await page.evaluate(async (url) => {
      const img = new Image();
      img.src = url;
      await img.decode();
      return [img.naturalWidth, img.naturalHeight];
    }, logo);
    expect(size).toEqual([384, 154]);

    // The daily target is saved when the field is left.
    await settingsNav.getByRole('button', { name: en.setCounterRules, exact: true }).click();
    const target = page.locator('input[name=daily-target]');
    for (const [typed, paise] of [['1,500.50', 150050], ['', 0], ['1500.5', 150050]] as const) {
      await target.fill(typed);
      await target.press('Tab');
      await expect.poll(async () => (await profile(core)).dailyTargetPaise).toBe(paise);
    }

    // Staff and PINs: the owner's own PIN first, then a cashier.
    await settingsNav.getByRole('button', { name: en.counterUsers, exact: true }).click();
    await page.getByRole('button', { name: en.usersSetOwnerPin }).click();
    await page.locator('input[name=user-name]').fill('Ramesh');
    await page.locator('input[name=user-pin]').fill('1111');
    await page.getByRole('button', { name: en.save, exact: true }).click();
    await visible(page.getByText('Ramesh'));
    await page.getByRole('button', { name: en.usersAdd }).click();
    await page.locator('input[name=user-name]').fill('Sunil');
    await page.locator('input[name=user-pin]').fill('2468');
    await shots(page, 'settings-users-editor-en');
    await page.getByRole('button', { name: en.save, exact: true }).click();
    await visible(page.getByText('Sunil'));
    const users = (await ipc(core, 'list_users')).body as { name: string; perms: { role: string } }[];
    expect(users.map((u) => [u.name, u.perms.role])).toEqual([['Ramesh', 'owner'], ['Sunil', 'cashier']]);

    // Lock, and unlock as the cashier.
    await page.getByRole('button', { name: /· Switch$/ }).click();
    await page.locator('[data-gate="pin"]').waitFor();
    await page.getByRole('button', { name: /Sunil/ }).click();
    await visible(page.getByText('Sunil, type your PIN'));
    for (const digit of '2468') await page.keyboard.press(digit);
    await page.keyboard.press('Enter');
    await hasText(page.locator('nav [aria-current="page"]'), 'Billing');
    const info = (await ipc(core, 'session_info')).body as { locked: boolean; user: { name: string } };
    expect(info).toMatchObject({ locked: false, user: { name: 'Sunil' } });
    expect(errors).toEqual([]);
  });
});

describe('"Set up later" on the shop step', () => {
  const real = withRealCore({ env: { CUPS_SERVER: join(tmpdir(), 'tavrelon-no-cups', 'cups.sock') } });

  it('asks before dropping a part-typed shop and keeps a whole one', async () => {
    const { core } = real;
    const { context, page, errors } = await watchedPage(browser);
    await page.goto(core.url);
    await page.getByRole('button', { name: 'English' }).click();
    await signUp(page, '98765 43210', 'counter1');
    await page.getByRole('heading', { name: en.obShopTitle }).waitFor();

    // Without a mobile the shop cannot be saved: leaving asks first, in both languages.
    for (const [lang, d] of [['hi', hi], ['en', en]] as const) {
      await setLang(page, lang);
      await page.getByRole('radio', { name: d.obKindClothes }).click();
      await page.locator('input[name=shop-name]').fill(SHOP);
      await page.getByRole('button', { name: d.setupLater }).click();
      await visible(page.getByRole('alertdialog', { name: d.setupLaterLose }));
      await shots(page, `wizard-later-ask-${lang}`);
      await page.getByRole('button', { name: d.setupLaterKeep }).click();
      await hasCount(page.getByRole('alertdialog'), 0);
    }
    expect(await page.locator('input[name=shop-name]').inputValue()).toBe(SHOP);
    expect((await profile(core)).name).not.toBe(SHOP);

    await page.locator('input[name=shop-phone]').fill('9812345678');
    await page.locator('input[name=shop-address]').fill('Shop 4, Cloth Market, Indore');
    await page.locator('input[name=shop-upi]').fill('ramcloth@upi');
    await page.getByRole('button', { name: en.setupLater }).click();
    await hasText(page.locator('nav [aria-current="page"]'), 'Billing');
    await visible(page.locator('header').getByText(SHOP));
    expect(await profile(core)).toMatchObject({
      name: SHOP, phone: '9812345678', address: 'Shop 4, Cloth Market, Indore', businessKind: 'clothes', upiId: 'ramcloth@upi', setupDone: true,
    });
    expect(errors).toEqual([]);
    await context.close();
  });
});
