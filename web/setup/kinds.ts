// Business kinds, their default modules, the module test and the per-kind
// presets of the product form. Billing, products, styles, import, reports and
// settings read these.
import type { ShopProfile } from '../core/records';

export const MODULES = ['variants', 'salesmen', 'scale', 'alterations'] as const;
export type ModuleId = (typeof MODULES)[number];

export const MODULE_TEXT: Record<ModuleId, { label: string; hint: string }> = {
  variants: { label: 'modVariants', hint: 'modVariantsHint' },
  salesmen: { label: 'modSalesmen', hint: 'modSalesmenHint' },
  scale: { label: 'modScale', hint: 'modScaleHint' },
  alterations: { label: 'modAlterations', hint: 'modAlterationsHint' },
};

export type KindShown = 'always' | 'current' | 'soon';

export interface KindEntry {
  id: string;
  label: string;
  modules: readonly ModuleId[];
  shown: KindShown;
}

export const KINDS: readonly KindEntry[] = [
  { id: 'kirana', label: 'obKindKirana', modules: ['scale'], shown: 'always' },
  { id: 'grocery', label: 'obKindGrocery', modules: ['scale'], shown: 'always' },
  { id: 'clothes', label: 'obKindClothes', modules: ['variants', 'salesmen', 'alterations'], shown: 'always' },
  { id: 'footwear', label: 'obKindFootwear', modules: ['variants', 'salesmen'], shown: 'always' },
  { id: 'medical', label: 'obKindMedical', modules: [], shown: 'current' },
  { id: 'electronics', label: 'obKindElectronics', modules: [], shown: 'current' },
  { id: 'hardware', label: 'obKindHardware', modules: ['scale'], shown: 'current' },
  { id: 'stationery', label: 'obKindStationery', modules: [], shown: 'current' },
  { id: 'bakery', label: 'obKindBakery', modules: ['scale'], shown: 'current' },
  { id: 'fruits', label: 'obKindFruits', modules: ['scale'], shown: 'current' },
  { id: 'salon', label: 'obKindSalon', modules: [], shown: 'soon' },
  { id: 'clinic', label: 'obKindClinic', modules: [], shown: 'soon' },
  { id: 'restaurant', label: 'obKindRestaurant', modules: [], shown: 'soon' },
];

/** The entry of a kind id; an unknown or coming-soon id gives the first kind. */
export function kindEntry(id: string | null | undefined): KindEntry {
  const found = KINDS.find((k) => k.id === id);
  return found && found.shown !== 'soon' ? found : KINDS[0];
}

/** The tiles of the picker: always-shown kinds, the current one, and the coming-soon ones. */
export function pickerKinds(current: string | null | undefined): KindEntry[] {
  return KINDS.filter((k) => k.shown !== 'current' || k.id === current);
}

export function businessTypeOf(kind: string | null | undefined): 'fashion' | 'retail' {
  return kindEntry(kind).modules.includes('variants') ? 'fashion' : 'retail';
}

type ModuleProfile = Pick<ShopProfile, 'businessKind' | 'modulesOn' | 'modulesOff'>;

export function effectiveModules(shop: ModuleProfile): Set<ModuleId> {
  const on = new Set<string>(kindEntry(shop.businessKind).modules);
  for (const m of shop.modulesOn ?? []) on.add(m);
  for (const m of shop.modulesOff ?? []) on.delete(m);
  return new Set(MODULES.filter((m) => on.has(m)));
}

/** The module test; false while no shop profile is loaded. */
export function moduleOn(shop: ModuleProfile | null | undefined, id: ModuleId): boolean {
  return shop ? effectiveModules(shop).has(id) : false;
}

/** From a wanted set of modules back to the two lists the core keeps for a kind. */
export function moduleLists(kind: string, wanted: ReadonlySet<string>): { on: ModuleId[]; off: ModuleId[] } {
  const defaults = kindEntry(kind).modules;
  return {
    on: MODULES.filter((m) => wanted.has(m) && !defaults.includes(m)),
    off: MODULES.filter((m) => defaults.includes(m) && !wanted.has(m)),
  };
}

export interface ProductPreset {
  sizes: string[];
  sizeSets: { label: string; sizes: string[] }[];
  colours: string[];
  categories: string[];
  units: string[];
  defaultUnit: string;
  /** Dictionary keys. */
  newItem: string;
  editItem: string;
  nameHint: string;
  brandHint: string;
  otherSizeHint: string;
  hsnHint: string;
  barcodeHint: string;
  categoryHint: string;
  exchangeNote: (days: number) => string;
}

const range = (from: number, to: number) => Array.from({ length: to - from + 1 }, (_, i) => String(from + i));

const CLOTHING: ProductPreset = {
  sizes: ['XS', 'S', 'M', 'L', 'XL', 'XXL', '3XL', 'Free size'],
  sizeSets: [
    { label: 'S – XXL', sizes: ['S', 'M', 'L', 'XL', 'XXL'] },
    { label: '28 – 40', sizes: ['28', '30', '32', '34', '36', '38', '40'] },
    { label: 'Kids 2–12Y', sizes: ['2Y', '4Y', '6Y', '8Y', '10Y', '12Y'] },
    { label: 'Free size', sizes: ['Free size'] },
  ],
  colours: ['Black', 'White', 'Blue', 'Navy', 'Red', 'Green', 'Grey', 'Pink', 'Yellow', 'Maroon', 'Beige', 'Brown'],
  categories: ['Shirts', 'T-Shirts', 'Jeans', 'Trousers', 'Kurtas', 'Kurtis', 'Sarees', 'Suits', 'Lehengas', 'Kids wear',
    'Innerwear', 'Winter wear'],
  units: ['Pcs', 'Pair', 'Set', 'Mtr', 'Dozen'],
  defaultUnit: 'Pcs',
  newItem: 'cNewItem', editItem: 'cEditItem', nameHint: 'cNameHint', brandHint: 'cBrandHint',
  otherSizeHint: 'cOtherSizeHint', hsnHint: 'cHsnHint', barcodeHint: 'cBarcodeHint', categoryHint: 'cCategoryHint',
  exchangeNote: (n) => `Exchange within ${n} days with tag and bill. No exchange on sale items.`,
};

const FOOTWEAR: ProductPreset = {
  sizes: range(5, 12),
  sizeSets: [
    { label: 'UK 6 – 11 (men)', sizes: range(6, 11) },
    { label: 'UK 3 – 8 (women)', sizes: range(3, 8) },
    { label: 'EU 39 – 45', sizes: range(39, 45) },
    { label: 'Kids 10C – 3', sizes: ['10C', '11C', '12C', '13C', '1', '2', '3'] },
  ],
  colours: ['Black', 'Brown', 'Tan', 'White', 'Navy', 'Grey', 'Beige', 'Red', 'Olive', 'Pink'],
  categories: ['Formal shoes', 'Casual shoes', 'Sports shoes', 'Sneakers', 'Loafers', 'Sandals', 'Slippers', 'Heels',
    'Flats', 'Boots', 'Kids shoes', 'Socks & care'],
  units: ['Pair', 'Pcs', 'Set'],
  defaultUnit: 'Pair',
  newItem: 'fwNewItem', editItem: 'fwEditItem', nameHint: 'fwNameHint', brandHint: 'fwBrandHint',
  otherSizeHint: 'fwOtherSizeHint', hsnHint: 'fwHsnHint', barcodeHint: 'fwBarcodeHint', categoryHint: 'fwCategoryHint',
  exchangeNote: (n) => `Exchange within ${n} days, unused, with box and bill. No exchange on sale items.`,
};

export function productPreset(kind: string | null | undefined): ProductPreset {
  return kind === 'footwear' ? FOOTWEAR : CLOTHING;
}

/** The receipt's exchange note for a kind; without a kind, the clothing note. */
export function exchangeNote(kind: string | null | undefined, days: number): string {
  return productPreset(kind).exchangeNote(days);
}
