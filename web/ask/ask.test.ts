import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { normalizeAsk, parseAsk, periodRange, readAmount } from './ask';
import { askEn } from './askDict';

const CUSTOMERS = ['Navrek', 'Meena Devi'];
const PRODUCTS = ['Tata Salt 1kg', 'Parle G'];
const parse = (text: string, customers = CUSTOMERS, products = PRODUCTS) => parseAsk(text, customers, products);

describe('parseAsk', () => {
  it('reads the examples', () => {
    expect(parse(askEn.askEx1)).toEqual({ type: 'question', intent: 'SALES', period: 'today' });
    // "kiska" begins with the question word "kis": no action, no screen.
    expect(parse(askEn.askEx2)).toEqual({ type: 'question', intent: 'UDHAAR_TOP', period: 'today' });
    expect(parse(askEn.askEx3)).toEqual({ type: 'question', intent: 'PROFIT', period: 'month' });
    expect(parse(askEn.askEx4)).toMatchObject({ type: 'question', intent: 'LOW_STOCK' });
    expect(parse(askEn.askEx5)).toEqual({ type: 'action', action: 'UDHAAR_GAVE', name: 'Navrek', amountPaise: 50_000 });
    expect(parse(askEn.askEx6)).toEqual({ type: 'open', screen: 'customers' });
  });

  it.each([
    ['report kholo', { type: 'open', screen: 'reports' }],
    ['kya udhaar kholo', { type: 'question', intent: 'UDHAAR_TOTAL', period: 'today' }],
    ['kal ki bikri', { type: 'question', intent: 'SALES', period: 'yesterday' }],
    ['pichle mahine ki bikri', { type: 'question', intent: 'SALES', period: 'lastMonth' }],
    ['kal', { type: 'question', intent: 'SALES', period: 'yesterday' }],
    ['is hafte ka gst', { type: 'question', intent: 'GST', period: 'week' }],
    ['supplier ko kitna dena hai', { type: 'question', intent: 'SUPPLIER_DUES', period: 'today' }],
    ['purana udhaar', { type: 'question', intent: 'UDHAAR_OVERDUE', period: 'today' }],
    ['Meena Devi ka baaki', { type: 'question', intent: 'CUSTOMER', period: 'today', name: 'Meena Devi' }],
    ['hello', { type: 'question', intent: 'UNKNOWN', period: 'today' }],
  ])('%s', (text, result) => {
    expect(parse(text)).toEqual(result);
  });

  it('offers a new customer with capitals and the phone; a phone alone leaves no name', () => {
    expect(parse('naya grahak ramesh kumar 9876543210')).toEqual({
      type: 'action', action: 'ADD_CUSTOMER', name: 'Ramesh Kumar', phone: '9876543210', amountPaise: 0,
    });
    expect(parse('naya grahak 9876543210')).toMatchObject({ type: 'question', intent: 'UNKNOWN' });
  });

  it('does not answer for a customer when the text also names a product; a sold word asks for the item', () => {
    const named = ['Parle'];
    expect(parse('Parle G ka hisaab', named)).not.toMatchObject({ intent: 'CUSTOMER' });
    expect(parse('Parle G kitna bika', named)).toEqual({ type: 'question', intent: 'ITEM_SALES', period: 'month', name: 'Parle G' });
  });

  it('finds a customer by a first word of four letters or more, and takes the name as listed', () => {
    expect(parse('navrek ko yaad dilao', ['Navrek Kumar'])).toEqual({ type: 'action', action: 'SEND_REMINDER', name: 'Navrek Kumar', amountPaise: 0 });
    expect(parse('ram ko yaad dilao', ['Ram Lal'])).toMatchObject({ type: 'question' });
  });

  it.each([
    ['Navrek ko 1,500 udhaar diya', 'UDHAAR_GAVE', 150_000],
    ['Navrek ko 1,50,000 udhaar diya', 'UDHAAR_GAVE', 15_000_000],
    ['Navrek se 12.50 mile', 'PAYMENT_RECEIVED', 1_250],
    ['Navrek se rs.500 mile', 'PAYMENT_RECEIVED', 50_000],
    ['Navrek se ₹500 mila', 'PAYMENT_RECEIVED', 50_000],
    ['Navrek ko ५०० उधार दिया', 'UDHAAR_GAVE', 50_000],
    ['Navrek ko 500rs udhaar diya.', 'UDHAAR_GAVE', 50_000],
  ])('reads the amount of "%s"', (text, action, amountPaise) => {
    expect(parse(text)).toEqual({ type: 'action', action, name: 'Navrek', amountPaise });
  });
});

describe('the amount', () => {
  it('keeps a comma or full stop only between two digits', () => {
    expect(normalizeAsk('Kitna?  Rs.1,500.50, ok.')).toBe('kitna rs 1,500.50 ok');
  });

  it.each([
    [['rs', '0', '12.505'], 1_251],
    [['1,500,'], 150_000],
    [['diya', 'rupaye'], 0],
    [['0.004'], 0],
  ])('%j gives %i paise', (tokens, paise) => {
    expect(readAmount(tokens)).toBe(paise);
  });
});

describe('periodRange', () => {
  const tz = process.env.TZ;
  beforeAll(() => {
    process.env.TZ = 'Asia/Kolkata';
  });
  afterAll(() => {
    if (tz === undefined) delete process.env.TZ;
    else process.env.TZ = tz;
  });

  it('starts the week six midnights back and runs to now', () => {
    const now = Date.UTC(2026, 11, 16, 2, 0); // 07:30 on 16 December in India
    const midnight = Date.UTC(2026, 11, 15, 18, 30);
    expect(periodRange('today', now)).toEqual({ fromMs: midnight, toMs: 0, label: 'periodToday' });
    expect(periodRange('week', now)).toEqual({ fromMs: midnight - 6 * 86_400_000, toMs: 0, label: 'period7' });
    expect(periodRange('yesterday', now)).toEqual({ fromMs: midnight - 86_400_000, toMs: midnight, label: 'periodYesterday' });
  });

  it('takes last month in January from 1 December to 1 January', () => {
    const now = Date.UTC(2027, 0, 10, 6);
    expect(periodRange('lastMonth', now)).toEqual({
      fromMs: Date.UTC(2026, 10, 30, 18, 30), toMs: Date.UTC(2026, 11, 31, 18, 30), label: 'periodLastMonth',
    });
    expect(periodRange('year', now).fromMs).toBe(Date.UTC(2026, 11, 31, 18, 30));
  });
});
