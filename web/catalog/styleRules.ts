// Styles (designs): the size × colour grid, the chip lists, the purchase
// total of a grid stock-in and the label items made from variants.

import type { StyleDetail, StyleForm, StyleRow, StyleVariant } from '../core/contract';

export type { StyleDetail, StyleForm, StyleRow, StyleVariant };

export interface LabelItem {
  productId: number;
  name: string;
  variant: string;
  barcode: string;
  copies: number;
  /** What an A4 sheet's label shows beside the code, and the stock its copies may follow. */
  pricePaise: number;
  mrpPaise: number;
  stock: number;
}

/** A design's variant as a label item. */
export function variantLabel(style: StyleForm, v: StyleVariant, copies: number, stock = v.stock): LabelItem {
  return {
    productId: v.itemId, name: styleTitle(style), variant: joinParts([v.size, v.color], ' / '), barcode: v.barcode ?? '', copies,
    pricePaise: style.pricePaise, mrpPaise: style.mrpPaise, stock,
  };
}

export const emptyStyleForm = (): StyleForm => ({
  id: null, name: '', designNo: '', brand: '', category: '', season: '', sizes: [], colors: [], pricePaise: 0,
  mrpPaise: 0, purchasePricePaise: 0, gstRate: null, hsn: '',
});

export const cellKey = (size: string, color: string) => `${size.toLowerCase()}|${color.toLowerCase()}`;

export function gridAxes(style: Pick<StyleForm, 'sizes' | 'colors'>): { sizes: string[]; colors: string[] } {
  return {
    sizes: style.sizes.length ? style.sizes : [''],
    colors: style.colors.length ? style.colors : [''],
  };
}

export function variantsByCell(variants: StyleVariant[]): Map<string, StyleVariant> {
  return new Map(variants.map((v) => [cellKey(v.size, v.color), v]));
}

export const gridSize = (style: Pick<StyleForm, 'sizes' | 'colors'>) =>
  Math.max(1, style.sizes.length) * Math.max(1, style.colors.length);

/** Adds the comma-separated parts of a text to a list, skipping any already there (ignoring case). */
export function addChips(values: string[], text: string): string[] {
  const out = [...values];
  for (const part of text.split(',').map((p) => p.trim()).filter(Boolean)) {
    if (!out.some((v) => v.toLowerCase() === part.toLowerCase())) out.push(part);
  }
  return out;
}

/** A preset colour's button: adds it, or removes every entry equal to it (ignoring case). */
export function toggleColour(values: string[], colour: string): string[] {
  const has = values.some((v) => v.toLowerCase() === colour.toLowerCase());
  return has ? values.filter((v) => v.toLowerCase() !== colour.toLowerCase()) : [...values, colour];
}

export const joinParts = (parts: string[], sep: string) => parts.filter((p) => p.trim() !== '').join(sep);

export const styleTitle = (s: Pick<StyleForm, 'name' | 'designNo'>) => joinParts([s.name, s.designNo], ' ');

export function variantLabels(detail: StyleDetail): LabelItem[] {
  return detail.variants.map((v) => variantLabel(detail.style, v, Math.max(1, Math.trunc(v.stock))));
}

/** Quantity cells keep digits only, at most five. */
export const gridQtyInput = (text: string) => text.replace(/\D/g, '').slice(0, 5);

export interface PurchaseLine {
  itemId: number;
  itemName: string;
  unit: string;
  qty: number;
  ratePaise: number;
  taxPct: number;
  sellingPricePaise: number;
}

const halfUp = (x: number) => Math.floor(x + 0.5);

export function purchaseTotal(lines: Pick<PurchaseLine, 'qty' | 'ratePaise' | 'taxPct'>[], discountPaise = 0, otherPaise = 0) {
  let subtotal = 0;
  let tax = 0;
  for (const l of lines) {
    const amount = halfUp(l.qty * l.ratePaise);
    subtotal += amount;
    tax += halfUp((amount * l.taxPct) / 100);
  }
  return { subtotal, tax, total: Math.max(0, subtotal + tax - discountPaise + otherPaise) };
}

export interface SizePreset {
  sizeSets: { label: string; sizes: string[] }[];
  colors: string[];
}

export const CLOTHES_PRESET: SizePreset = {
  sizeSets: [
    { label: 'S–XXL', sizes: ['S', 'M', 'L', 'XL', 'XXL'] },
    { label: '28–40', sizes: ['28', '30', '32', '34', '36', '38', '40'] },
    { label: 'Kids', sizes: ['2-3Y', '4-5Y', '6-7Y', '8-9Y', '10-11Y'] },
    { label: 'Free size', sizes: ['Free'] },
  ],
  colors: ['Black', 'White', 'Blue', 'Navy', 'Red', 'Green', 'Grey', 'Pink', 'Yellow', 'Maroon', 'Beige'],
};

export const FOOTWEAR_PRESET: SizePreset = {
  sizeSets: [
    { label: 'UK 6–11', sizes: ['6', '7', '8', '9', '10', '11'] },
    { label: 'UK 3–8', sizes: ['3', '4', '5', '6', '7', '8'] },
    { label: 'Kids', sizes: ['10C', '11C', '12C', '13C', '1', '2'] },
  ],
  colors: ['Black', 'Brown', 'Tan', 'White', 'Blue', 'Grey', 'Olive'],
};
