// The notes the core stores in English on entries it writes itself (a bill's
// khata line, a payment's mode, a welcome bonus, the hidden one-time code, a
// queue message's reason),
// shown in the screen's language. Notes people typed are shown as typed.
import { translate, type Translator } from './i18n';

/** The notes screens write on the entries they make: English whatever the screen's language, so each sheet names them in its own. */
export const OPENING_CREDIT_NOTE = 'Opening credit balance';
export const CARRIED_FORWARD_NOTE = 'Opening balance (carried forward)';

const WHOLE: Record<string, string> = {
  Bill: 'noteBill',
  'Udhaar given': 'noteUdhaarGiven',
  'Payment received': 'notePaymentReceived',
  'Previous due': 'notePreviousDue',
  Return: 'noteReturn',
  // written by an English screen when a customer is added or a khata cleaned up
  [OPENING_CREDIT_NOTE]: 'noteOpeningCredit',
  [CARRIED_FORWARD_NOTE]: 'noteCarriedForward',
  'Welcome bonus': 'noteWelcome',
  'Birthday bonus': 'noteBirthday',
  'One-time code for redeeming points (hidden)': 'noteHiddenCode',
  // the reason the WhatsApp queue writes on a reminder it cancels
  'the customer paid after this reminder was queued': 'notePaidSinceQueued',
};

const MODES: Record<string, string> = { Cash: 'noteCash', UPI: 'noteUpi', Other: 'noteOther' };

/** A stored payment mode ("Cash", "UPI", "Other") in the screen's language; any other text as it is. */
export function storedMode(t: Translator, mode: string): string {
  const key = MODES[mode];
  return key ? t(key) : mode;
}

// Earlier a Hindi screen stored these two in Hindi.
let hindiWritten: Record<string, string> | null = null;
const writtenInHindi = (note: string) =>
  (hindiWritten ??= Object.fromEntries(['noteOpeningCredit', 'noteCarriedForward'].map((k) => [translate('hi', k), k])))[note];

export function storedNote(t: Translator, note: string): string {
  const whole = WHOLE[note] ?? writtenInHindi(note);
  if (whole) return t(whole);
  const paid = /^(.*) \((Cash|UPI|Other)\)$/s.exec(note);
  if (paid) return `${storedNote(t, paid[1])} (${storedMode(t, paid[2])})`;
  const older = /^Older than (\d+) months$/.exec(note);
  if (older) return t('noteOlderThan', { n: older[1] });
  const bill = /^bill (\d+)$/.exec(note);
  if (bill) return t('noteForBill', { n: bill[1] });
  return note;
}

// The core's messages that screens show, by their English words; the core
// words them for its log and callers, the screens in their own language.
const CORE_MESSAGES: [RegExp, string][] = [
  [/database or disk is full|no space left on device|os error 28\b/i, 'diskFull'],
  [/^a return can't be changed$/, 'editNoReturn'],
  // the system's own reason (no program for the link) is not the shop's language
  [/^couldn't open the link\b/i, 'linkFailedWhy'],
  [/^udhaar bills can't be changed\b/, 'editNoUdhaar'],
  [/^a bill paid with a credit note can't be changed\b/, 'editNoCredit'],
  [/^goods of this bill were returned; it can't be changed$/, 'editNoReturned'],
  // the upload waits for this PC's registration: to the shop it is a matter of logging in
  [/^this computer has no device code yet\b/, 'syncBlockedLogin'],
  // the cash drawer's key and the receipt's print, on a PC with no printer chosen
  [/^choose a receipt printer in Settings first$/, 'noReceiptPrinter'],
];

/** A message of the core as the screen shows it: in the screen's language where it is one the screens know. */
export function coreMessage(t: Translator, message: string): string {
  for (const [pattern, key] of CORE_MESSAGES) if (pattern.test(message)) return t(key);
  return message;
}

/** A person's name the core gives: its stand-in "Owner" (nobody logged in, no cashier named) in the screen's language. */
export const storedName = (t: Translator, name: string): string => (name === 'Owner' ? t('roleOwner') : name);

/** A unit in the screen's language ("Kg" is "किलो" in Hindi); a unit without a word of its own as typed. */
export const unitText = (unit: string, t: (key: string) => string): string => t(`unit${unit}`) || unit;

// The tiers a new shop starts with, named by the program in English.
const FIRST_TIERS = new Set(['Silver', 'Gold', 'Platinum', 'Diamond', 'Bronze']);

/** A tier's name in the screen's language while it is one the program named; a name the shop gave as it is. */
export const storedTier = (t: Translator, name: string): string =>
  (FIRST_TIERS.has(name) ? t(`tierColor_${name.toLowerCase()}`) || name : name);
