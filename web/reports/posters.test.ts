import { describe, expect, it } from 'vitest';
import type { PosterData, PosterItem } from '../core/contract';
import {
  LUNAR_DATES, LUNAR_KEYS, dailyRandom, pickTemplate, planPosters, posterPrice, upcomingFestivals, type Poster,
} from './posters';
import { fillPosterText, posterTexts } from './posterTexts';

// Local dates: Vitest runs in the machine's zone.
const on = (y: number, m: number, d: number, h = 10) => new Date(y, m - 1, d, h).getTime();
const quietDay = on(2026, 6, 15);
const shop = { name: 'Gupta Store', phone: '9876500001', address: 'Main Road' };

let nextId = 1;
const item = (over: Partial<PosterItem> = {}): PosterItem => ({
  id: nextId++, name: `Item ${nextId}`, category: '', pricePaise: 1000, stock: 0, minStock: 0, unit: 'Pcs',
  useCount: 1, soldRecent: 0, soldMonth: true, ...over,
});
const data = (items: PosterItem[], combos: number[][] = []): PosterData => ({ items, combos });
const types = (ps: Poster[]) => ps.map((p) => p.type);

describe('festival calendar', () => {
  it('offers what is due within its lead, nearest first', () => {
    const nov6 = upcomingFestivals(on(2026, 11, 6));
    expect(nov6.map((f) => [f.key, f.daysLeft])).toEqual([['dhanteras', 0], ['diwali', 2]]);
    expect(upcomingFestivals(on(2026, 12, 28)).map((f) => [f.key, f.daysLeft, f.date])).toEqual([['new_year', 4, '01-01']]);
    expect(upcomingFestivals(on(2026, 12, 26))).toEqual([]);
    expect(upcomingFestivals(on(2026, 12, 25, 23)).map((f) => [f.key, f.daysLeft])).toEqual([['christmas', 0]]);
  });

  it('keeps a dated table of the lunar festivals for each year, never computed', () => {
    for (const [year, dates] of Object.entries(LUNAR_DATES)) {
      expect(dates).toHaveLength(LUNAR_KEYS.length);
      expect([...dates].sort()).toEqual(dates);
      for (const d of dates) expect(d).toMatch(new RegExp(`^${year}-(09|10|11)-\\d\\d$`));
    }
    expect(LUNAR_KEYS).toEqual(['navratri', 'dussehra', 'karwa_chauth', 'dhanteras', 'diwali', 'bhai_dooj']);
    expect(Object.keys(LUNAR_DATES).map(Number)).toEqual(expect.arrayContaining([2026, 2027, 2028]));
    const diwali2027 = upcomingFestivals(on(2027, 10, 29)).find((f) => f.daysLeft === 0);
    expect(diwali2027).toMatchObject({ key: 'diwali', en: 'Diwali', date: '2027-10-29' });
    const posters = planPosters(data([]), 0, on(2027, 10, 29));
    expect(posters[0].type).toBe('greeting');
    expect(posterTexts(posters[0], 'en', shop).headline).toMatch(/Diwali|Warm Wishes|Welcome/);
    expect(posters[0].festival?.en).toBe('Diwali');
  });

  it('offers only the yearly festivals in a year without a table', () => {
    expect(upcomingFestivals(on(2040, 10, 20))).toEqual([]);
    expect(upcomingFestivals(on(2040, 11, 13)).map((f) => f.key)).toEqual(['childrens_day']);
  });
});

describe('prices and the daily generator', () => {
  it('rounds poster prices down to whole rupees from one rupee up', () => {
    for (const [p, pct, shown] of [[4550, 10, 4000], [90, 10, 81], [4999, 10, 4400], [99, 10, 89], [4999, 0, 4999], [4999, -5, 4999]])
      expect(posterPrice(p, pct), `${p} at ${pct}`).toBe(shown);
  });

  it('steps in double precision, as it always has', () => {
    const seed = 2_000_000_000;
    const g = dailyRandom(seed);
    const rounded = BigInt(seed * 1103515245 + 12345) & 0x7fffffffn;
    const exact = (BigInt(seed) * 1103515245n + 12345n) & 0x7fffffffn;
    expect(rounded).not.toBe(exact);
    expect(g()).toBe(Number(rounded) / 2147483647);
    const small = dailyRandom(7);
    expect(small()).toBe(((7 * 1103515245 + 12345) % 2 ** 31) / 2147483647);
  });
});

describe('planning the day', () => {
  it('greets a festival of today and offers the next one', () => {
    const items = [item({ soldRecent: 1 }), item()];
    const posters = planPosters(data(items), 10, on(2026, 11, 6));
    expect(posters[0]).toMatchObject({ type: 'greeting', items: [], discount: 0 });
    expect(posters[0].festival?.key).toBe('dhanteras');
    expect(posters[1]).toMatchObject({ type: 'festival', discount: 10 });
    expect(posters[1].festival?.key).toBe('diwali');
    expect(posters.some((p) => p.festival?.key === 'bhai_dooj')).toBe(false);
  });

  it('needs two items sold in two weeks for the best sellers', () => {
    expect(types(planPosters(data([item(), item()]), 0, quietDay))).not.toContain('top_sellers');
    expect(types(planPosters(data([item({ soldRecent: 3 }), item()]), 0, quietDay))).not.toContain('top_sellers');
    const two = planPosters(data([item({ soldRecent: 3 }), item({ soldRecent: 5 })]), 0, quietDay);
    expect(two[0].type).toBe('top_sellers');
    expect(two[0].items.map((l) => l.pricePaise)).toEqual([1000, 1000]);
  });

  it('shows the discount only when there is one', () => {
    const rice = item({ name: 'Rice', pricePaise: 9950, unit: 'kg', category: 'Grain' });
    const dal = item({ name: 'Dal', pricePaise: 9950, unit: ' PIECES ', category: 'Grain' });
    const plain = planPosters(data([rice, dal]), 0, quietDay);
    for (const p of plain) {
      expect(posterTexts(p, 'en', shop).badge).toBe('');
      for (const l of p.items) expect(l.oldPricePaise).toBe(0);
    }
    const cut = planPosters(data([rice, dal]), 20, quietDay).find((p) => p.type === 'category')!;
    expect(cut.items.map((l) => [l.pricePaise, l.oldPricePaise])).toEqual([[7900, 9950], [7900, 9950]]);
    const texts = posterTexts(cut, 'en', shop);
    expect(texts.badge).toBe('20%\nOFF');
    expect(texts.caption).toContain('• Rice – ₹79 /kg  (was ₹99.50)\n• Dal – ₹79  (was ₹99.50)');
    expect(posterTexts(cut, 'hi', shop).caption).toContain('• Rice – ₹79 /kg  (पहले ₹99.50)');
  });

  it('greets with thanks when nothing can be planned', () => {
    const posters = planPosters(data([item({ pricePaise: 0 }), item({ name: '  ' })]), 10, quietDay);
    expect(posters).toEqual([{ type: 'greeting', items: [], seed: expect.any(Number), design: expect.any(Number), discount: 0 }]);
    expect(posterTexts(posters[0], 'en', shop).caption).toBe(
      '🙏 Thank you for shopping at Gupta Store!\n\n📞 9876500001\n📍 Main Road',
    );
    expect(posterTexts(posters[0], 'en', { ...shop, phone: '', address: '' }).caption).toBe(
      '🙏 Thank you for shopping at Gupta Store!',
    );
  });

  it('tries only the first free pair for a combo', () => {
    const [a, b, free] = [item(), item(), item({ pricePaise: 0 })];
    expect(types(planPosters(data([a, b, free], [[a.id, free.id, 9], [a.id, b.id, 5]]), 10, quietDay))).toEqual(['daily']);
    const combo = planPosters(data([a, b], [[a.id, b.id, 5]]), 10, quietDay).find((p) => p.type === 'combo')!;
    expect(combo.items.map((l) => l.id)).toEqual([a.id, b.id]);
    expect(posterTexts(combo, 'en', shop).caption).toContain('🎁 Combo price: ₹18');
  });

  it('plans the same posters all day, the daily order included', () => {
    const items = Array.from({ length: 9 }, () => item());
    const morning = planPosters(data(items), 5, on(2026, 6, 15, 1));
    expect(planPosters(data(items), 5, on(2026, 6, 15, 23))).toEqual(morning);
    expect(morning.map((p) => p.type)).toEqual(['daily']);
    expect(morning[0].items).toHaveLength(4);
    expect(planPosters(data(items), 5, on(2026, 6, 16)).map((p) => p.items.map((l) => l.id))).not.toEqual(
      morning.map((p) => p.items.map((l) => l.id)),
    );
  });

  it('rotates through the other kinds, each item on one poster', () => {
    const items = [
      item({ category: 'Snacks' }), item({ category: 'Snacks' }),
      item({ stock: 50, soldMonth: false }), item({ stock: 40, minStock: 10, soldMonth: false }),
      item({ useCount: 0, soldMonth: false }), item({ useCount: 0, soldMonth: false }),
    ];
    const posters = planPosters(data(items), 10, quietDay);
    expect([...types(posters)].sort()).toEqual(['category', 'clearance', 'new_arrival']);
    const ids = posters.flatMap((p) => p.items.map((l) => l.id));
    expect(new Set(ids).size).toBe(ids.length);
    posters.forEach((p, k) => expect(p.seed).toBe(posters[0].seed + k));
  });
});

describe('texts and designs', () => {
  const festival = (design: number, seed = 0): Poster => ({
    type: 'festival', items: [{ id: 1, name: 'Sweets', unit: 'Pcs', pricePaise: 4400, oldPricePaise: 4999 }],
    seed, design, discount: 10, festival: { ...upcomingFestivals(on(2026, 11, 6))[1] },
  });

  it('fills every placeholder or refuses the text', () => {
    expect(fillPosterText('{a} and {b_1}', { a: 'x', b_1: 'y' })).toBe('x and y');
    expect(fillPosterText('{a} and {b}', { a: 'x', b: '' })).toBeNull();
    expect(fillPosterText('{missing}', {})).toBeNull();
    expect(fillPosterText('no {place holder}', {})).toBe('no {place holder}');
  });

  it('words a festival poster in both languages', () => {
    const en = posterTexts(festival(0), 'en', { ...shop, address: '' });
    expect(en).toEqual({
      headline: 'Diwali Special Offers',
      subline: 'Shop now at Gupta Store',
      caption: '🎉 Diwali Special at Gupta Store!\n\n• Sweets – ₹44  (was ₹49.99)\n\n🛍️ Visit us today\n📞 9876500001',
      badge: '10%\nOFF',
      comboPrice: 'Combo price',
    });
    const hi = posterTexts(festival(0, 1), 'hi', shop);
    expect(hi.headline).toBe('दिवाली धमाका');
    expect(hi.subline).toBe('त्योहार पर खास दाम');
    expect(hi.badge).toBe('10%\nछूट');
  });

  it('hides the units of counted goods', () => {
    const line = (unit: string) =>
      posterTexts({ ...festival(0), items: [{ id: 1, name: 'X', unit, pricePaise: 100, oldPricePaise: 0 }] }, 'en', shop)
        .caption.split('\n')[2];
    expect(['Pcs', ' PIECES ', 'UNITS', '', 'kg'].map(line)).toEqual(['• X – ₹1', '• X – ₹1', '• X – ₹1', '• X – ₹1', '• X – ₹1 /kg']);
  });

  it('"Another text" alternates two choices, "Change design" steps and wraps', () => {
    const daily: Poster = { type: 'daily', items: [], seed: 3, design: 0, discount: 0 };
    const a = posterTexts(daily, 'en', shop);
    const b = posterTexts({ ...daily, seed: daily.seed + 7919 }, 'en', shop);
    const c = posterTexts({ ...daily, seed: daily.seed + 2 * 7919 }, 'en', shop);
    expect([a.headline, b.headline, c.headline]).toEqual(["Deals of the Day", "Today's Offers", 'Deals of the Day']);
    expect(a.subline).not.toBe(b.subline);
    expect(pickTemplate(festival(10)).id).toBe('trendy_neon');
    expect(pickTemplate(festival(11)).id).toBe('diwali_gold');
    expect(pickTemplate(festival(-1)).id).toBe('festival_lights');
    expect(pickTemplate({ type: 'daily', design: 8 }).id).toBe('trendy_neon');
    expect(pickTemplate({ type: 'daily', design: 9 }).id).toBe('sunrise_deals');
  });
});
