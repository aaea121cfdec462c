// The wizard's shop step: its starting values, when it may be saved, and the
// saves in their order.
import type { Api } from '../core/api';
import type { ShopProfile } from '../core/records';
import { exchangeNote, kindEntry } from './kinds';

// The browser mock's demo shop: its values count as empty on a real shop.
const DEMO_NAME = 'demo kirana store';
const DEMO_PHONE = '9876500000';
const DEMO_GSTIN = '27ABCDE1234F1Z5';
const DEMO_ADDRESS = '12 Market Road, Pune';

export const KIND_KEY = 'tv.shop.kind';

/** Only digits; 12 digits after 91 and 11 after 0 lose that prefix. */
export function normalisePhone(text: string | null | undefined): string {
  const d = (text ?? '').replace(/\D/g, '');
  if (d.length === 12 && d.startsWith('91')) return d.slice(2);
  if (d.length === 11 && d.startsWith('0')) return d.slice(1);
  return d;
}

export function validMobile(phone: string): boolean {
  return /^[6-9]\d{9}$/.test(phone);
}

/** What a phone field keeps of a keystroke: digits only, at most 10. */
export function phoneTyped(text: string): string {
  return text.replace(/\D/g, '').slice(0, 10);
}

/** What a GSTIN field keeps: upper case, no white space, at most 15 characters. */
export function gstinTyped(text: string): string {
  return text.replace(/\s/g, '').toUpperCase().slice(0, 15);
}

export function isDemoProfile(shop: ShopProfile): boolean {
  const name = shop.name.trim().toLowerCase();
  return ['', 'shop', 'my shop', DEMO_NAME].includes(name) || shop.phone === DEMO_PHONE;
}

export interface ShopStepForm {
  kind: string | null;
  name: string;
  phone: string;
  address: string;
  upi: string;
  gst: boolean;
  gstin: string;
  /** The usual GST rate a GST shop picked; none until it picks, for a rate of 0 is no GST at all. */
  gstRate: number | null;
}

function storedKind(): string | null {
  try {
    return localStorage.getItem(KIND_KEY) || null;
  } catch {
    return null;
  }
}

export function startingForm(shop: ShopProfile, stored: string | null = storedKind()): ShopStepForm {
  const demo = isDemoProfile(shop);
  const real = (v: string | undefined, demoValue: string) => (v && v !== demoValue ? v : '');
  const kind = shop.businessKindSet ? shop.businessKind ?? null : stored ?? (shop.businessType === 'fashion' ? 'clothes' : null);
  const gst = !demo && !!shop.gstEnabled && shop.gstin !== DEMO_GSTIN;
  return {
    kind,
    name: demo ? '' : shop.name,
    phone: normalisePhone(real(shop.phone, DEMO_PHONE)),
    address: real(shop.address, DEMO_ADDRESS),
    upi: shop.upiId ?? '',
    gst,
    gstin: real(shop.gstin, DEMO_GSTIN),
    gstRate: gst && shop.gstDefaultRate ? shop.gstDefaultRate : null,
  };
}

export function canSave(form: ShopStepForm): boolean {
  return (
    form.kind !== null
    && Array.from(form.name.trim()).length >= 2
    && validMobile(form.phone)
    && (!form.gst || (Array.from(form.gstin.trim()).length === 15 && form.gstRate !== null))
  );
}

/**
 * When a kind with sizes and colours is chosen and the receipt has no footer
 * note, the kind's exchange note goes there. Failures are left unsaid: the
 * note is a convenience, and the shopkeeper can type one later.
 */
export async function applyExchangeNote(kind: string, source: Pick<Api, 'printSettings' | 'savePrintSettings'>): Promise<void> {
  if (!kindEntry(kind).modules.includes('variants')) return;
  try {
    const settings = await source.printSettings();
    if (String(settings.footerNote ?? '').trim() !== '') return;
    const days = Number(settings.exchangeDays) || 7;
    await source.savePrintSettings({ ...settings, footerNote: exchangeNote(kind, days) });
  } catch {
    // ignored on purpose
  }
}

type SaveApi = Pick<Api, 'updateShop' | 'setBusinessProfile' | 'setUpiId' | 'printSettings' | 'savePrintSettings'>;

/** The shop step's saves in order; the first failure ends them and is thrown. */
export async function saveShopStep(form: ShopStepForm, shop: ShopProfile, source: SaveApi): Promise<void> {
  const kind = form.kind ?? kindEntry(null).id;
  await source.updateShop({
    name: form.name.trim(),
    address: form.address.trim(),
    phone: form.phone,
    gstin: form.gst ? form.gstin.trim().toUpperCase() : '',
    gstType: form.gst ? 'REGULAR' : '',
    gstExclusive: !!shop.gstExclusive,
    gstDefaultRate: form.gst && form.gstRate !== null ? form.gstRate : shop.gstDefaultRate ?? 0,
    roundOff: !!shop.roundOff,
  });
  const keep = shop.businessKindSet && shop.businessKind === kind;
  await source.setBusinessProfile(kind, keep ? shop.modulesOn ?? [] : [], keep ? shop.modulesOff ?? [] : []);
  await applyExchangeNote(kind, source);
  const upi = form.upi.trim();
  if (upi !== '' && upi.toLowerCase() !== (shop.upiId ?? '')) await source.setUpiId(upi);
  try {
    localStorage.setItem(KIND_KEY, kind);
  } catch {
    // a browser without storage picks the kind again next time
  }
}
