// The notes the core stores in English on entries it writes itself (a bill's
// khata line, a payment's mode, a welcome bonus, the hidden one-time code, a
// queue message's reason),
// shown in the screen's language. Notes people typed are shown as typed.
import type { Translator } from './i18n';

const WHOLE: Record<string, string> = {
  Bill: 'noteBill',
  'Udhaar given': 'noteUdhaarGiven',
  'Payment received': 'notePaymentReceived',
  'Previous due': 'notePreviousDue',
  Return: 'noteReturn',
  // written by an English screen when a customer is added or a khata cleaned up
  'Opening credit balance': 'noteOpeningCredit',
  'Opening balance (carried forward)': 'noteCarriedForward',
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

export function storedNote(t: Translator, note: string): string {
  const whole = WHOLE[note];
  if (whole) return t(whole);
  const paid = /^(.*) \((Cash|UPI|Other)\)$/s.exec(note);
  if (paid) return `${storedNote(t, paid[1])} (${storedMode(t, paid[2])})`;
  const older = /^Older than (\d+) months$/.exec(note);
  if (older) return t('noteOlderThan', { n: older[1] });
  const bill = /^bill (\d+)$/.exec(note);
  if (bill) return t('noteForBill', { n: bill[1] });
  return note;
}
