// Rules of the settings screen's fields, apart from the drawing.
import { isValidGstin } from '../core/money';

export const PAGE_KEY = 'tv.settings.page';

// Pages stored under an id an earlier build gave them.
const RENAMED: Record<string, string> = { 'loyalty-points': 'loyalty' };

/** The stored page when it names a known page, else the shop page. */
export function initialPage(known: readonly string[], stored: string | null): string {
  const page = stored ? RENAMED[stored] ?? stored : null;
  return page && known.includes(page) ? page : 'shop';
}

/** The page drawn: a page now hidden (its module is off) gives the type page. */
export function pageShown(current: string, visible: readonly string[]): string {
  return visible.includes(current) ? current : 'type';
}

/**
 * The logo's size: it fits inside 384 × 200, keeps its proportions and is
 * never enlarged.
 */
export function logoSize(width: number, height: number): { width: number; height: number } {
  const scale = Math.min(1, 384 / width, 200 / height);
  return { width: Math.max(1, Math.round(width * scale)), height: Math.max(1, Math.round(height * scale)) };
}

/**
 * Rupees typed in a money field as paise. Grouping commas are dropped, so
 * "1,500.50" is 1500.50 rupees; text that is not a number gives 0.
 */
export function rupeesToPaise(text: string): number {
  const clean = text.replace(/[,\s₹]/g, '');
  if (clean === '') return 0;
  const n = Number(clean);
  return Number.isFinite(n) ? Math.round(n * 100) : 0;
}

export function paiseToField(paise: number | undefined): string {
  return paise ? String(paise / 100) : '';
}

export function salesmanCodeTyped(text: string): string {
  return text.replace(/[^A-Za-z0-9]/g, '').toUpperCase().slice(0, 6);
}

export function commissionTyped(text: string): string {
  return text.replace(/[^\d.]/g, '').slice(0, 5);
}

export function commissionOf(text: string): number {
  const n = Number(text);
  return text.trim() !== '' && Number.isFinite(n) ? n : 0;
}

export type GstType = '' | 'REGULAR' | 'COMPOSITION';

export function gstTypeOf(shop: { gstEnabled?: boolean; gstComposition?: boolean }): GstType {
  if (!shop.gstEnabled) return '';
  return shop.gstComposition ? 'COMPOSITION' : 'REGULAR';
}

export function gstinWrong(type: GstType, gstin: string): boolean {
  return type !== '' && gstin !== '' && !(gstin.length === 15 && isValidGstin(gstin));
}

/** Whether the upi field's value is a change worth saving. */
export function upiChanged(typed: string, saved: string | undefined): boolean {
  return typed.trim().toLowerCase() !== (saved ?? '');
}
