// The picture receipt: drawn on a canvas in the receipt's language, then
// packed into the 1-bit rows a thermal printer takes.
import { formatAmount, formatQty, priceTimesQty } from '../core/money';
import type { SavedBill, Shop } from './records';
import {
  addressLines, billTime, buyerText, customerText, discountRows, lineMrp, lineRows, lineTitle, paperDots, paymentRows,
  pointsRows, type ReceiptOptions, type Row,
} from './rows';
import { wordsFor } from './words';
import { DAY_MS, shownAt } from '../core/days';

export interface MonoPicture {
  rows: Uint8Array;
  widthBytes: number;
  height: number;
}

const graphemes = new Intl.Segmenter(undefined, { granularity: 'grapheme' });
const FONTS = '"Noto Sans Devanagari", "Nirmala UI", "Inter Variable", sans-serif';
const MARGIN = 6;
const TALL = 6000;
const SLIP_TALL = 3000;

/** Packs canvas pixels into printer rows: a dark, opaque dot is a set bit, leftmost dot in the top bit. */
export function toMonoRows(rgba: Uint8ClampedArray | Uint8Array, width: number, height: number): MonoPicture {
  const widthBytes = Math.ceil(width / 8);
  const rows = new Uint8Array(widthBytes * height);
  for (let y = 0; y < height; y++) {
    for (let x = 0; x < width; x++) {
      const i = (y * width + x) * 4;
      const lum = 0.299 * rgba[i] + 0.587 * rgba[i + 1] + 0.114 * rgba[i + 2];
      if (rgba[i + 3] > 127 && lum < 150) rows[y * widthBytes + (x >> 3)] |= 0x80 >> (x & 7);
    }
  }
  return { rows, widthBytes, height };
}

/** Waits for the faces the receipt uses; a font that cannot load leaves the fallback. */
export async function waitForFonts(sizes: { bold?: number; latin?: number }): Promise<void> {
  if (typeof document === 'undefined' || !document.fonts) return;
  const wants: string[] = [];
  if (sizes.bold) wants.push(`700 ${sizes.bold}px "Noto Sans Devanagari"`);
  if (sizes.latin) wants.push(`400 ${sizes.latin}px "Inter Variable"`);
  await Promise.all(wants.map((f) => document.fonts.load(f).catch(() => [])));
}

function loadImage(src: string): Promise<HTMLImageElement | null> {
  return new Promise((resolve) => {
    const img = new Image();
    img.onload = () => resolve(img);
    img.onerror = () => resolve(null);
    img.src = src;
  });
}

export function svgDataUrl(svg: string): string {
  return 'data:image/svg+xml;charset=utf-8,' + encodeURIComponent(svg);
}

/**
 * Lays text out line by line on a canvas of one paper width. Sizes are printer dots on both papers: the printer's
 * own letters are the same 12 x 24 dots on 58 and 80 mm, so the narrow paper keeps the size and takes fewer words
 * a line rather than shrinking the 80 mm layout.
 */
class Painter {
  y: number;
  readonly ctx: CanvasRenderingContext2D;
  constructor(readonly canvas: HTMLCanvasElement, readonly W: number, readonly tall: number) {
    canvas.width = W;
    canvas.height = tall;
    this.ctx = canvas.getContext('2d')!;
    this.ctx.fillStyle = '#fff';
    this.ctx.fillRect(0, 0, W, tall);
    this.ctx.textBaseline = 'top';
    this.y = 8;
  }
  get m(): number {
    return MARGIN;
  }
  font(size: number, bold: boolean): void {
    this.ctx.font = `${bold ? 700 : 500} ${size}px ${FONTS}`;
    this.ctx.fillStyle = '#000';
  }
  advance(size: number): number {
    return Math.round(size * 1.35);
  }
  fits(text: string, limit: number): boolean {
    return this.ctx.measureText(text).width <= limit;
  }
  /** Pieces of a word too wide for the line, cut between letters (a Devanagari syllable stays whole). */
  cut(word: string, limit: number): string[] {
    const out: string[] = [];
    let cur = '';
    for (const { segment } of graphemes.segment(word)) {
      if (cur && !this.fits(cur + segment, limit)) {
        out.push(cur);
        cur = '';
      }
      cur += segment;
    }
    return cur ? [...out, cur] : out;
  }
  wrap(text: string, limit: number): string[] {
    // A no-break space ties two words together.
    const words = text.split(/[^\S\u00A0]+/).filter((w) => w);
    const lines: string[] = [];
    let cur = '';
    for (const w of words) {
      const next = cur ? `${cur} ${w}` : w;
      if (this.fits(next, limit)) {
        cur = next;
        continue;
      }
      if (cur) lines.push(cur);
      const pieces = this.cut(w, limit);
      cur = pieces.pop() ?? '';
      lines.push(...pieces);
    }
    if (cur) lines.push(cur);
    return lines;
  }
  centre(text: string, size: number, bold = false): void {
    this.font(size, bold);
    for (const line of this.wrap(text, this.W - 2 * this.m)) {
      const w = this.ctx.measureText(line).width;
      this.ctx.fillText(line, (this.W - w) / 2, this.y);
      this.y += this.advance(size);
    }
  }
  text(text: string, size: number, bold: boolean, x = this.m): void {
    this.font(size, bold);
    for (const line of this.wrap(text, this.W - x - this.m)) {
      this.ctx.fillText(line, x, this.y);
      this.y += this.advance(size);
    }
  }
  row(left: string, right: string, size: number, bold = false): void {
    if (!left) return;
    this.font(size, bold);
    const rw = right ? this.ctx.measureText(right).width : 0;
    // Leading blanks indent the left text (the quantity under its item).
    const indent = this.ctx.measureText(/^ */.exec(left)![0]).width;
    this.wrap(left, this.W - 2 * this.m - rw - 12 - indent).forEach((line, i) => {
      this.ctx.fillText(line, this.m + indent, this.y);
      if (i === 0 && right) this.ctx.fillText(right, this.W - this.m - rw, this.y);
      this.y += this.advance(size);
    });
  }
  rows(rows: Row[]): void {
    for (const r of rows) this.row(r.left, r.right, r.size, r.bold);
  }
  rule(): void {
    this.y += 4;
    this.ctx.fillStyle = '#000';
    this.ctx.fillRect(this.m, this.y, this.W - 2 * this.m, 2);
    this.y += 10;
  }
  async image(src: string, maxW: number, maxH: number): Promise<void> {
    const img = await loadImage(src);
    if (!img || !img.width || !img.height) return;
    const k = Math.min(maxW / img.width, maxH / img.height, 1);
    const w = img.width * k;
    const h = img.height * k;
    this.ctx.drawImage(img, (this.W - w) / 2, this.y, w, h);
    this.y += Math.round(h) + 6;
  }
  used(): number {
    return Math.min(this.y, this.tall);
  }
  picture(): MonoPicture {
    const h = this.used();
    return toMonoRows(this.ctx.getImageData(0, 0, this.W, h).data, this.W, h);
  }
}

export interface DrawnReceipt {
  canvas: HTMLCanvasElement;
  width: number;
  height: number;
}

export async function drawReceipt(bill: SavedBill, shop: Shop, paperMm: number, options: ReceiptOptions): Promise<DrawnReceipt> {
  const W = paperDots(paperMm);
  const p = new Painter(document.createElement('canvas'), W, TALL);
  await waitForFonts({ bold: 30, latin: 22 });
  const w = wordsFor(options.lang);
  if (options.logo) await p.image(options.logo, 0.6 * W, 140);
  p.centre(shop.name, 32, true);
  for (const line of addressLines(shop.address)) p.centre(line, 21);
  if (shop.phone) p.centre(`Ph: ${shop.phone}`, 21);
  if (shop.gstin) p.centre(`GSTIN: ${shop.gstin}`, 21);
  p.rule();
  p.row(`${w.bill}: ${bill.label}`, billTime(bill.timestamp), 21);
  if (bill.customer) p.row(customerText(bill), '', 21);
  if (bill.kind === 'return') p.centre(`*** ${w.ret} ***`, 24, true);
  if (bill.salesman) p.row(`${w.salesman}: ${bill.salesman}`, '', 21);
  if (bill.extra.buyerName || bill.extra.buyerGstin) p.row(`${w.buyer}: ${buyerText(bill)}`, '', 21);
  p.rule();
  let mrpSavings = 0;
  bill.lines.forEach((l, i) => {
    p.text(lineTitle(l.name, l.variant), 23, true);
    const mrp = lineMrp(bill, i);
    if (options.showMrp && mrp > l.pricePaise) {
      p.font(21, false);
      const x = p.m + p.ctx.measureText('   ').width;
      const t = `${w.mrp} ${formatAmount(mrp)}`;
      const tw = p.ctx.measureText(t).width;
      p.ctx.fillText(t, x, p.y);
      p.ctx.fillRect(x, p.y + Math.round(21 / 2) - 1, tw, 2);
      p.y += p.advance(21);
      mrpSavings += priceTimesQty(mrp, l.qty) - l.totalPaise;
    }
    for (const r of lineRows(l, w)) p.row(`   ${r.left}`, r.right, r.size, r.bold);
  });
  p.rule();
  p.row(w.subtotal, formatAmount(bill.subtotalPaise), 22);
  p.rows(discountRows(bill, w));
  if (bill.taxPaise > 0) p.row(w.gst, formatAmount(bill.taxPaise), 22);
  if (bill.roundOffPaise !== 0) p.row(w.roundOff, formatAmount(bill.roundOffPaise), 22);
  p.y += 4;
  p.rows(paymentRows(bill, w));
  const points = pointsRows(bill, w);
  if (points.length) {
    p.rule();
    p.rows(points);
  }
  const savings = mrpSavings + bill.discountPaise;
  if (options.showMrp && savings > 0) p.centre(`${w.youSaved} ₹${formatAmount(savings)}`, 24, true);
  p.rule();
  if (options.qrSvg) {
    p.centre(w.scanToPay, 20);
    await p.image(svgDataUrl(options.qrSvg), 260, 260);
  }
  const note = options.note?.trim();
  if (note) p.centre(note, 20);
  p.centre(options.lang && options.lang !== 'en' ? w.thanks : 'Thank you! Visit again · धन्यवाद', 21);
  p.centre('Powered by Tavrelon', 16);
  p.y += 10;
  return { canvas: p.canvas, width: W, height: p.used() };
}

export async function receiptBitmap(bill: SavedBill, shop: Shop, paperMm: number, options: ReceiptOptions): Promise<MonoPicture> {
  const r = await drawReceipt(bill, shop, paperMm, options);
  const data = r.canvas.getContext('2d')!.getImageData(0, 0, r.width, r.height).data;
  return toMonoRows(data, r.width, r.height);
}

/** The receipt as a PNG for a WhatsApp message: 80 mm wide on a white border of 24 dots. */
export async function receiptPng(bill: SavedBill, shop: Shop, options: ReceiptOptions = {}): Promise<string> {
  const r = await drawReceipt(bill, shop, 80, options);
  const out = document.createElement('canvas');
  out.width = r.width + 48;
  out.height = r.height + 48;
  const ctx = out.getContext('2d')!;
  ctx.fillStyle = '#fff';
  ctx.fillRect(0, 0, out.width, out.height);
  ctx.drawImage(r.canvas, 0, 0, r.width, r.height, 24, 24, r.width, r.height);
  return out.toDataURL('image/png');
}

/** A slip without prices that the customer brings back to exchange goods; always in English. */
export async function exchangeSlipBitmap(
  bill: SavedBill, shop: Shop, paperMm: number, exchangeDays: number, note = '',
): Promise<MonoPicture> {
  const W = paperDots(paperMm);
  const p = new Painter(document.createElement('canvas'), W, SLIP_TALL);
  await waitForFonts({ bold: 30 });
  p.centre(shop.name, 30, true);
  if (shop.phone) p.centre(`Ph: ${shop.phone}`, 20);
  p.rule();
  p.centre('EXCHANGE SLIP', 28, true);
  p.row(`Bill: ${bill.label}`, shownAt(bill.timestamp, 'date', 'en'), 21);
  if (exchangeDays > 0) {
    p.row('Exchange till', shownAt(bill.timestamp + exchangeDays * DAY_MS, 'dayMonthYear', 'en'), 23, true);
  }
  p.rule();
  for (const l of bill.lines) {
    if (l.qty > 0 && !l.name.startsWith('Alteration:')) p.row(lineTitle(l.name, l.variant), `x ${formatQty(l.qty)}`, 22, true);
  }
  p.rule();
  if (note.trim()) p.centre(note.trim(), 20);
  p.centre('Please bring this slip and the tags', 19);
  p.y += 10;
  return p.picture();
}
