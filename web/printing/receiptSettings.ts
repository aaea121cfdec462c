// Rules of the receipt options and the bill note as the settings page edits
// them; the core checks the same ranges again on save.
import { exchangeNote } from '../setup/kinds';

export const NOTE_MAX = 300;
export const EXCHANGE_DAYS_MAX = 90;

/**
 * The note as typed: line breaks become blanks (a receipt prints the note as
 * one paragraph) and it is cut at 300 characters, counted as the core counts
 * them, by code points.
 */
export function noteTyped(text: string): string {
  return Array.from(text.replace(/\r\n|[\r\n]/g, ' ')).slice(0, NOTE_MAX).join('');
}

/** The exchange days as typed: digits only, at most 90. */
export function daysTyped(text: string): string {
  const digits = text.replace(/\D/g, '').slice(0, 2);
  return digits === '' ? '' : String(Math.min(EXCHANGE_DAYS_MAX, Number(digits)));
}

/** The days a typed text saves: an empty box is 0, no exchange date. */
export function daysOf(text: string): number {
  return Number(daysTyped(text) || 0);
}

/** The kind's exchange note for a number of days; 0 days write the usual 7. */
export function exchangeNoteFor(kind: string | null | undefined, days: number): string {
  return exchangeNote(kind, days || 7);
}

/**
 * The note to keep when the exchange days change: a note that is the kind's
 * exchange note for the old days follows the new ones, so a slip never says
 * two different periods; any other note stays as the shopkeeper wrote it.
 */
export function noteForDays(note: string, kind: string | null | undefined, from: number, to: number): string {
  return to > 0 && note.trim() === exchangeNoteFor(kind, from) ? exchangeNoteFor(kind, to) : note;
}
