// The khata on the real core, tried as a shop would: a new customer with an
// old balance, a UPI payment with its receipt, the due notice printed, and
// reminders; then the list's and dialogs' rules, who may do what, and the
// screens looked at in both languages at the shop's window sizes. WhatsApp
// sending is off in a new shop, so every message opens the chat link.
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import type { Browser, BrowserContext, Page, Request } from 'playwright-core';
import { contains, eventually, focused, hasCount, hasText, noteShown, visible } from './lib/assert';
import { acrossPage, launchBrowser, noteChats, printedSheet, printTwice, setLang, settled, shots, typeHeld, watchedPage } from './lib/browser';
import { ipc, withRealCore, type RunningCore } from './lib/core';
import { openNewShop } from './lib/signup';
import { en, hi } from './lib/texts';
import { billingEn } from '../web/billing/dict';
import { billsEn } from '../web/bills/dict';
import { catalogEn } from '../web/catalog/dict';

const DAY = 86_400_000;

let browser: Browser;
beforeAll(async () => {
  browser = await launchBrowser();
});
afterAll(async () => {
  await browser?.close();
});

interface Call {
  cmd: string;
  body: Record<string, unknown>;
  at: number;
}

describe('the customers screen on the real core', () => {
  const real = withRealCore();
  let context: BrowserContext;
  let page: Page;
  let errors: string[];
  const calls: Call[] = [];
  const chats: string[] = [];

  const of = (cmd: string) => calls.filter((c) => c.cmd === cmd);
  /** The chat link opened with a text that has `part`. */
  const chatWith = async (part: string) => {
    const find = () => chats.map((c) => decodeURIComponent(c)).find((c) => c.includes(part));
    await eventually(`expected a chat link with "${part}"`, async () => !!find(), async () => JSON.stringify(chats.map(decodeURIComponent)));
    return find()!;
  };
  const list = () => page.getByRole('list', { name: en.navCustomers });
  const rowOf = (name: string) => list().getByRole('button', { name: new RegExp(name) });
  const detail = (name: string) => page.locator(`section[aria-label="${name}"]`);
  const dialog = (name: string) => page.getByRole('dialog', { name });
  const ok = async (r: Promise<{ ok: boolean; body: unknown }>) => {
    const a = await r;
    expect(a.ok, JSON.stringify(a.body)).toBe(true);
    return a.body as Record<string, unknown>;
  };
  const openCustomers = async (label = en.navCustomers) => {
    await page.locator('nav').getByRole('button', { name: label }).click();
    await visible(page.locator('[data-screen="customers"]'));
  };

  beforeAll(async () => {
    ({ context, page, errors } = await watchedPage(browser, {
      prepare: async (context) => {
        // Flows as usual; the search checks hold it while they type.
        await context.clock.install();
        // A chat link opens as a browser tab.
        await noteChats(context, chats);
      },
    }));
    page.on('request', (req: Request) => {
      const m = /\/ipc\/([a-z_]+)$/.exec(new URL(req.url()).pathname);
      if (m) calls.push({ cmd: m[1], body: (req.postDataJSON() ?? {}) as Record<string, unknown>, at: Date.now() });
    });
  });
  afterAll(async () => {
    await context?.close();
  });

  async function seedShop(core: RunningCore) {
    await ok(ipc(core, 'update_shop', {
      form: { name: 'Sharma General Store', address: '12 Main Bazaar, Karol Bagh', phone: '9811122233', gstin: '07AAACS1234F1ZU', gstType: 'REGULAR', gstExclusive: false, gstDefaultRate: 0, roundOff: true },
    }));
    await ok(ipc(core, 'set_upi_id', { upiId: 'sharmastore@upi' }));
  }

  it('adds a customer with an old balance, takes a UPI payment with its receipt, prints the due notice and reminds', async () => {
    const { core } = real;
    await openNewShop(page, core.url);
    await seedShop(core);
    await page.reload();
    await openCustomers();
    await visible(page.getByText(en.noCustomers));

    await page.getByRole('button', { name: billingEn.newCustomer }).click();
    const add = dialog(billingEn.newCustomer);
    await add.getByLabel(en.customerName).fill('Ramesh Kumar');
    // One digit too many is kept as typed, never cut to a stranger's number, and refused.
    const phone = add.getByLabel(en.customerPhone);
    await phone.fill('98765-000112');
    expect(await phone.inputValue()).toBe('98765000112');
    await add.getByLabel(en.address).fill('Shop 4, Gandhi Market');
    await add.getByLabel(en.openingBalanceField).fill('1,500');
    await add.getByLabel(en.openingBalanceField).press('Enter');
    await contains(add.getByRole('alert'), 'Enter a 10-digit mobile number');
    expect(of('add_customer_full')).toHaveLength(1);
    // Typed key by key with the country code, the number is read whole.
    await phone.fill('');
    await phone.pressSequentially('+91 98765 00011');
    expect(await phone.inputValue()).toBe('9876500011');
    await add.getByLabel(en.openingBalanceField).press('Enter');
    await hasCount(page.getByRole('dialog'), 0);
    expect(of('add_customer_full').at(-1)!.body.phone).toBe('9876500011');
    const book = detail('Ramesh Kumar');
    await contains(book, 'Udhaar due');
    await contains(book, '₹1,500.00');
    await contains(book, 'Opening credit balance');
    await contains(rowOf('Ramesh Kumar'), '₹1,500');

    await book.getByRole('button', { name: en.paymentReceived }).click();
    const pay = dialog(en.paymentReceived);
    await visible(pay.getByRole('button', { name: 'Full ₹1,500' }));
    await pay.getByRole('button', { name: en.paidNowHalf }).click();
    expect(await pay.getByLabel(billingEn.amount).inputValue()).toBe('750');
    await pay.getByRole('radio', { name: 'UPI' }).click();
    await contains(pay, '₹750.00');
    expect(await pay.getByRole('switch', { name: en.sendReceiptWa }).isChecked()).toBe(true);
    await pay.getByRole('button', { name: 'Save', exact: true }).click();
    await noteShown(page, 'Saved: Ramesh Kumar now ₹750');
    expect(of('add_ledger_entry').at(-1)!.body.entry).toMatchObject({ kind: 'GIVE', amountPaise: 75000, mode: 'UPI', timestamp: null });
    const receipt = await chatWith('We received your payment');
    expect(receipt).toMatch(/^https:\/\/wa\.me\/919876500011\?text=Dear Ramesh Kumar,\nWe received your payment of ₹750\./);
    expect(receipt).toContain('Remaining balance: ₹750');

    // The notice first, with the shop's UPI code for what is owed.
    await book.getByRole('button', { name: en.ledgerReports }).click();
    const sheet = page.getByTestId('khata-sheet');
    await contains(sheet, 'DUE NOTICE');
    await hasText(page.getByTestId('notice-due'), '₹750');
    await visible(sheet.getByRole('img', { name: 'UPI QR' }));
    await contains(sheet, 'UPI: sharmastore@upi');
    await contains(sheet, 'Ph: 9811122233');
    // On paper: one A4 page, the words from margin to margin.
    const printButton = page.getByRole('button', { name: catalogEn.print, exact: true });
    const notice = await printedSheet(page, printButton, 'customers-notice-print');
    expect(notice).toMatchObject({ pages: 1, blankPages: 0 });
    expect(acrossPage(notice, 12), JSON.stringify(notice)).toBe(true);
    for (const words of ['Sharma General Store', 'DUE NOTICE', 'Ramesh Kumar', '₹750', 'UPI: sharmastore@upi']) expect(notice.text).toContain(words);
    await page.getByRole('radio', { name: en.rStatement }).click();
    await page.getByRole('radio', { name: billsEn.periodAll }).click();
    const firstRow = sheet.locator('tbody tr').first().locator('td');
    // The statement reads its period once it is chosen.
    await expect.poll(() => firstRow.allInnerTexts()).toEqual(['', 'Opening', '', '', '₹0']);
    await contains(sheet, 'Closing: ₹750 due');
    const statement = await printedSheet(page, printButton, 'customers-statement-print');
    expect(statement).toMatchObject({ pages: 1, blankPages: 0 });
    expect(acrossPage(statement, 12), JSON.stringify(statement)).toBe(true);
    expect(statement.text).toContain('Closing: ₹750 due');

    expect(await printTwice(page, printButton)).toEqual({ printed: 2, rules: 0, marked: false });
    await page.keyboard.press('Escape');
    await hasCount(page.getByRole('dialog'), 0);

    chats.length = 0;
    await book.getByRole('button', { name: en.remind, exact: true }).click();
    const reminder = await chatWith('Namaste Ramesh Kumar');
    expect(reminder).toContain('Namaste Ramesh Kumar,\nThis is a gentle reminder from Sharma General Store.');
    expect(reminder).toContain('Pay easily by UPI to sharmastore@upi\nFor any query please call 9811122233.');
    await visible(rowOf('Ramesh Kumar').getByRole('img', { name: en.reminded }));
    await contains(book, 'reminded ');

    // Two more who owe, one of them for 45 days, and one who is settled.
    const now = Date.now();
    const anita = await ok(ipc(core, 'add_customer_full', { name: 'Anita Desai', phone: '9876500022', address: '', openingPaise: 0, openingNote: '' }));
    const anitaId = (anita.customer as { id: number }).id;
    await ok(ipc(core, 'add_ledger_entry', { entry: { customerId: anitaId, kind: 'TAKE', amountPaise: 240000, note: 'Wedding order', mode: '', timestamp: now - 45 * DAY } }));
    await ok(ipc(core, 'add_customer_full', { name: 'Vikram Singh', phone: '9876500033', address: '', openingPaise: 32050, openingNote: 'Opening credit balance' }));
    await ok(ipc(core, 'add_customer_full', { name: 'Pooja Mehta', phone: '9876500044', address: '', openingPaise: 0, openingNote: '' }));
    await page.getByRole('combobox', { name: catalogEn.sortBy }).selectOption('name');
    await hasText(list().locator('.truncate'), ['Anita Desai', 'Pooja Mehta', 'Ramesh Kumar', 'Vikram Singh']);

    chats.length = 0;
    await page.getByRole('button', { name: en.remindAll }).click();
    const all = dialog(en.remindAll);
    await contains(all, '0 / 3 sent');
    // Ramesh was reminded a moment ago: last. Anita is overdue: first.
    await hasText(all.locator('li .truncate'), ['Anita Desai', 'Vikram Singh', 'Ramesh Kumar']);
    await all.getByRole('button', { name: en.send, exact: true }).first().click();
    await contains(all, '1 / 3 sent');
    await chatWith('Namaste Anita Desai');
    await visible(all.getByRole('button', { name: en.sent, exact: true }));
    await all.getByRole('button', { name: 'Done', exact: true }).click();
    await hasCount(page.getByRole('dialog'), 0);
    await visible(rowOf('Anita Desai').getByRole('img', { name: en.reminded }));

    chats.length = 0;
    await page.getByRole('button', { name: en.shareDueList }).click();
    const shared = await chatWith('Credit list');
    expect(shared).toMatch(/^https:\/\/wa\.me\/\?text=Credit list – Sharma General Store · \d{2} \w+ \d{4}\nTotal pending: ₹3,470\.50\n\n1\. Anita Desai/);
    expect(shared).toContain('3. Vikram Singh (9876500033) – ₹320.50');
    expect(errors).toEqual([]);
  });

  it('asks for the book once after typing, clears a filter pressed twice, and dates and changes entries as typed', async () => {
    // Each key its own input: a book per key would be six asks.
    const typing = calls.length;
    await typeHeld(page, page.getByRole('searchbox', { name: billingEn.customerSearch }), 'ramesh');
    await hasText(list().locator('.truncate'), ['Ramesh Kumar']);
    const asked = calls.slice(typing).filter((c) => c.cmd === 'khata_book');
    expect(asked.map((c) => (c.body.filter as { query: string }).query)).toEqual(['ramesh']);
    await page.getByRole('button', { name: en.cancel, exact: true }).click();
    await hasCount(list().getByRole('button'), 4);

    const card = page.getByRole('button', { name: en.overdue30 });
    await card.click();
    await hasText(list().locator('.truncate'), ['Anita Desai']);
    await card.click();
    await hasCount(list().getByRole('button'), 4);
    expect(of('khata_book').slice(-2).map((c) => (c.body.filter as { filter: string }).filter)).toEqual(['OVERDUE', '']);

    // A payment dated yesterday carries yesterday at the current hour and minute, and gets its own receipt.
    await rowOf('Vikram Singh').click();
    const book = detail('Vikram Singh');
    await book.getByRole('button', { name: en.paymentReceived }).click();
    const pay = dialog(en.paymentReceived);
    const yesterday = await page.evaluate(() => {
      const d = new Date(Date.now() - 86_400_000);
      return `${d.getFullYear()}-${String(d.getMonth() + 1).padStart(2, '0')}-${String(d.getDate()).padStart(2, '0')}`;
    });
    // The box takes the day first, whatever the browser's language.
    await pay.getByLabel(en.entryDate).fill(yesterday.split('-').reverse().join('/'));
    await pay.getByLabel(billingEn.amount).fill('20.50');
    chats.length = 0;
    await pay.getByLabel(en.note).fill('by neighbour');
    await pay.getByLabel(en.note).press('Enter');
    await noteShown(page, 'Saved: Vikram Singh now ₹300');
    const sent = of('add_ledger_entry').at(-1)!;
    const at = (sent.body.entry as { timestamp: number }).timestamp;
    const local = await page.evaluate((ms) => {
      const d = new Date(ms);
      const two = (n: number) => String(n).padStart(2, '0');
      return { day: `${d.getFullYear()}-${two(d.getMonth() + 1)}-${two(d.getDate())}`, sec: d.getSeconds() + d.getMilliseconds() };
    }, at);
    expect(local).toEqual({ day: yesterday, sec: 0 });
    expect(Math.abs(at + DAY - sent.at)).toBeLessThan(120_000);
    await chatWith('We received your payment of ₹20.50');

    // A change that keeps the date keeps the entry's exact time.
    const ledger = await ok(ipc(real.core, 'customer_ledger', { id: 3 }));
    const entries = ledger.entries as { id: number; timestamp: number; amountPaise: number }[];
    const opening = entries.find((e) => e.amountPaise === 32050)!;
    const line = book.getByRole('listitem').filter({ hasText: 'Opening credit balance' });
    await line.hover();
    await line.getByRole('button', { name: en.editEntry }).click();
    const change = dialog(en.editEntry);
    await change.getByLabel(billingEn.amount).fill('350');
    await change.getByRole('button', { name: 'Save', exact: true }).click();
    await hasCount(page.getByRole('dialog'), 0);
    expect(of('edit_ledger_entry').at(-1)!.body).toEqual({ id: opening.id, amountPaise: 35000, note: 'Opening credit balance', timestamp: opening.timestamp });
    await contains(book, '₹329.50');
    expect(errors).toEqual([]);
  });

  it('finds a customer by keys alone: the search takes them on open, Enter opens the first, Enter again takes a payment', async () => {
    await page.locator('nav').getByRole('button', { name: en.navBilling }).click();
    await openCustomers();
    const search = page.getByRole('searchbox', { name: billingEn.customerSearch });
    await focused(search);
    await page.keyboard.type('vikram');
    await page.keyboard.press('Enter');
    const book = detail('Vikram Singh');
    await focused(book.getByRole('button', { name: en.paymentReceived }));
    await page.keyboard.press('Enter');
    await visible(dialog(en.paymentReceived));
    await page.keyboard.press('Escape');
    await hasCount(page.getByRole('dialog'), 0);

    // The arrows walk the list from the search box and back.
    await search.fill('');
    await hasCount(list().getByRole('button'), 4);
    await search.focus();
    await page.keyboard.press('ArrowDown');
    await page.keyboard.press('ArrowDown');
    const second = list().getByRole('button').nth(1);
    await focused(second);
    const name = (await second.locator('.truncate').first().innerText()).trim();
    await page.keyboard.press('ArrowUp');
    await page.keyboard.press('ArrowUp');
    await focused(search);
    await page.keyboard.press('ArrowDown');
    await page.keyboard.press('ArrowDown');
    await page.keyboard.press('Enter');
    await focused(detail(name).getByRole('button', { name: en.paymentReceived }));
    expect(errors).toEqual([]);
  });

  it('draws the list, the book, the entry dialog, the three sheets and remind-all whole in both languages', async () => {
    for (const lang of ['en', 'hi'] as const) {
      const words = lang === 'en' ? en : hi;
      await setLang(page, lang);
      await openCustomers(words.navCustomers);
      const rows = page.getByRole('list', { name: words.navCustomers });
      await visible(rows.getByRole('button').first());
      await settled(page);
      await shots(page, `customers-list-${lang}`);
      await rows.getByRole('button', { name: /Ramesh Kumar/ }).click();
      await visible(page.locator('section[aria-label="Ramesh Kumar"]').getByText(words.ledger));
      await settled(page);
      await shots(page, `customers-book-${lang}`);
      await page.locator('section[aria-label="Ramesh Kumar"]').getByRole('button', { name: words.paymentReceived }).click();
      await visible(page.getByRole('dialog', { name: words.paymentReceived }));
      await settled(page);
      await shots(page, `customers-entry-${lang}`);
      await page.keyboard.press('Escape');
      await page.getByRole('button', { name: words.ledgerReports }).click();
      for (const [view, key] of [['notice', 'rNotice'], ['statement', 'rStatement'], ['aging', 'rAging']] as const) {
        await page.getByRole('radio', { name: words[key] }).click();
        await settled(page);
        await shots(page, `customers-${view}-${lang}`);
      }
      await page.keyboard.press('Escape');
      await page.getByRole('button', { name: words.remindAll }).click();
      await visible(page.getByRole('dialog', { name: words.remindAll }).getByRole('listitem').first());
      await settled(page);
      await shots(page, `customers-remind-all-${lang}`);
      await page.keyboard.press('Escape');
    }
    expect(errors).toEqual([]);
    // Twenty screenshots: on a loaded machine they take longer than one test's usual time.
  }, 240_000);

  it('offers no delete for one who owes, no edit on a bill\'s entry, no clean-up to a manager and no screen to a cashier', async () => {
    const { core } = real;
    await setLang(page, 'en');
    await openCustomers();
    await rowOf('Ramesh Kumar').click();
    const ramesh = detail('Ramesh Kumar');
    await visible(ramesh.getByRole('button', { name: en.cleanupTitle }));
    await hasCount(ramesh.getByRole('button', { name: en.deleteCustomer }), 0);

    await rowOf('Pooja Mehta').click();
    const pooja = detail('Pooja Mehta');
    await visible(pooja.getByText(en.noEntries));
    await hasCount(pooja.getByRole('button', { name: en.cleanupTitle }), 0);
    await hasCount(pooja.getByRole('button', { name: en.remind, exact: true }).and(page.locator(':disabled')), 1);
    await pooja.getByRole('button', { name: en.deleteCustomer }).click();
    await page.getByRole('alertdialog').getByRole('button', { name: 'Delete', exact: true }).click();
    await noteShown(page, 'Pooja Mehta deleted');
    await visible(page.getByText(en.pickCustomer));
    await hasCount(list().getByRole('button'), 3);

    // An udhaar bill writes its entry into Anita's book; it changes only through the bill.
    await ok(ipc(core, 'save_bill', {
      draft: {
        customerId: 2, lines: [{ productId: 0, name: 'Saree', variant: '', pricePaise: 120000, qty: 1, discount: 0, discountType: 'FIXED', totalPaise: 120000 }],
        subtotalPaise: 120000, discountPaise: 0, taxPaise: 0, addedTaxPaise: 0, roundOffPaise: 0, totalPaise: 120000,
        paymentMode: 'UDHAAR', cashGivenPaise: 0, gstLines: [], extra: { paidNowPaise: 0, prevDuePaise: 0, gstOff: true, buyerName: '', buyerGstin: '' },
      },
    }));
    await rowOf('Anita Desai').click();
    const anita = detail('Anita Desai');
    const billLine = anita.getByRole('listitem').filter({ hasText: /Bill #/ });
    await visible(billLine);
    await hasCount(billLine.getByRole('button', { name: en.editEntry }), 0);
    await hasCount(anita.getByRole('listitem').filter({ hasText: 'Wedding order' }).getByRole('button', { name: en.editEntry }), 1);

    const perms = { modes: ['CASH', 'UPI', 'UDHAAR'], maxDisc: 10, returns: true, reports: true, cost: false, inventory: true, edits: 'all', editMin: 10 };
    // The first counter user is the owner.
    await ok(ipc(core, 'save_user', { form: { user: { id: null, name: 'Asha', perms: { ...perms, role: 'owner', udhaar: true }, isActive: true }, pin: '1357' } }));
    const manager = await ok(ipc(core, 'save_user', { form: { user: { id: null, name: 'Meena', perms: { ...perms, role: 'manager', udhaar: true }, isActive: true }, pin: '4826' } }));
    const cashier = await ok(ipc(core, 'save_user', {
      form: { user: { id: null, name: 'Ravi', perms: { ...perms, role: 'cashier', udhaar: false, reports: false }, isActive: true }, pin: '5931' },
    }));
    await ok(ipc(core, 'unlock_counter', { id: manager.id, pin: '4826' }));
    await page.reload();
    await openCustomers();
    await rowOf('Ramesh Kumar').click();
    await visible(detail('Ramesh Kumar').getByRole('button', { name: en.editCustomer }));
    await hasCount(detail('Ramesh Kumar').getByRole('button', { name: en.cleanupTitle }), 0);

    await ok(ipc(core, 'unlock_counter', { id: cashier.id, pin: '5931' }));
    await page.reload();
    await visible(page.locator('nav').getByRole('button', { name: en.navBills }));
    await hasCount(page.locator('nav').getByRole('button', { name: en.navCustomers }), 0);
    expect(errors).toEqual([]);
  });
});
