// Sign-up and sign-in end to end: the real core in serve mode, the local
// cloud in the page, the local phone-code page in place of the SMS, and an
// account service that cannot be reached.
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import type { Browser, Page } from 'playwright-core';
import { contains, eventually, focused, hasCount, lacks, visible } from './lib/assert';
import { launchBrowser, screenshot, serveDist, settled, startScreenGone, watchedPage } from './lib/browser';
import { ipc, withRealCore } from './lib/core';
import { en, hi } from './lib/texts';
import { installFakeShell, OWNER_PERMS, seedSignedIn, SHOP, SIGNED_IN_STATUS, type FakeShellConfig } from './lib/fakeshell';
import { logIn, readLocalCode, signUp } from './lib/signup';

let browser: Browser;
let site: { origin: string; close: () => Promise<void> };

beforeAll(async () => {
  browser = await launchBrowser();
  site = await serveDist();
});

afterAll(async () => {
  await browser?.close();
  await site?.close();
});

/** Waits for the gate after the sign-in: the first run of the new shop. */
async function pastSignIn(page: Page): Promise<void> {
  await page.getByRole('heading', { name: 'Tell us about your shop' }).waitFor();
}

describe('the shop account against the real core', () => {
  const real = withRealCore();

  it('signs up with a phone number, reaches the first run, and after a restart signs in to the same shop', async () => {
    let core = real.core;
    const { context, page, errors } = await watchedPage(browser, { viewport: { width: 1366, height: 800 } });
    try {
      await page.goto(core.url);
      await page.getByRole('button', { name: 'English' }).click();
      await page.getByRole('heading', { name: 'Log in to your shop' }).waitFor();
      await screenshot(page, 'account-login');
      await signUp(page, '98765 43210', 'counter1');
      await pastSignIn(page);
      await screenshot(page, 'account-first-run');
      // The account service is out of reach: the sign-in still completed.
      const status = (await ipc(core, 'account_status')).body as Record<string, string>;
      expect(status.uid).not.toBe('');
      expect(status).toMatchObject({ phone: '919876543210', deviceStatus: '', deviceCode: '' });
      const uid = status.uid;

      core = await real.restart();
      await page.goto(core.url);
      await pastSignIn(page);

      // Signed out on this PC, the same number and password open the same shop.
      await page.evaluate(() => localStorage.removeItem('tv.cloud.session'));
      await page.reload();
      await logIn(page, '9876543210', 'counter1');
      await pastSignIn(page);
      expect(((await ipc(core, 'account_status')).body as Record<string, string>).uid).toBe(uid);

      // Another browser (or this one on another port) keeps nothing of this
      // page's storage: the same number and password still sign in.
      const other = await browser.newContext({ viewport: { width: 1366, height: 800 } });
      try {
        const fresh = await other.newPage();
        await fresh.goto(core.url);
        await fresh.getByRole('button', { name: 'English' }).click();
        await logIn(fresh, '9876543210', 'counter1');
        await pastSignIn(fresh);
      } finally {
        await other.close();
      }
      expect(((await ipc(core, 'account_status')).body as Record<string, string>).uid).toBe(uid);
      // The restart cuts the page's event stream and any call in flight, as
      // closing the program would, a call the page makes while the core is
      // down is refused, and one sent with the old core's token is refused by
      // the new core.
      const cut = ['net::ERR_INCOMPLETE_CHUNKED_ENCODING', 'net::ERR_CONNECTION_RESET', 'net::ERR_CONNECTION_REFUSED',
        'status of 401 (Unauthorized)'];
      expect(errors.filter((e) => !cut.some((c) => e.includes(c)))).toEqual([]);
    } finally {
      await context.close();
    }
  });
});

describe('a staff account against the real core', () => {
  const real = withRealCore();

  it('refuses a staff account with the staff message and keeps nobody signed in', async () => {
    const { core } = real;
    const context = await browser.newContext({ viewport: { width: 1366, height: 800 } });
    try {
      const page = await context.newPage();
      await page.goto(core.url);
      await page.getByRole('button', { name: 'English' }).click();
      await page.getByRole('heading', { name: 'Log in to your shop' }).waitFor();
      await signUp(page, '91234 56789', 'staff123');
      await pastSignIn(page);
      // The shop's owner made this account a cashier of another shop.
      const { accounts } = (await ipc(core, 'local_cloud_load')).body as { accounts: Record<string, { claims?: object }> };
      for (const a of Object.values(accounts)) a.claims = { shop: 'owner-of-another-shop', role: 'cashier' };
      expect((await ipc(core, 'local_cloud_save', { accounts, docs: {} })).ok).toBe(true);
      await page.evaluate(() => localStorage.removeItem('tv.cloud.session'));
      await page.reload();
      await logIn(page, '9123456789', 'staff123');
      await contains(page.getByRole('alert'), 'This is a staff login.');
      await screenshot(page, 'account-staff-refused');
      expect(await page.evaluate(() => localStorage.getItem('tv.cloud.session'))).toBeNull();
      await visible(page.getByRole('heading', { name: 'Log in to your shop' }));
    } finally {
      await context.close();
    }
  });
});

// The screens before the shop, in both languages, at the usual counter screen
// and at the smallest window the program allows: screenshots to look at (each
// fails when something runs out of its box), and checks that the focus lands
// where typing goes.
const SIZES = [
  { width: 1366, height: 768 },
  { width: 1200, height: 680 },
];

const CONFLICT = { code: 'conflict', message: "this computer already has another shop's bills; log in with that shop's number" };

function screensShell(over: Record<string, unknown> = {}): FakeShellConfig {
  return {
    answers: {
      app_ready: null, restore_needed: false, shop_info: SHOP, verify_bills: null, current_shift: null, sync_status: { total: 0 },
      session_info: { usersEnabled: false, locked: false, user: null, perms: OWNER_PERMS },
      this_pc: { phone: '919876543210', shopName: 'Sharma General Store', deviceCode: 'M1', bills: 12480, lastBillAt: 0, linkedAt: 0 },
      pc_shops: [
        { folder: '', uid: 'uid-e2e', phone: '919876543210', shopName: 'Sharma General Store', bills: 12480, lastUsed: 0, open: true },
        { folder: 'a1', uid: 'uid-gupta', phone: '919812345678', shopName: 'Gupta Footwear', bills: 356, lastUsed: 0, open: false },
      ],
      switch_shop: null,
      ...over,
    },
    failures: { link_account: { times: 1000, error: CONFLICT } },
  };
}

/** Waits until the start screen is gone and every opening animation has ended. */
async function booted(page: Page): Promise<void> {
  await startScreenGone(page);
  await settled(page);
}

const escapeRegExp = (text: string) => text.replace(/[.*+?^${}()|[\]\\]/g, '\\$&');

const focusedName = (page: Page) => page.evaluate(() => (document.activeElement as HTMLInputElement | null)?.name ?? '');

async function shot(page: Page, name: string): Promise<void> {
  await booted(page);
  await screenshot(page, name);
}

describe('the sign-in screens as the shopkeeper sees them', () => {
  for (const lang of ['en', 'hi'] as const) {
    for (const size of SIZES) {
      const tag = `${lang}-${size.width}x${size.height}`;
      const d = lang === 'en' ? en : hi;

      it(`language, login, sign-up and the other-shop prompt (${tag})`, async () => {
        const { context, page, errors } = await watchedPage(browser, { viewport: size });
        try {
          await installFakeShell(page, screensShell());
          await page.goto(site.origin);
          await shot(page, `signin-language-${size.width}x${size.height}`);
          await page.getByRole('button', { name: lang === 'en' ? 'English' : 'हिंदी' }).click();

          await page.getByRole('heading', { name: d.loginTitle }).waitFor();
          await visible(page.getByText(d.loginShopsHere));
          await visible(page.getByText('+91 98123 45678 · ' + d.loginBills.replace('{n}', '356')));
          await contains(page.getByRole('button', { name: /Gupta Footwear/ }), d.loginSavedHere);
          await contains(page.getByRole('button', { name: /Gupta Footwear/ }), d.loginUseNumber);
          await shot(page, `signin-login-${tag}`);
          // A kept shop's tile fills the number and sends the typing to the password.
          await page.getByRole('button', { name: /Gupta Footwear/ }).click();
          expect(await page.locator('input[name=phone]').inputValue()).toBe('9812345678');
          expect(await focusedName(page)).toBe('password');
          await page.getByRole('button', { name: /Gupta Footwear/ }).getByText(d.loginUseNumber).waitFor({ state: 'detached' });

          await page.getByRole('button', { name: d.loginNew }).click();
          await page.getByRole('heading', { name: d.signupTitle }).waitFor();
          await page.locator('input[name=phone]').fill('91234 56789');
          await shot(page, `signin-signup-number-${tag}`);
          await page.getByRole('button', { name: d.signupSend, exact: true }).click();
          const otp = page.frameLocator('iframe[title="Tavrelon"]');
          await otp.getByTestId('local-otp-code').waitFor();
          await shot(page, `signin-phone-code-${tag}`);
          const code = await readLocalCode(page);

          await page.getByRole('heading', { name: d.obVerifyTitle }).waitFor();
          await visible(page.getByText(d.signupCodeSent.replace('{phone}', '+919123456789')));
          await page.waitForFunction(() => (document.activeElement as HTMLInputElement | null)?.name === 'code');
          // The countdown may have ticked on a busy machine: any number of seconds will do.
          const resendIn = new RegExp(`^${d.signupResendIn.split('{n}').map(escapeRegExp).join('\\d+')}$`);
          await expect(page.getByRole('button', { name: resendIn }).isDisabled()).resolves.toBe(true);
          await shot(page, `signin-signup-code-${tag}`);
          await page.locator('input[name=code]').fill(code);

          await page.getByRole('heading', { name: d.obPasswordTitle }).waitFor();
          await page.locator('input[name=new-password]').fill('counter1');
          await page.locator('input[name=new-password-again]').fill('counter2');
          await page.getByRole('button', { name: d.obCreateAccount }).click();
          await contains(page.getByRole('alert'), d.signupMismatch);
          await shot(page, `signin-signup-password-${tag}`);
          await page.locator('input[name=new-password-again]').fill('counter1');
          await page.getByRole('button', { name: d.obCreateAccount }).click();

          // This PC holds another shop's bills: the new account is offered its own folder.
          const prompt = page.getByRole('alertdialog');
          await contains(prompt, d.loginOpenNew.replace('{phone}', '+91 91234 56789'));
          await contains(prompt, d.loginKeepsShop.replace('{shop}', 'Sharma General Store'));
          // It stands below the fields, so a short window scrolls it into view.
          await eventually(
            `expected the prompt inside the ${size.height}px window`,
            async () => {
              const box = await prompt.boundingBox();
              return box !== null && box.y + box.height <= size.height;
            },
            async () => JSON.stringify(await prompt.boundingBox()),
          );
          await focused(prompt);
          await shot(page, `signin-other-shop-${tag}`);
          await prompt.getByRole('button', { name: d.cancel }).click();
          await hasCount(page.getByRole('alertdialog'), 0);
          expect(await page.evaluate(() => localStorage.getItem('tv.cloud.session'))).toBeNull();
          expect(errors).toEqual([]);
        } finally {
          await context.close();
        }
      });

      it(`the restore screen and the devices dialog (${tag})`, async () => {
        const context = await browser.newContext({ viewport: size });
        try {
          const restore = await context.newPage();
          await installFakeShell(restore, screensShell({ restore_needed: true }));
          await seedSignedIn(restore, lang);
          await restore.goto(site.origin);
          await restore.getByRole('heading', { name: d.restoreTitle }).waitFor();
          await visible(restore.getByRole('alert').getByRole('button', { name: d.tryAgain }));
          await shot(restore, `signin-restore-${tag}`);
          await restore.close();

          const page = await context.newPage();
          await installFakeShell(page, screensShell({ account_status: { ...SIGNED_IN_STATUS, deviceStatus: 'removed' } }));
          await seedSignedIn(page, lang);
          await page.addInitScript(() => {
            const at = (ms: number) => ({ $time: ms });
            const base = Date.UTC(2025, 0, 15, 5, 30);
            const devices = {
              e2e0000000000001: { installId: 'e2e0000000000001', deviceCode: 'M1', platform: 'windows', model: 'COUNTER-PC', status: 'active', lastSeen: at(base) },
              phone1: { deviceCode: 'M2', platform: 'android', model: 'Redmi Note 12 Pro', status: 'active', staffUid: 'staff-1', lastSeen: at(base - 3_600_000) },
              phone2: { deviceCode: 'M3', platform: 'android', model: 'Old phone', status: 'removed', lastSeen: at(base - 7_200_000) },
              pc2: { deviceCode: 'M4', platform: 'windows', status: 'active' },
            };
            const docs: Record<string, unknown> = {};
            for (const [id, doc] of Object.entries(devices)) docs[`users/uid-e2e/devices/${id}`] = doc;
            localStorage.setItem('tv.cloud.docs', JSON.stringify(docs));
          });
          await page.goto(site.origin);
          await page.locator('nav').getByRole('button', { name: d.navSettings }).click();
          await page.getByRole('navigation', { name: d.navSettings }).getByRole('button', { name: d.accountTitle }).click();
          await page.getByRole('button', { name: d.manageDevices }).click();
          const dialog = page.getByRole('dialog', { name: d.devicesTitle });
          await visible(dialog.getByText('M2 · Redmi Note 12 Pro'));
          await lacks(dialog, 'Old phone');
          await contains(dialog, `M4 · ${d.deviceComputer}`);
          await contains(dialog, d.deviceLastSeen.replace('{when}', '—'));
          await visible(dialog.getByRole('button', { name: d.useThisPc }));
          await shot(page, `signin-devices-${tag}`);
          await dialog.getByRole('button', { name: d.deviceRemove }).first().click();
          await visible(page.getByRole('alertdialog'));
          await focused(page.getByRole('alertdialog').getByRole('button', { name: d.cancel }));
          await shot(page, `signin-devices-ask-${tag}`);
          // Escape cancels the question and keeps the dialog.
          await page.keyboard.press('Escape');
          await hasCount(page.getByRole('alertdialog'), 0);
          await visible(dialog);
        } finally {
          await context.close();
        }
      });
    }
  }
});
