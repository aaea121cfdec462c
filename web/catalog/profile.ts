// What the shop's kind changes on these screens: the variants module, and
// the clothing or footwear profile of the item form.
import type { ShopProfile } from '../core/records';
import { CLOTHES_PRESET, FOOTWEAR_PRESET, type SizePreset } from './styleRules';

export function hasVariants(shop: ShopProfile | null): boolean {
  if (!shop) return false;
  if (shop.modulesOn?.includes('variants')) return true;
  const kind = shop.businessKind ?? '';
  return (kind === 'clothes' || kind === 'footwear') && !shop.modulesOff?.includes('variants');
}

export interface KindProfile {
  footwear: boolean;
  /** A clothes or footwear shop: its hints, not a grocery's, even on the plain item form. */
  kindHints: boolean;
  units: string[];
  newTitle: string;
  editTitle: string;
  nameHint: string;
  brandHint: string;
  otherSizeHint: string;
  categoryHint: string;
  barcodeHint: string;
  hsnHint: string;
  categories: string[];
  preset: SizePreset;
}

export function kindProfile(shop: ShopProfile | null): KindProfile {
  const footwear = shop?.businessKind === 'footwear';
  const kindHints = footwear || shop?.businessKind === 'clothes';
  return footwear
    ? {
        footwear, kindHints, units: ['Pair', 'Pcs'], newTitle: 'fwNewItem', editTitle: 'fwEditItem', nameHint: 'fwNameHint',
        brandHint: 'cBrandHint', otherSizeHint: 'cOtherSizeHint', categoryHint: 'fwCategoryHint', barcodeHint: 'cBarcodeHint',
        hsnHint: 'fwHsnHint', categories: ['Sandals', 'Shoes', 'Slippers', 'Sports'], preset: FOOTWEAR_PRESET,
      }
    : {
        footwear, kindHints, units: ['Pcs', 'Set', 'Mtr', 'Pair'], newTitle: 'cNewItem', editTitle: 'cEditItem', nameHint: 'cNameHint',
        brandHint: 'cBrandHint', otherSizeHint: 'cOtherSizeHint', categoryHint: 'cCategoryHint', barcodeHint: 'cBarcodeHint',
        hsnHint: 'cHsnHint', categories: ['Shirts', 'T-shirts', 'Jeans', 'Kurtas', 'Sarees', 'Kids'], preset: CLOTHES_PRESET,
      };
}
