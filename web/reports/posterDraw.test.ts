import { describe, expect, it } from 'vitest';
import { drawPoster, drawText, fitText } from './posterDraw';
import { readPrefs } from './posterPrefs';
import { POSTER_TEMPLATES, posterPrice, type Poster, type PosterLine } from './posters';
import { posterTexts } from './posterTexts';

interface Drawn { text: string; x: number; y: number; font: string; align: string; fill: string; alpha: number }

/** A 2D context that measures every character at half the font size and records what is drawn. */
function recorder() {
  const texts: Drawn[] = [];
  const rects: [number, number, number, number, number][] = [];
  const paths: string[] = [];
  const ctx = {
    font: '', fillStyle: '', textAlign: 'start', textBaseline: 'alphabetic', globalAlpha: 1,
    measureText(t: string) {
      const size = Number(/(\d+(?:\.\d+)?)px/.exec(this.font)![1]);
      return { width: [...t].length * size * 0.5 };
    },
    fillText(text: string, x: number, y: number) {
      texts.push({ text, x, y, font: this.font, align: this.textAlign, fill: String(this.fillStyle), alpha: this.globalAlpha });
    },
    fillRect(x: number, y: number, w: number, h: number) { rects.push([x, y, w, h, this.globalAlpha]); },
    createLinearGradient: () => ({ addColorStop: () => undefined }),
    beginPath: () => paths.push('begin'), moveTo: (x: number, y: number) => paths.push(`move ${x},${y}`),
    lineTo: () => paths.push('line'), arcTo: () => undefined, arc: (x: number, y: number, r: number) => paths.push(`arc ${x},${y},${r}`),
    closePath: () => undefined, fill: () => undefined,
  };
  const canvas = { getContext: () => ctx } as unknown as HTMLCanvasElement;
  return { ctx: ctx as unknown as CanvasRenderingContext2D, canvas, texts, rects, paths };
}

const line = (name: string, pricePaise: number, oldPricePaise = 0): PosterLine => ({ id: name.length, name, unit: 'pcs', pricePaise, oldPricePaise });
const poster = (type: Poster['type'], items: PosterLine[], discount = 0): Poster => ({ type, items, seed: 0, design: 0, discount });
const SHOP = { name: 'Gupta Store', phone: '9876543210', address: 'MG Road' };
const draw = (p: Poster, tpl = POSTER_TEMPLATES[0], shop = SHOP) => {
  const r = recorder();
  drawPoster(r.canvas, p, tpl, { ...posterTexts(p, 'en', shop), shop: shop.name, phone: shop.phone, address: shop.address });
  return r;
};

describe('fitting text', () => {
  it('shrinks by 8 % steps while too wide, stopping at 45 % of the start', () => {
    const { ctx } = recorder();
    expect(fitText(ctx, 'abcdefghij', 200, 48)).toBeCloseTo(48 * 0.92 ** 3, 6);
    expect(ctx.font).toBe(`800 ${48 * 0.92 ** 3}px "Inter Variable", "Noto Sans Devanagari", "Nirmala UI", sans-serif`);
    expect(fitText(ctx, 'x'.repeat(100), 200, 48, 700)).toBeCloseTo(48 * 0.92 ** 10, 6);
  });

  it('cuts a name still too wide with an ellipsis, and draws nothing for no text', () => {
    const { ctx, texts } = recorder();
    drawText(ctx, 'A very long product name that never fits', 540, 100, 300, 48, '#111', 700, 'left');
    const drawn = texts[0];
    expect(drawn.text.endsWith('…')).toBe(true);
    expect([...drawn.text].length * 48 * 0.92 ** 10 * 0.5).toBeLessThanOrEqual(300);
    expect(drawn).toMatchObject({ x: 540, y: 100, align: 'left', fill: '#111' });
    drawText(ctx, '', 0, 0, 100, 20, '#000');
    expect(texts).toHaveLength(1);
  });
});

describe('drawing a poster', () => {
  it('sets two cards side by side and centres a third on its own row', () => {
    const { texts } = draw(poster('top_sellers', [line('Atta', 30000), line('Dal', 12000), line('Rice', 9000)]));
    const names = texts.filter((t) => ['Atta', 'Dal', 'Rice'].includes(t.text));
    // Cards 452 wide at x 70 and 558; the third at (1080 − 452) / 2.
    expect(names.map((t) => t.x)).toEqual([70 + 226, 558 + 226, 314 + 226]);
    expect(names[2].y).toBeGreaterThan(names[0].y);
    expect(texts.some((t) => t.text === '🙏')).toBe(false);
  });

  it('draws a combo as cards even on a list design, with the plus disc and the combo bar', () => {
    const list = POSTER_TEMPLATES.find((t) => t.list)!;
    const p = poster('combo', [line('Tea', posterPrice(20000, 10), 20000), line('Rusk', posterPrice(5000, 10), 5000)], 10);
    const { texts } = draw(p, list);
    expect(texts.find((t) => t.text === '+')).toMatchObject({ x: 540 });
    expect(texts.map((t) => t.text)).toContain('Combo price: ₹225  (₹250)');
    expect(texts.find((t) => t.text === 'Tea')?.align).toBe('center');
  });

  it('shows 4,999 at 10 % as ₹44 with ₹49.99 struck and the badge 10% over OFF', () => {
    const p = poster('category', [line('Chocolate', posterPrice(4999, 10), 4999)], 10);
    const { texts, rects, paths } = draw(p);
    expect(texts.find((t) => t.text === '₹44')).toBeDefined();
    const old = texts.find((t) => t.text === '₹49.99')!;
    expect(old).toMatchObject({ alpha: 0.6, font: '600 30px "Inter Variable", sans-serif' });
    expect(rects.some(([, y, , h, a]) => y === old.y && h === 3 && a === 0.6)).toBe(true);
    expect(texts.find((t) => t.text === '10%')).toMatchObject({ x: 930, y: 380 });
    expect(texts.find((t) => t.text === 'OFF')).toMatchObject({ x: 930, y: 432 });
    expect(paths.filter((x) => x === 'line')).toHaveLength(31);
  });

  it('draws no star without a discount and leaves an empty phone out', () => {
    const { texts, paths } = draw(poster('new_arrival', [line('Soap', 4000), line('Comb', 2000)]), POSTER_TEMPLATES[0], { ...SHOP, phone: '' });
    expect(paths.filter((x) => x === 'line')).toHaveLength(0);
    expect(texts.some((t) => t.text.startsWith('📞'))).toBe(false);
    expect(texts.find((t) => t.text.startsWith('📍'))).toMatchObject({ text: '📍 MG Road', x: 540, y: 1298 });
    expect(texts[0]).toMatchObject({ text: 'GUPTA STORE', x: 540, y: 90 });
  });

  it('lists lines on a list design with the price on the right', () => {
    const list = POSTER_TEMPLATES.find((t) => t.list)!;
    const { texts } = draw(poster('clearance', [line('Oil', 15000, 18000), line('Ghee', 50000)]), list);
    const h = Math.min(170, 700 / 2);
    expect(texts.find((t) => t.text === 'Oil')).toMatchObject({ x: 120, y: 440 + h / 2 - 10, align: 'left' });
    expect(texts.find((t) => t.text === '₹150')).toMatchObject({ x: 960, y: 440 + h / 2 - 14, align: 'right' });
    expect(texts.find((t) => t.text === 'Ghee')).toMatchObject({ y: 440 + h + h / 2 });
  });
});

describe('poster preferences', () => {
  it.each([
    [null, { lang: 'hi', discount: 0, showPhone: true, showAddress: true }],
    ['not json', { lang: 'hi', discount: 0, showPhone: true, showAddress: true }],
    ['{"discount":150}', { lang: 'hi', discount: 0, showPhone: true, showAddress: true }],
    ['{"discount":12,"lang":"fr","showPhone":"no"}', { lang: 'hi', discount: 0, showPhone: true, showAddress: true }],
    ['{"discount":25,"lang":"en","showPhone":false,"showAddress":false}', { lang: 'en', discount: 25, showPhone: false, showAddress: false }],
  ])('%s', (stored, want) => expect(readPrefs(stored)).toEqual(want));
});
