import { describe, expect, it } from 'vitest';
import { translate } from './i18n';
import { storedNote } from './notes';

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
