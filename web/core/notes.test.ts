import { describe, expect, it } from 'vitest';
import { translate } from './i18n';
import { coreMessage, storedNote } from './notes';

const hi = (key: string, values?: Record<string, string | number>) => translate('hi', key, values);
const en = (key: string, values?: Record<string, string | number>) => translate('en', key, values);

describe('the core\'s stored notes on a Hindi screen', () => {
  it.each([
    ['Bill', 'बिल'],
    ['Payment received (Cash)', 'पैसे मिले (नकद)'],
    ['Payment received (UPI)', 'पैसे मिले (UPI)'],
    ['Udhaar given', 'उधार दिया'],
    ['Previous due', 'पिछला बाकी'],
    ['Return', 'वापसी'],
    ['Opening credit balance', 'शुरुआती उधार बाक़ी'],
    ['the customer paid after this reminder was queued', 'यह याद दिलाना कतार में लगने के बाद ग्राहक ने पैसे दे दिए'],
    ['Welcome bonus', 'स्वागत बोनस'],
    ['One-time code for redeeming points (hidden)', 'पॉइंट भुनाने का एक-बार का कोड (छिपा हुआ)'],
    ['Older than 12 months', '12 महीने से पुराने'],
    ['paid by Ramesh (Other)', 'paid by Ramesh (अन्य)'],
    ['Diwali ×2', 'Diwali ×2'],
    ['', ''],
  ])('%s', (note, shown) => {
    expect(storedNote(hi, note)).toBe(shown);
    expect(storedNote(en, note)).toBe(note);
  });
});

describe('notes a Hindi screen stored in Hindi', () => {
  it.each([
    ['शुरुआती उधार बाक़ी', 'Opening credit balance'],
    ['शुरुआती बाक़ी (आगे लाया गया)', 'Opening balance (carried forward)'],
  ])('read in English on an English sheet: %s', (note, shown) => {
    expect(storedNote(en, note)).toBe(shown);
    expect(storedNote(hi, note)).toBe(note);
  });
});

describe("the core's messages on a screen", () => {
  it.each([
    ['database: database or disk is full', 'diskFull'],
    ['file: No space left on device (os error 28)', 'diskFull'],
    ["a return can't be changed", 'editNoReturn'],
    ["couldn't open the link: Operation not supported", 'linkFailedWhy'],
    ["goods of this bill were returned; it can't be changed", 'editNoReturned'],
    ['choose a receipt printer in Settings first', 'noReceiptPrinter'],
  ])('%s', (message, key) => {
    expect(coreMessage(hi, message)).toBe(hi(key));
    expect(coreMessage(en, message)).toBe(en(key));
  });
  it('keeps any other message as the core wrote it', () => {
    expect(coreMessage(hi, 'not found')).toBe('not found');
  });
  it('says on a full disk that nothing saved was lost and what to do', () => {
    expect(en('diskFull')).toMatch(/disk is full.*Nothing saved before is lost.*free some space/);
  });
});
