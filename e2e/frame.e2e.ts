// The frame end to end in headless Chromium: against the browser-only mock in
// a plain page, against a scripted page interface, and against the real core
// in its loopback serve mode.
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import type { Browser, Page } from 'playwright-core';
import { contains, hasCount, hasText, lacks, visible } from './lib/assert';
import { displayListens, launchBrowser, mockDistDir, screenshot, serveDist, startScreenGone, watchedPage } from './lib/browser';
import { withRealCore } from './lib/core';
import { signUp } from './lib/signup';
import { installFakeShell, OWNER_PERMS, seedSignedIn, SHOP, type FakeShellConfig } from './lib/fakeshell';

let browser: Browser;
let site: { origin: string; close: () => Promise<void> };
let mockSite: { origin: string; close: () => Promise<void> };

beforeAll(async () => {
  browser = await launchBrowser();
  site = await serveDist();
  mockSite = await serveDist(mockDistDir);
});

afterAll(async () => {
  await browser?.close();
  await site?.close();
  await mockSite?.close();
});

const newPage = () => watchedPage(browser, { viewport: { width: 1366, height: 800 } });

const layoutReady = (page: Page) => page.locator('nav [aria-current="page"]').waitFor();

describe('in a plain browser with the mock backend', () => {
  it('shows the language chooser first, then sign-in, then the layout in English and Hindi', async () => {
    const { context, page, errors } = await newPage();
    await page.goto(mockSite.origin);
    await startScreenGone(page);
    await screenshot(page, 'gate-language');
    await page.getByRole('button', { name: 'English' }).click();
    await page.getByRole('heading', { name: 'Log in to your shop' }).waitFor();
    await screenshot(page, 'gate-login');

    await signUp(page, '98765 43210', 'counter1');
    await layoutReady(page);
    await startScreenGone(page);
    const nav = page.locator('nav');
    for (const label of ['Billing', 'Products', 'Customers', 'Grow', 'Suppliers', 'Bills', 'Reports', 'WhatsApp', 'Settings']) {
      await visible(nav.getByRole('button', { name: label }));
    }
    await contains(page.locator('header'), 'Demo Kirana Store');
    await contains(page.locator('header'), 'Counter 1 · Cashier: Owner · D1 · +919876543210');
    await screenshot(page, 'layout-en');

    await page.getByRole('button', { name: 'Language / भाषा' }).click();
    await visible(nav.getByRole('button', { name: 'बिल बनाओ' }));
    await contains(page.locator('header'), 'काउंटर 1');
    await screenshot(page, 'layout-hi');

    // The choice and the sign-in survive a reload; no gate shows again.
    await page.reload();
    await layoutReady(page);
    await visible(nav.getByRole('button', { name: 'सामान' }));
    expect(errors).toEqual([]);
    await context.close();
  });

  it('refuses a wrong password and keeps the sign-in screen', async () => {
    const { context, page } = await newPage();
    await page.goto(mockSite.origin);
    await page.getByRole('button', { name: 'हिंदी' }).click();
    await page.locator('input[name=phone]').fill('12345');
    await page.locator('input[name=password]').fill('nope');
    await page.getByRole('button', { name: 'लॉग इन', exact: true }).click();
    await contains(page.getByRole('alert'), 'यह मोबाइल नंबर चुने गए देश के लिए सही नहीं है');
    await page.locator('input[name=phone]').fill('+91 98765 43210');
    await page.locator('input[name=password]').fill('nope');
    await page.getByRole('button', { name: 'लॉग इन', exact: true }).click();
    await contains(page.getByRole('alert'), 'मोबाइल नंबर या पासवर्ड गलत है');
    await context.close();
  });
});

function shellConfig(overrides: Partial<FakeShellConfig['answers']> = {}): FakeShellConfig {
  return {
    answers: {
      app_ready: null, restore_needed: false, shop_info: SHOP, verify_bills: null, current_shift: null,
      session_info: { usersEnabled: false, locked: false, user: null, perms: OWNER_PERMS }, ...overrides,
    },
  };
}

describe('through the page interface of the shell', () => {
  it('shows the failure page when shop_info fails, and "Try again" recovers', async () => {
    const { context, page } = await newPage();
    const config = shellConfig();
    config.failures = { shop_info: { times: 2, error: { code: 'db', message: 'database: file is not a database' } } };
    await installFakeShell(page, config);
    await seedSignedIn(page);
    await page.goto(site.origin);
    await visible(page.getByText('Your shop data could not be opened on this PC.'));
    await visible(page.getByText('database: file is not a database'));
    await startScreenGone(page);
    await screenshot(page, 'gate-shop-failed');
    await page.getByRole('button', { name: 'Try again' }).click();
    await layoutReady(page);
    await contains(page.locator('header'), 'Sharma General Store');
    const calls = await page.evaluate(() => window.__fake.calls.map((c) => c.cmd));
    expect(calls.filter((c) => c === 'shop_info').length).toBe(3);
    expect(calls.filter((c) => c === 'app_ready').length).toBe(2);
    await context.close();
  });

  it('never opens the layout with owner rights when the session cannot be read', async () => {
    const { context, page } = await newPage();
    const config = shellConfig();
    config.failures = { session_info: { times: 2, error: 'database is busy, try again' } };
    await installFakeShell(page, config);
    await seedSignedIn(page);
    await page.goto(site.origin);
    await visible(page.getByText('Could not check who is at the counter.'));
    await visible(page.getByText('database is busy, try again'));
    await hasCount(page.locator('nav'), 0);
    await page.getByRole('button', { name: 'Try again' }).click();
    await layoutReady(page);
    await context.close();
  });

  it('shows the PIN pad on a locked counter, and a cashier sent to reports lands on billing', async () => {
    const { context, page } = await newPage();
    const owner = { id: 1, name: 'Ramesh', perms: OWNER_PERMS, isActive: true, staffPhone: '' };
    const cashierPerms = { ...OWNER_PERMS, role: 'cashier', modes: ['CASH', 'UPI'], maxDisc: 5, reports: false, inventory: false, cost: false, udhaar: false, edits: 'own_recent' };
    const cashier = { id: 2, name: 'Sunil', perms: cashierPerms, isActive: true, staffPhone: '' };
    const config = shellConfig({
      session_info: { usersEnabled: true, locked: false, user: owner, perms: OWNER_PERMS },
      list_users: [owner, cashier],
    });
    config.unlocks = {
      '2:4321': { usersEnabled: true, locked: false, user: cashier, perms: cashierPerms },
      '1:1111': { usersEnabled: true, locked: false, user: owner, perms: OWNER_PERMS },
    };
    await installFakeShell(page, config);
    await seedSignedIn(page);
    await page.goto(site.origin);
    await layoutReady(page);
    await page.locator('nav').getByRole('button', { name: 'Reports' }).click();
    await hasText(page.locator('nav [aria-current="page"]'), 'Reports');

    await page.getByRole('button', { name: /Ramesh · Switch/ }).click();
    await page.locator('[data-gate="pin"]').waitFor();
    await visible(page.getByText('Who is billing?'));
    await screenshot(page, 'gate-pin');
    await page.getByRole('button', { name: 'Sunil' }).click();
    for (const d of '9999') await page.getByRole('button', { name: d, exact: true }).click();
    await page.getByRole('button', { name: 'Open' }).click();
    await hasText(page.getByRole('alert'), 'Wrong PIN');
    for (const d of '4321') await page.keyboard.press(d);
    await page.keyboard.press('Enter');
    await layoutReady(page);
    await hasText(page.locator('nav [aria-current="page"]'), 'Billing');
    const nav = page.locator('nav');
    await hasText(nav.getByRole('button'), ['Billing', 'Products', 'Grow', 'Bills']);
    await contains(page.locator('header'), 'Cashier: Sunil');
    await hasCount(page.getByRole('button', { name: 'Log out' }), 0);
    await context.close();
  });

  it('shows the wizard to the owner of a new shop and the layout to a cashier; opens the display once', async () => {
    const { context, page } = await newPage();
    const config = shellConfig({ shop_info: { ...SHOP, setupDone: false, displayOnStart: true }, finish_setup: null, open_customer_display: null });
    await installFakeShell(page, config);
    await seedSignedIn(page);
    await page.goto(site.origin);
    await visible(page.getByRole('heading', { name: 'Tell us about your shop' }));
    await page.evaluate(() => {
      window.__fake.config.answers.shop_info = { ...(window.__fake.config.answers.shop_info as object), setupDone: true };
    });
    await page.getByRole('button', { name: 'Set up later' }).click();
    await layoutReady(page);
    await hasText(page.locator('nav [aria-current="page"]'), 'Billing');
    const calls = await page.evaluate(() => window.__fake.calls.map((c) => c.cmd));
    expect(calls.filter((c) => c === 'open_customer_display')).toHaveLength(1);
    expect(calls).toContain('finish_setup');
    await context.close();

    const cashierPerms = { ...OWNER_PERMS, role: 'cashier', reports: false, inventory: false };
    const second = await newPage();
    await installFakeShell(second.page, shellConfig({
      shop_info: { ...SHOP, setupDone: false },
      session_info: { usersEnabled: true, locked: false, user: { id: 2, name: 'Sunil', perms: cashierPerms, isActive: true, staffPhone: '' }, perms: cashierPerms },
    }));
    await seedSignedIn(second.page);
    await second.page.goto(site.origin);
    await layoutReady(second.page);
    await hasCount(second.page.getByRole('heading', { name: 'Tell us about your shop' }), 0);
    await second.context.close();
  });

  it('shows the restore screen while the shop must come back from the cloud copy', async () => {
    const { context, page } = await newPage();
    await installFakeShell(page, shellConfig({ restore_needed: true }));
    await seedSignedIn(page, 'hi');
    await page.goto(site.origin);
    await visible(page.getByRole('heading', { name: 'आपकी दुकान तैयार हो रही है' }));
    await visible(page.getByText('दुकान की जानकारी'));
    // The download itself is not built yet: the screen says so and offers a retry.
    await visible(page.getByRole('alert').getByRole('button', { name: 'फिर से कोशिश करें' }));
    await hasCount(page.locator('nav'), 0);
    await context.close();
  });

  it('fits every header chip and sidebar entry in the smallest window, in both languages', async () => {
    for (const lang of ['en', 'hi'] as const) {
      const context = await browser.newContext({ viewport: { width: 1200, height: 680 } });
      const page = await context.newPage();
      const owner = { id: 1, name: 'Ramesh Kumar', perms: OWNER_PERMS, isActive: true, staffPhone: '' };
      await installFakeShell(page, shellConfig({
        shop_info: { ...SHOP, name: 'Sharma General Store and Dairy Products' }, verify_bills: 42,
        current_shift: { expectedPaise: 1234500 }, sync_status: { total: 7 },
        wa_status: { mode: 'linked', paused: false, link: { status: 'qr' }, stats: { queued: 3, failed: 0, sentToday: 12 }, limitToday: 40 },
        session_info: { usersEnabled: true, locked: false, user: owner, perms: OWNER_PERMS },
      }));
      await seedSignedIn(page, lang);
      await page.goto(site.origin);
      await layoutReady(page);
      await startScreenGone(page);
      await visible(page.locator('header [title^="WhatsApp"], header [title="Waiting for scan"], header [title="स्कैन का इंतज़ार"]'));
      const fit = await page.evaluate(() => {
        const header = document.querySelector('header')!;
        const nav = document.querySelector('nav')!;
        return { header: header.scrollWidth - header.clientWidth, nav: nav.scrollHeight - nav.clientHeight };
      });
      expect([lang, fit]).toEqual([lang, { header: 0, nav: 0 }]);
      // A shop name this long is cut on purpose, and the user's name on its button (whole in its tooltip); nothing else may be.
      await screenshot(page, `layout-narrow-${lang}`, { mayCut: ['header div.truncate', 'header button span[title]'] });
      await context.close();
    }
  });

  it('keeps the shop name, the whole counter line and every chip inside the window with WhatsApp linked and a cashier signed in', async () => {
    const cashierPerms = { ...OWNER_PERMS, role: 'cashier', reports: false, cost: false };
    const cashier = { id: 2, name: 'Sunil Kumar', perms: cashierPerms, isActive: true, staffPhone: '' };
    for (const [width, height] of [[1366, 768], [1200, 680]] as const) {
      for (const lang of ['en', 'hi'] as const) {
        const context = await browser.newContext({ viewport: { width, height } });
        const page = await context.newPage();
        await installFakeShell(page, shellConfig({
          shop_info: { ...SHOP, name: 'Sharma Fashion House', counter: '2' }, verify_bills: 42,
          current_shift: { expectedPaise: 1234500 }, sync_status: { total: 7 },
          wa_status: { mode: 'linked', paused: false, link: { status: 'connected' }, stats: { queued: 0, failed: 0, sentToday: 0 }, limitToday: 10 },
          session_info: { usersEnabled: true, locked: false, user: cashier, perms: cashierPerms },
        }));
        await seedSignedIn(page, lang);
        await page.goto(site.origin);
        await layoutReady(page);
        await startScreenGone(page);
        await visible(page.locator('header').getByRole('button', { name: /^WhatsApp 0\/10/ }));
        const fit = await page.evaluate(() => {
          const header = document.querySelector('header')!;
          const [name, line] = [...document.querySelector('[data-header-name]')!.children] as HTMLElement[];
          const off = [...header.querySelectorAll('button, [title]')].filter((el) => el.getBoundingClientRect().right > window.innerWidth);
          return {
            header: header.scrollWidth - header.clientWidth,
            page: document.documentElement.scrollWidth - window.innerWidth,
            offWindow: off.length,
            nameCut: name.scrollWidth > name.clientWidth,
            lineCut: line.scrollHeight > line.clientHeight,
          };
        });
        expect([width, lang, fit]).toEqual([width, lang, { header: 0, page: 0, offWindow: 0, nameCut: false, lineCut: false }]);
        await contains(page.locator('[data-header-name]'), 'Sharma Fashion House');
        await contains(page.locator('[data-header-name]'), '+919876543210');
        await screenshot(page, `header-full-${lang}-${width}x${height}`);
        await context.close();
      }
    }
  });

  it('keeps the browser from reloading or searching on its own keys', async () => {
    const { context, page } = await newPage();
    await installFakeShell(page, shellConfig());
    await seedSignedIn(page);
    await page.goto(site.origin);
    await layoutReady(page);
    const prevented = await page.evaluate(() =>
      ['F5', 'F12', 'r', 'f'].map((key) => {
        const ctrl = key.length === 1;
        const e = new KeyboardEvent('keydown', { key, ctrlKey: ctrl, shiftKey: key === 'r', cancelable: true, bubbles: true });
        window.dispatchEvent(e);
        return e.defaultPrevented;
      }));
    expect(prevented).toEqual([true, true, true, true]);
    await context.close();
  });
});

describe('the customer display page', () => {
  const line = (i: number) => ({ name: `Item ${i}`, variant: i % 2 ? '1 kg' : '', qty: i === 11 ? 1.5 : 1, totalPaise: 1000 * i });

  it('shows the welcome view, the last 8 lines with "+ N …", and the QR as an image', async () => {
    const { context, page, errors } = await newPage();
    await installFakeShell(page, shellConfig());
    await page.goto(`${site.origin}/index.html?display=1`);
    await contains(page.locator('[data-view="welcome"]'), 'स्वागत है · Welcome');
    await hasCount(page.locator('#boot'), 0);

    const qr = '<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 4 4"><rect width="4" height="4"/><script>window.__pwned = 1</script></svg>';
    await page.evaluate((payload) => window.__fake.emit('display-update', payload), {
      shop: 'Sharma General Store', lines: Array.from({ length: 11 }, (_, i) => line(i + 1)),
      totalPaise: 66000, savingsPaise: 5000, qr, done: null,
    });
    await hasText(page.locator('[data-more]'), '+ 3 …');
    await hasCount(page.locator('[data-line]'), 8);
    await contains(page.locator('[data-line]').first(), 'Item 4');
    await contains(page.locator('[data-line]').last(), '× 1.5');
    await contains(page.locator('[data-view="cart"]'), 'आपकी बचत · You save ₹50');
    await visible(page.locator('img[alt="UPI QR"]'));
    expect(await page.evaluate(() => (window as unknown as { __pwned?: number }).__pwned)).toBeUndefined();
    expect(await page.locator('[data-view="cart"] svg').count()).toBe(0);
    await screenshot(page, 'display-cart');

    // A small display keeps room for the names: a long one takes two lines, not four letters.
    await page.setViewportSize({ width: 900, height: 600 });
    await page.evaluate((payload) => window.__fake.emit('display-update', payload), {
      shop: 'Sharma General Store', lines: [{ name: 'Omron HEM-7120 Fully Automatic Blood Pressure Monitor', variant: '', qty: 1, totalPaise: 23_610_000 }],
      totalPaise: 23_610_000, savingsPaise: 0, qr, done: null,
    });
    await hasCount(page.locator('[data-line]'), 1);
    const name = page.locator('[data-line] > div').first();
    expect(await name.evaluate((el) => el.getBoundingClientRect().width)).toBeGreaterThan(250);
    await screenshot(page, 'display-cart-900');

    await page.evaluate(() => window.__fake.emit('display-update', {
      shop: 'Sharma General Store', lines: [{ name: 'Tea', variant: '', qty: 1, totalPaise: 14000 }],
      totalPaise: 14000, savingsPaise: 0, qr: '', done: { totalPaise: 14000, changePaise: 0 },
    }));
    await contains(page.locator('[data-view="done"]'), 'धन्यवाद! Thank you');
    await lacks(page.locator('[data-view="done"]'), 'Change');
    expect(errors).toEqual([]);
    await context.close();
  });
});

describe('against the real core in serve mode', () => {
  const real = withRealCore();

  it('first run shows the language chooser, then sign-in', async () => {
    const { core } = real;
    const { context, page } = await newPage();
    await page.goto(core.url);
    expect(await page.evaluate(() => window.__TAVRELON_IN_SHELL__)).toBe(true);
    await page.getByRole('button', { name: 'English' }).click();
    await page.getByRole('heading', { name: 'Log in to your shop' }).waitFor();
    await signUp(page, '98765 43210', 'counter1');
    // A new shop's owner lands on the first run.
    await page.getByRole('heading', { name: 'Tell us about your shop' }).waitFor();
    await screenshot(page, 'serve-after-login');
    await context.close();
  });

  it('the display page shows what the main window sends through display_update', async () => {
    const { core } = real;
    const { context, page: main } = await newPage();
    await main.goto(core.url);
    await main.getByRole('button', { name: 'English' }).waitFor();
    // The core asks the main page to open the display as a second tab.
    const listening = displayListens(context, 'display-update');
    const [display] = await Promise.all([
      context.waitForEvent('page'),
      main.evaluate(() => window.__TAVRELON_SHELL__!.invoke('open_customer_display', {})),
    ]);
    await contains(display.locator('[data-view="welcome"]'), 'स्वागत है · Welcome');
    await listening;
    const lines = Array.from({ length: 10 }, (_, i) => ({ name: `Item ${i + 1}`, variant: '', qty: 1, totalPaise: 1000 }));
    const payload = { shop: 'Sharma General Store', lines, totalPaise: 10000, savingsPaise: 0, qr: '', done: null };
    await main.evaluate((p) => window.__TAVRELON_SHELL__!.invoke('display_update', { payload: p }), payload);
    await hasText(display.locator('[data-more]'), '+ 2 …');
    await hasCount(display.locator('[data-line]'), 8);
    await screenshot(display, 'serve-display');
    await context.close();
  });
});
