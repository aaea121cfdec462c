// The readers of every amount, number, GST rate and barcode a person types or
// pastes, shared by the billing screen, the product and style editors and the
// import. They answer a value or null and never throw.

export { parseRupees } from '../core/money';

/** The first number in a text ("12 pcs" → 12, "1,250.50" → 1250.5, "5-6" → 5); null when there is none. */
export function parseNumber(text: string | null | undefined): number | null {
  const m = /-?\d[\d,]*(?:\.\d+)?/.exec(String(text ?? '').replace(/\s+/g, ''));
  if (!m) return null;
  const value = Number(m[0].replace(/,/g, ''));
  return Number.isFinite(value) ? value : null;
}

/**
 * A whole number as typed ("1,000" → 1000, "-5" → -5); null for anything
 * else, "12.5" and "5-6" included, so a field can refuse it.
 */
export function parseWholeNumber(text: string | null | undefined): number | null {
  const m = /^(-?)(\d{1,3}(?:,\d{2,3})*|\d+)$/.exec(String(text ?? '').replace(/\s+/g, ''));
  if (!m) return null;
  const value = Number(m[1] + m[2].replace(/,/g, ''));
  return Number.isSafeInteger(value) ? value : null;
}

/** A GST percentage from 0 to 40 ("18%", "GST 5", a fraction like 0.18); null otherwise. */
export function parseGstRate(text: string | null | undefined): number | null {
  let value = parseNumber(text);
  if (value === null) return null;
  if (value > 0 && value < 1) value = Math.round(value * 10000) / 100;
  return value >= 0 && value <= 40 ? value : null;
}

/** A barcode as a spreadsheet or scanner gives it, without the marks that force text and without blanks. */
export function cleanBarcode(text: string | null | undefined): string {
  let code = String(text ?? '').trim();
  code = code.replace(/^="?/, '').replace(/"$/, '');
  // Scientific notation has already lost the digits: no barcode beats a wrong one.
  if (/e\+/i.test(code)) return '';
  return code.replace(/\.0+$/, '').replace(/\s+/g, '');
}

/** Paise as the rupee text of an input box: empty for 0 or none, else without trailing zeros (2450 → "24.5"). */
export function paiseToInput(paise: number | null | undefined): string {
  if (paise == null || !Number.isFinite(paise) || paise === 0) return '';
  const p = Math.round(paise);
  const abs = Math.abs(p);
  const frac = String(abs % 100).padStart(2, '0').replace(/0+$/, '');
  return (p < 0 ? '-' : '') + String(Math.floor(abs / 100)) + (frac ? '.' + frac : '');
}

/** Keeps only digits and one decimal point, for money and quantity inputs. */
export function decimalInput(text: string): string {
  const kept = text.replace(/[^\d.]/g, '');
  const dot = kept.indexOf('.');
  return dot < 0 ? kept : kept.slice(0, dot + 1) + kept.slice(dot + 1).replace(/\./g, '');
}
