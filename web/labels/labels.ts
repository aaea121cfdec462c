// Label sheets, the studio's stored choices, and the name picture that goes
// with a label-printer job when the printer's fonts cannot draw the name.
import { toMonoRows, waitForFonts } from '../printing/receipt';
import { hasNonAscii } from '../printing/rows';

import type { LabelImageArgs } from '../core/contract';

/** A 1-bit picture of label text, as a label job carries it. */
export type LabelImage = LabelImageArgs;

export interface LabelData {
  shop: string;
  name: string;
  price: number;
  mrp: number;
  code: string;
}

export interface LabelOptions {
  shop: boolean;
  name: boolean;
  price: boolean;
  mrp: boolean;
  code: boolean;
  border: boolean;
}

export interface SheetLayout {
  id: 'A4_65' | 'A4_40' | 'A4_24';
  w: number;
  h: number;
  cols: number;
  rows: number;
  left: number;
  top: number;
  across: number;
  down: number;
}

export const labelSheets: SheetLayout[] = [
  { id: 'A4_65', w: 38.1, h: 21.2, cols: 5, rows: 13, left: 4.7, top: 10.7, across: 40.6, down: 21.2 },
  { id: 'A4_40', w: 48.5, h: 25.4, cols: 4, rows: 10, left: 8, top: 21.5, across: 48.5, down: 25.4 },
  { id: 'A4_24', w: 64, h: 33.9, cols: 3, rows: 8, left: 7.2, top: 12.9, across: 66, down: 33.9 },
];

export type LabelTarget = SheetLayout['id'] | 'PRINTER';

export const defaultLabelOptions: LabelOptions = { shop: true, name: true, price: true, mrp: true, code: true, border: true };

const TARGET_KEY = 'tv.labelStudio.target';
const OPTIONS_KEY = 'tv.labelStudio.options';

export function sheetOf(id: string): SheetLayout | undefined {
  return labelSheets.find((s) => s.id === id);
}

export function storedTarget(): LabelTarget {
  try {
    const v = localStorage.getItem(TARGET_KEY) ?? '';
    return v === 'PRINTER' || sheetOf(v) ? (v as LabelTarget) : 'A4_40';
  } catch {
    return 'A4_40';
  }
}

export function storedOptions(): LabelOptions {
  try {
    const v: unknown = JSON.parse(localStorage.getItem(OPTIONS_KEY) ?? '{}');
    const o = v && typeof v === 'object' ? (v as Record<string, unknown>) : {};
    const out = { ...defaultLabelOptions };
    for (const k of Object.keys(out) as (keyof LabelOptions)[]) if (typeof o[k] === 'boolean') out[k] = o[k] as boolean;
    return out;
  } catch {
    return { ...defaultLabelOptions };
  }
}

export function storeChoices(target: LabelTarget, options: LabelOptions): void {
  try {
    localStorage.setItem(TARGET_KEY, target);
    localStorage.setItem(OPTIONS_KEY, JSON.stringify(options));
  } catch {
    // kept for this page load only
  }
}

export function pagesFor(labels: number, sheet: SheetLayout): number {
  return Math.max(1, Math.ceil(labels / (sheet.cols * sheet.rows)));
}

/** Where label i of a page stands, in mm from the page's top left. */
export function labelPosition(i: number, sheet: SheetLayout): { left: number; top: number } {
  const per = sheet.cols * sheet.rows;
  const k = i % per;
  return { left: sheet.left + (k % sheet.cols) * sheet.across, top: sheet.top + Math.floor(k / sheet.cols) * sheet.down };
}

export function clampCopies(n: number): number {
  return Math.min(500, Math.max(1, Math.round(Number.isFinite(n) ? n : 1) || 1));
}

/** The label width in mm from the label printer's size ("50x25"); 50 when it is not a number. */
export function labelWidthMm(size: string): number {
  const w = parseFloat(size.split('x')[0]);
  return Number.isFinite(w) && w > 0 ? w : 50;
}

export function labelName(name: string, variant: string): string {
  return [name, variant].filter((p) => p).join(' ');
}

const FONTS = '"Noto Sans Devanagari", "Inter Variable", sans-serif';

/** A 1-bit picture of a name in an Indian script for the label printer; null for plain ASCII. */
export async function labelTextImage(name: string, variant: string, widthMm: number): Promise<LabelImage | null> {
  if (!hasNonAscii([name, variant])) return null;
  const width = Math.round(widthMm * 8 - 24);
  const lines = variant ? [name, variant] : [name];
  const height = lines.length * 26 + 2;
  await waitForFonts({ bold: 22 }).catch(() => {});
  const canvas = document.createElement('canvas');
  canvas.width = width;
  canvas.height = height;
  const ctx = canvas.getContext('2d')!;
  ctx.fillStyle = '#fff';
  ctx.fillRect(0, 0, width, height);
  ctx.fillStyle = '#000';
  ctx.textBaseline = 'top';
  lines.forEach((text, k) => {
    ctx.font = k === 0 ? `700 22px ${FONTS}` : `500 20px ${FONTS}`;
    let chars = [...text];
    while (chars.length > 1 && ctx.measureText(chars.join('')).width > width) chars = chars.slice(0, -1);
    ctx.fillText(chars.join(''), 0, 26 * k + 1);
  });
  const pic = toMonoRows(ctx.getImageData(0, 0, width, height).data, width, height);
  return { widthBytes: pic.widthBytes, height: pic.height, data: Array.from(pic.rows) };
}
