// The country picker's list and search, and how a stored number is shown.
import { countryCallingCode, supportedCountries } from '../core/phone';

export const FIRST_COUNTRIES = ['IN', 'NP', 'BD', 'PK', 'LK', 'AE', 'SA', 'QA', 'OM', 'KW', 'SG', 'MY', 'GB', 'US', 'CA', 'AU'];

let names: Intl.DisplayNames | null = null;

/** The country's English name; its code where no name is known. */
export function countryName(iso: string): string {
  try {
    names ??= new Intl.DisplayNames(['en'], { type: 'region' });
    return names.of(iso) ?? iso;
  } catch {
    return iso;
  }
}

/** The first sixteen, then every other country by English name. */
export function countryList(): { first: string[]; rest: string[] } {
  const first = FIRST_COUNTRIES.filter((c) => countryCallingCode(c) !== '');
  const rest = supportedCountries()
    .filter((c) => !FIRST_COUNTRIES.includes(c))
    .sort((a, b) => countryName(a).localeCompare(countryName(b), 'en'));
  return { first, rest };
}

/** The countries that match a search text, in list order. */
export function searchCountries(text: string): string[] {
  const q = text.toLowerCase().trim().replace(/^\+/, '');
  const { first, rest } = countryList();
  const all = [...first, ...rest];
  if (!q) return all;
  return all.filter(
    (c) => countryName(c).toLowerCase().includes(q) || countryCallingCode(c).startsWith(q) || c.toLowerCase() === q,
  );
}

export interface StoredNumber {
  /** "+91 98765 43210" or "+4420…" */
  shown: string;
  /** The national number of an Indian number, else the "+" form. */
  national: string;
  indian: boolean;
}

/** How a phone kept for a shop on this PC is shown; null without digits. */
export function storedNumber(stored: unknown): StoredNumber | null {
  const phone = typeof stored === 'string' ? stored : '';
  const digits = phone.replace(/\D/g, '');
  if (!digits) return null;
  if ((digits.length === 12 && digits.startsWith('91')) || digits.length === 10) {
    const n = digits.slice(-10);
    return { shown: `+91 ${n.slice(0, 5)} ${n.slice(5)}`, national: n, indian: true };
  }
  const plus = `+${digits}`;
  return { shown: phone.trim().startsWith('+') ? phone.trim() : `+${phone.trim()}`, national: plus, indian: false };
}
