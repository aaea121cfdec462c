// The assistant's reading of a typed text: fixed word lists and an ordered set
// of tests turn it into a screen to open, a khata entry to confirm, or a
// question. No network and no model: the same text always reads the same way.
import { parseRupees } from '../core/money';

export type AskPeriod = 'today' | 'yesterday' | 'week' | 'month' | 'lastMonth' | 'year';

export type AskAction = 'ADD_CUSTOMER' | 'SEND_REMINDER' | 'UDHAAR_GAVE' | 'PAYMENT_RECEIVED';

export type AskIntent =
  | 'SALES' | 'PAYMENT_MODES' | 'TOP_ITEMS' | 'UDHAAR_TOTAL' | 'UDHAAR_TOP' | 'UDHAAR_OVERDUE' | 'CUSTOMER'
  | 'PROFIT' | 'ITEM_SALES' | 'LOW_STOCK' | 'SLOW_STOCK' | 'SUPPLIER_DUES' | 'GST' | 'PEAK_HOURS' | 'HELP' | 'UNKNOWN';

export interface AskOpen { type: 'open'; screen: string }
export interface AskActionResult { type: 'action'; action: AskAction; name: string; amountPaise: number; phone?: string }
export interface AskQuestion { type: 'question'; intent: AskIntent; period: AskPeriod; name?: string }
export type AskResult = AskOpen | AskActionResult | AskQuestion;

const DEVANAGARI_ZERO = 0x0966;

/**
 * Lower case, ASCII digits, no nukta, punctuation as blanks, single blanks.
 * A comma or full stop between two digits stays: it belongs to an amount.
 */
export function normalizeAsk(text: string): string {
  return String(text ?? '')
    .toLowerCase()
    .replace(/[०-९]/g, (d) => String(d.charCodeAt(0) - DEVANAGARI_ZERO))
    .replace(/\u093C/g, '')
    .replace(/[?!.,;:'"()₹]/g, (c, at: number, all: string) =>
      (c === ',' || c === '.') && /\d/.test(all[at - 1] ?? '') && /\d/.test(all[at + 1] ?? '') ? c : ' ')
    .replace(/\s+/g, ' ')
    .trim();
}

const tokensOf = (norm: string): string[] => (norm ? norm.split(' ') : []);

/** A word written "=word" matches only a whole token; one with a blank anywhere in the text; any other the start of a token. */
export function hasWord(norm: string, tokens: readonly string[], words: readonly string[]): boolean {
  return words.some((w) => {
    if (w.startsWith('=')) return tokens.includes(w.slice(1));
    if (w.includes(' ')) return norm.includes(w);
    return tokens.some((tok) => tok.startsWith(w));
  });
}

const PERIODS: [AskPeriod, string[]][] = [
  ['lastMonth', ['pichhle mahine', 'pichle mahine', 'last month', 'पिछले महीने']],
  ['today', ['=aaj', '=aj', 'today', 'आज']],
  ['yesterday', ['=kal', 'yesterday', 'कल']],
  ['week', ['hafte', 'hafta', 'week', 'हफ्ते', 'हफ्ता', 'सप्ताह']],
  ['month', ['mahine', 'mahina', 'month', 'महीने', 'महीना']],
  ['year', ['saal', 'year', 'साल']],
];

export function askPeriod(norm: string, tokens: readonly string[]): AskPeriod | null {
  return PERIODS.find(([, words]) => hasWord(norm, tokens, words))?.[0] ?? null;
}

const charCount = (s: string) => [...s].length;

/** The longest name the text holds whole, else one whose first word (4+ letters) is a token of it. */
export function findName(norm: string, names: readonly string[]): string | null {
  const sorted = names.map((name, i) => ({ name, i, norm: normalizeAsk(name) }))
    .sort((a, b) => charCount(b.name) - charCount(a.name) || a.i - b.i);
  const whole = sorted.find((n) => n.norm !== '' && norm.includes(n.norm));
  if (whole) return whole.name;
  const tokens = tokensOf(norm);
  const first = sorted.find((n) => {
    const word = n.norm.split(' ')[0] ?? '';
    return charCount(word) >= 4 && tokens.includes(word);
  });
  return first ? first.name : null;
}

const CURRENCY_WORDS = ['rs', 'rupay', 'rupaye', 'rupees', 'रुपये', 'रुपए'];

function dropCurrencyWords(token: string): string {
  let out = '';
  for (let at = 0; at < token.length;) {
    const word = CURRENCY_WORDS.find((w) => token.startsWith(w, at));
    if (word) at += word.length;
    else out += token[at++];
  }
  return out;
}

/** The first token that starts with an amount above 0, in paise, by the shared rupee reader's rules; 0 when none. */
export function readAmount(tokens: readonly string[]): number {
  for (const token of tokens) {
    const m = /^(?:\d[\d,]*(?:\.\d*)?|\.\d+)/.exec(dropCurrencyWords(token));
    if (!m) continue;
    // A comma after the figure is the sentence's ("1,500, then"), not the number's.
    const paise = parseRupees(m[0].replace(/,+$/, ''));
    if (paise != null && paise > 0) return paise;
  }
  return 0;
}

const DAY_MS = 86_400_000;

export const PERIOD_LABELS: Record<AskPeriod, string> = {
  today: 'periodToday', yesterday: 'periodYesterday', week: 'period7', month: 'periodMonth',
  lastMonth: 'periodLastMonth', year: 'rThisYear',
};

/** The period's local start and end in Unix ms; an end of 0 runs up to now. */
export function periodRange(period: AskPeriod, now: number): { fromMs: number; toMs: number; label: string } {
  const d = new Date(now);
  const midnight = new Date(d.getFullYear(), d.getMonth(), d.getDate()).getTime();
  const monthStart = new Date(d.getFullYear(), d.getMonth(), 1).getTime();
  const label = PERIOD_LABELS[period];
  switch (period) {
    case 'yesterday': return { fromMs: midnight - DAY_MS, toMs: midnight, label };
    case 'week': return { fromMs: midnight - 6 * DAY_MS, toMs: 0, label };
    case 'month': return { fromMs: monthStart, toMs: 0, label };
    case 'lastMonth': return { fromMs: new Date(d.getFullYear(), d.getMonth() - 1, 1).getTime(), toMs: monthStart, label };
    case 'year': return { fromMs: new Date(d.getFullYear(), 0, 1).getTime(), toMs: 0, label };
    default: return { fromMs: midnight, toMs: 0, label };
  }
}

const QUESTION_WORDS = ['kitna', 'kitne', 'kitni', 'kya', 'kaun', 'kis', 'kab', 'how', 'what', 'who', 'which',
  'कितना', 'कितने', 'कितनी', 'क्या', 'कौन', 'किस'];
const OPEN_WORDS = ['kholo', 'khol', 'open', 'dikhao', 'खोलो', 'दिखाओ'];
const SCREENS: [string, string[]][] = [
  ['billing', ['bill banao', 'new bill', 'naya bill', 'billing', 'बिल बनाओ', 'नया बिल']],
  ['products', ['saman', 'samaan', 'product', 'inventory', 'stock list', 'सामान', 'माल']],
  ['customers', ['udhaar', 'udhar', 'khata', 'customer', 'grahak', 'उधार', 'खाता', 'ग्राहक']],
  ['suppliers', ['supplier', 'सप्लायर']],
  ['bills', ['history', 'purane bill', 'bills', 'बिल हिस्ट्री']],
  ['reports', ['report', 'hisaab', 'hisab', 'रिपोर्ट', 'हिसाब']],
  ['settings', ['setting', 'printer', 'सेटिंग']],
];
const NEW_CUSTOMER = ['naya grahak', 'new customer', 'नया ग्राहक', 'add customer'];
const REMIND = ['reminder', 'yaad', 'remind', 'याद'];
const GAVE = ['udhaar diya', 'udhar diya', 'udhaar de', 'credit', 'उधार दिया', 'उधार दे'];
const GOT = ['=mile', '=mila', '=diye', 'received', 'paid', 'jama', 'मिले', 'मिला', 'जमा', 'दिए'];
const UDHAAR = ['udhaar', 'udhar', 'baaki', 'baki', 'due', 'उधार', 'बाकी'];

type Test = { intent: AskIntent; period: AskPeriod; words: string[] };
const LATER_QUESTIONS: Test[] = [
  { intent: 'PROFIT', period: 'month', words: ['munafa', 'profit', 'fayda', 'kamai', 'मुनाफा', 'फायदा', 'कमाई'] },
  { intent: 'PAYMENT_MODES', period: 'today', words: ['cash', 'upi', 'online', 'card', 'कैश'] },
];
const STOCK_QUESTIONS: Test[] = [
  { intent: 'SLOW_STOCK', period: 'today', words: ['nahi bik', 'not selling', 'slow', 'dead stock', 'नहीं बिक'] },
  { intent: 'LOW_STOCK', period: 'today', words: ['stock khatam', 'low stock', 'khatam', 'out of stock', 'kam stock', 'खत्म', 'कम स्टॉक'] },
  { intent: 'PEAK_HOURS', period: 'today', words: ['bheed', 'rush', 'peak', 'busy', 'kis samay', 'भीड'] },
  { intent: 'TOP_ITEMS', period: 'week', words: ['sabse zyada', 'sabse jyada', 'top', 'best', 'सबसे ज्यादा'] },
  { intent: 'SALES', period: 'today', words: ['bikri', 'becha', 'sale', 'sales', 'dhanda', 'बिक्री', 'बेचा', 'धंधा'] },
  { intent: 'HELP', period: 'today', words: ['madad', 'help', 'मदद'] },
];
const SOLD = ['biki', 'bika', 'bike', 'sold', 'sale', 'बिकी', 'बिका'];

const capitalised = (name: string) => name.replace(/\b[a-z0-9]/g, (c) => c.toUpperCase());

export function parseAsk(text: string, customers: readonly string[], products: readonly string[]): AskResult {
  const norm = normalizeAsk(text);
  const tokens = tokensOf(norm);
  const has = (words: readonly string[]) => hasWord(norm, tokens, words);
  const question = has(QUESTION_WORDS);

  if (!question && has(OPEN_WORDS)) {
    const row = SCREENS.find(([, words]) => has(words));
    if (row) return { type: 'open', screen: row[0] };
  }

  if (!question) {
    const customer = findName(norm, customers);
    const amountPaise = readAmount(tokens);
    if (has(NEW_CUSTOMER)) {
      const phone = /(?:^| )(\d{10})(?= |$)/.exec(norm)?.[1] ?? '';
      let rest = norm;
      for (const p of NEW_CUSTOMER) rest = rest.split(p).join(' ');
      if (phone) rest = rest.replace(/(?:^| )\d{10}(?= |$)/, ' ');
      const name = rest.replace(/\s+/g, ' ').trim();
      if (name) return { type: 'action', action: 'ADD_CUSTOMER', name: capitalised(name), phone, amountPaise: 0 };
    }
    if (customer && has(REMIND)) return { type: 'action', action: 'SEND_REMINDER', name: customer, amountPaise: 0 };
    if (customer && amountPaise > 0 && has(GAVE)) return { type: 'action', action: 'UDHAAR_GAVE', name: customer, amountPaise };
    if (customer && amountPaise > 0 && has(GOT)) return { type: 'action', action: 'PAYMENT_RECEIVED', name: customer, amountPaise };
  }

  const found = askPeriod(norm, tokens);
  const ask = (intent: AskIntent, fallback: AskPeriod, name?: string): AskQuestion =>
    ({ type: 'question', intent, period: found ?? fallback, ...(name != null ? { name } : {}) });

  if (has(['gst', 'जीएसटी', 'tax'])) return ask('GST', 'month');
  if (has(['supplier', 'सप्लायर']) && has(['dena', 'dene', 'due', 'baaki', 'baki', 'देना', 'बाकी'])) return ask('SUPPLIER_DUES', 'today');
  const customer = findName(norm, customers);
  const product = findName(norm, products);
  if (customer && !product) return ask('CUSTOMER', 'today', customer);
  if (has(UDHAAR)) {
    if (has(['purana', 'purane', 'overdue', 'old', 'पुराना', 'पुराने'])) return ask('UDHAAR_OVERDUE', 'today');
    if (has(['sabse zyada', 'sabse jyada', 'top', 'kiska', 'kiske', 'सबसे ज्यादा', 'किसका'])) return ask('UDHAAR_TOP', 'today');
    return ask('UDHAAR_TOTAL', 'today');
  }
  for (const q of LATER_QUESTIONS) if (has(q.words)) return ask(q.intent, q.period);
  if (product && has(SOLD)) return ask('ITEM_SALES', 'month', product);
  for (const q of STOCK_QUESTIONS) if (has(q.words)) return ask(q.intent, q.period);
  if (found) return ask('SALES', found);
  return ask('UNKNOWN', 'today');
}
