// The desktop program's own window on a PC with no Indian locale: started
// under xvfb-run with LANG=C and no LC_* (as a PC set to plain or US English
// is), the khata payment's date box reads the day first and takes "5/3" as
// 5 March, in English and Hindi, and the payment is kept on that day.
import { mkdirSync, mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import type { Browser } from 'playwright-core';
import { launchBrowser } from './lib/browser';
import { configDirOf, documentsDirOf, ipcOk, startCore, START_TIMEOUT_MS } from './lib/core';
import { artifactsDir } from './lib/paths';
import { openNewShop } from './lib/signup';
import { en, hi } from './lib/texts';
import { KEY, openDesktop, type Desktop } from './lib/webdriver';
import { billingHi } from '../web/billing/dict';

let browser: Browser;
beforeAll(async () => {
  browser = await launchBrowser();
});
afterAll(async () => {
  await browser?.close();
});

const PHONE = '98765 43210';
const PASSWORD = 'counter1';
const CUSTOMER = 'Shri Venkateshwara Medical Agencies Kanpur';

// Page scripts: each answers the element it finds, or null while it is not there yet.
const BUTTON = `const [text, within] = arguments;
  const root = within ? document.querySelector(within) : document;
  return [...(root?.querySelectorAll('button') ?? [])].find((b) => (b.getAttribute('aria-label') || b.textContent || '').trim() === text) ?? null;`;
const ENABLED_BUTTON = `const [text, within] = arguments;
  const found = (() => { ${BUTTON} })();
  return found && !found.disabled ? found : null;`;
const CUSTOMER_ROW = `const [list, name] = arguments;
  return [...document.querySelectorAll('[aria-label="' + list + '"] button')].find((b) => (b.textContent || '').includes(name)) ?? null;`;
const LABELLED = `const [text] = arguments;
  const label = [...document.querySelectorAll('[role="dialog"] label')].find((l) => (l.textContent || '').trim().startsWith(text));
  return label?.querySelector('input') ?? null;`;

const dayText = (d: Date) => `${String(d.getDate()).padStart(2, '0')}/${String(d.getMonth() + 1).padStart(2, '0')}/${d.getFullYear()}`;

describe('the desktop window on a PC without an Indian locale', () => {
  let dataDir = '';
  let desktop: Desktop | null = null;
  afterAll(async () => {
    await desktop?.close();
    for (const dir of [dataDir, configDirOf(dataDir), documentsDirOf(dataDir)]) if (dir) rmSync(dir, { recursive: true, force: true });
  });

  it('reads and takes the day first in its date boxes, in English and Hindi', async () => {
    // The shop and its account are made in serve mode; the window then opens the same shop.
    dataDir = mkdtempSync(join(tmpdir(), 'tavrelon-e2e-'));
    const core = await startCore(START_TIMEOUT_MS, { dataDir });
    let customerId: number;
    try {
      const context = await browser.newContext();
      await openNewShop(await context.newPage(), core.url, PHONE, PASSWORD);
      await context.close();
      const made = await ipcOk(core, 'add_customer_full', { name: CUSTOMER, phone: '9876500011', address: '', openingPaise: 10_000_000, openingNote: '' });
      customerId = (made.customer as { id: number }).id;
    } finally {
      await core.stop();
    }

    const env: NodeJS.ProcessEnv = {
      ...process.env, LANG: 'C', TAVRELON_DATA_DIR: dataDir, TAVRELON_CONFIG_DIR: configDirOf(dataDir), TAVRELON_DOCUMENTS_DIR: documentsDirOf(dataDir),
      TAVRELON_ACCOUNT_URL: 'http://127.0.0.1:9', TAVRELON_WA_CLOUD_URL: 'http://127.0.0.1:9', WAYLAND_DISPLAY: '', GDK_BACKEND: 'x11',
    };
    for (const k of Object.keys(env)) if (k.startsWith('LC_') || k === 'LANGUAGE') delete env[k];
    const w = (desktop = await openDesktop(env));
    // A click that lands before the window is shown is lost, so the choice is made again until the log-in shows.
    await w.element('the language choice', `return [...document.querySelectorAll('button')].find((b) => b.textContent?.startsWith('English')) ?? null`);
    await w.until('the log-in after the language', () => w.run<boolean>(`if (document.querySelector('input[name=phone]')) return true;
      [...document.querySelectorAll('button')].find((b) => b.textContent?.startsWith('English'))?.click(); return false;`), true);
    await w.type(await w.element('the phone box', `return document.querySelector('input[name=phone]')`), PHONE);
    await w.type(await w.element('the password box', `return document.querySelector('input[name=password]')`), PASSWORD);
    await w.click(await w.element('the log-in button', BUTTON, 'Log in'));
    await w.element('the screens', `return document.querySelector('nav [aria-current="page"]')`);
    // The window's engine follows the PC's locale: month first, unless the box does its own reading.
    expect(await w.run(`return [navigator.language, new Date(2026, 11, 19).toLocaleDateString()]`)).toEqual(['en-US', '12/19/2026']);

    const now = new Date();
    // 5 March of this year, or of the last if that is still to come.
    const year = now.getMonth() < 2 || (now.getMonth() === 2 && now.getDate() < 5) ? now.getFullYear() - 1 : now.getFullYear();
    const fifthMarch = `05/03/${year}`;
    mkdirSync(artifactsDir, { recursive: true });
    for (const [lang, words] of [['en', en], ['hi', hi]] as const) {
      if (lang === 'hi') {
        await w.run(`const had = JSON.parse(localStorage.getItem('tv.settings') ?? '{}');
          localStorage.setItem('tv.settings', JSON.stringify({ ...had, lang: 'hi', langChosen: true })); location.reload();`);
      }
      await w.click(await w.element('the customers screen', BUTTON, words.navCustomers, 'nav'));
      await w.click(await w.element('the customer', CUSTOMER_ROW, words.navCustomers, CUSTOMER));
      await w.click(await w.element('the payment button', BUTTON, words.paymentReceived, `section[aria-label="${CUSTOMER}"]`));
      const box = await w.element('the date box', LABELLED, words.entryDate);
      await w.until(`${lang}: the date box`, () => w.value(box), dayText(now));
      writeFileSync(join(artifactsDir, `desktop-lang-c-date-${lang}-today.png`), await w.screenshot());
      // Focusing the box selects what it holds, so the typing replaces it.
      await w.type(box, `5/3${KEY.tab}`);
      await w.until(`${lang}: 5/3 typed`, () => w.value(box), fifthMarch);
      writeFileSync(join(artifactsDir, `desktop-lang-c-date-${lang}-typed.png`), await w.screenshot());
      if (lang === 'en') {
        await w.type(box, KEY.escape);
      } else {
        const amount = await w.element('the amount box', LABELLED, billingHi.amount);
        await w.type(amount, '100');
        await w.until(`${lang}: the amount typed`, () => w.value(amount), '100');
        // Under Xvfb no program takes a chat link, and the receipt is not what this checks.
        const receiptOn = () => w.run<boolean | null>(LABELLED.replace("?.querySelector('input') ?? null", "?.querySelector('input')?.checked ?? null"), words.sendReceiptWa);
        if (await receiptOn()) await w.click(await w.element('the receipt switch', LABELLED, words.sendReceiptWa));
        await w.until(`${lang}: the receipt switch`, receiptOn, false);
        // A click before the amount has reached the form lands on a disabled button.
        await w.click(await w.element('the save button, enabled', ENABLED_BUTTON, words.save, '[role="dialog"]'));
      }
      await w.until(`${lang}: the dialog closed`, () => w.run(`return document.querySelectorAll('[role="dialog"]').length`), 0).catch(async (e: Error) => {
        const shown = await w.run<string>(`return [...document.querySelectorAll('[role="dialog"]')].map((d) => d.innerText).join(' | ')`).catch(() => '');
        writeFileSync(join(artifactsDir, `desktop-lang-c-date-${lang}-stuck.png`), await w.screenshot());
        throw new Error(`${e.message}; the dialog shows: ${shown.replace(/\s+/g, ' ').slice(0, 400)}`);
      });
    }
    await w.close();
    desktop = null;

    // The payment is kept on 5 March.
    const again = await startCore(START_TIMEOUT_MS, { dataDir });
    try {
      const ledger = await ipcOk(again, 'customer_ledger', { id: customerId });
      const paid = (ledger.entries as { kind: string; timestamp: number }[]).find((e) => e.kind === 'GIVE');
      expect(paid && dayText(new Date(paid.timestamp)), JSON.stringify(ledger.entries)).toBe(fifthMarch);
    } finally {
      await again.stop();
    }
  }, 300_000);
});
