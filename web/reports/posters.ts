// The day's offer posters: the festival calendar, which posters are made
// from the shop's items and sales, the price a poster shows, and the design
// each one takes. Pure: everything takes the present time as an argument.
import { DAY_MS, dayBoxValue, startOfDay } from '../core/days';
import type { PosterData, PosterItem } from '../core/contract';

export interface Festival {
  key: string;
  en: string;
  hi: string;
  /** MM-DD every year, or YYYY-MM-DD once. */
  date: string;
  /** Offered from this many days before the date. */
  lead: number;
}

export interface UpcomingFestival extends Festival {
  daysLeft: number;
}

const YEARLY: Festival[] = [
  { key: 'new_year', en: 'New Year', hi: 'नया साल', date: '01-01', lead: 5 },
  { key: 'makar_sankranti', en: 'Makar Sankranti', hi: 'मकर संक्रांति', date: '01-14', lead: 4 },
  { key: 'republic_day', en: 'Republic Day', hi: 'गणतंत्र दिवस', date: '01-26', lead: 3 },
  { key: 'womens_day', en: "Women's Day", hi: 'महिला दिवस', date: '03-08', lead: 3 },
  { key: 'labour_day', en: 'Labour Day', hi: 'मज़दूर दिवस', date: '05-01', lead: 2 },
  { key: 'independence_day', en: 'Independence Day', hi: 'स्वतंत्रता दिवस', date: '08-15', lead: 3 },
  { key: 'teachers_day', en: "Teachers' Day", hi: 'शिक्षक दिवस', date: '09-05', lead: 2 },
  { key: 'gandhi_jayanti', en: 'Gandhi Jayanti', hi: 'गांधी जयंती', date: '10-02', lead: 3 },
  { key: 'childrens_day', en: "Children's Day", hi: 'बाल दिवस', date: '11-14', lead: 2 },
  { key: 'christmas', en: 'Christmas', hi: 'क्रिसमस', date: '12-25', lead: 7 },
];

/** The festivals that follow the lunar calendar, in calendar order. */
const LUNAR: Omit<Festival, 'date'>[] = [
  { key: 'navratri', en: 'Navratri', hi: 'नवरात्रि', lead: 5 },
  { key: 'dussehra', en: 'Dussehra', hi: 'दशहरा', lead: 5 },
  { key: 'karwa_chauth', en: 'Karwa Chauth', hi: 'करवा चौथ', lead: 4 },
  { key: 'dhanteras', en: 'Dhanteras', hi: 'धनतेरस', lead: 4 },
  { key: 'diwali', en: 'Diwali', hi: 'दिवाली', lead: 10 },
  { key: 'bhai_dooj', en: 'Bhai Dooj', hi: 'भाई दूज', lead: 2 },
];

/**
 * Their dates, one table a year in LUNAR's order, taken from the published
 * calendar (never computed). A year without a table offers the yearly
 * festivals only.
 */
export const LUNAR_DATES: Record<number, string[]> = {
  2026: ['2026-10-11', '2026-10-20', '2026-10-29', '2026-11-06', '2026-11-08', '2026-11-11'],
  2027: ['2027-09-30', '2027-10-09', '2027-10-18', '2027-10-27', '2027-10-29', '2027-10-31'],
  2028: ['2028-09-19', '2028-09-27', '2028-10-07', '2028-10-15', '2028-10-17', '2028-10-19'],
};

export const LUNAR_KEYS = LUNAR.map((f) => f.key);

function localMidnight(y: number, m: number, d: number): number {
  return new Date(y, m - 1, d).getTime();
}

function parts(date: string): number[] {
  return date.split('-').map(Number);
}

/** The festivals whose lead window holds today, nearest first (ties in calendar order). */
export function upcomingFestivals(now: number): UpcomingFestival[] {
  const today = startOfDay(now);
  const year = new Date(today).getFullYear();
  const candidates: [Festival, number[]][] = [
    ...YEARLY.map((f): [Festival, number[]] => {
      const [m, d] = parts(f.date);
      return [f, [localMidnight(year, m, d), localMidnight(year + 1, m, d)]];
    }),
    ...LUNAR.map((f, i): [Festival, number[]] => {
      const dates = Object.keys(LUNAR_DATES).map(Number).sort((a, b) => a - b).map((y) => LUNAR_DATES[y][i]);
      return [{ ...f, date: dates[0] ?? '' }, dates.map((date) => localMidnight(...(parts(date) as [number, number, number])))];
    }),
  ];
  const found: UpcomingFestival[] = [];
  for (const [festival, dates] of candidates) {
    for (const at of dates) {
      const daysLeft = Math.round((at - today) / DAY_MS);
      if (daysLeft < 0 || daysLeft > festival.lead) continue;
      const lunar = LUNAR_KEYS.includes(festival.key);
      found.push({ ...festival, date: lunar ? dayBoxValue(at) : festival.date, daysLeft });
      break;
    }
  }
  return found.sort((a, b) => a.daysLeft - b.daysLeft);
}

/** The price a poster shows after its discount: whole rupees, rounded down, from ₹1 up. */
export function posterPrice(pricePaise: number, pct: number): number {
  if (pct <= 0) return pricePaise;
  const q = (pricePaise * (100 - pct)) / 100;
  return q >= 100 ? Math.floor(q / 100) * 100 : Math.floor(q);
}

/**
 * The day's generator of numbers in [0, 1]. The step is worked in doubles, as
 * the posters have always been chosen: a product past 2^53 rounds, and the
 * 32-bit cut is taken of the rounded value.
 */
export function dailyRandom(seed: number): () => number {
  let x = seed;
  return () => {
    x = (x * 1103515245 + 12345) & 2147483647;
    return x / 2147483647;
  };
}

export type PosterType = 'festival' | 'top_sellers' | 'category' | 'combo' | 'clearance' | 'new_arrival' | 'daily' | 'greeting';

export interface PosterLine {
  id: number;
  name: string;
  unit: string;
  /** The price shown, after the poster's discount. */
  pricePaise: number;
  /** The price before it, 0 when the poster shows none. */
  oldPricePaise: number;
}

export interface Poster {
  type: PosterType;
  items: PosterLine[];
  /** Chooses the texts. */
  seed: number;
  /** Chooses the design. */
  design: number;
  discount: number;
  festival?: UpcomingFestival;
  category?: string;
}

/** The day number that seeds every daily choice. */
export function posterDay(now: number): number {
  return Math.floor(startOfDay(now) / DAY_MS);
}

const ROTATION = ['category', 'combo', 'clearance', 'new_arrival'] as const;

/** The day's posters, at most four. */
export function planPosters(data: PosterData, pct: number, now: number): Poster[] {
  const day = posterDay(now);
  const eligible = data.items.filter((i) => i.name.trim() !== '' && i.pricePaise > 0);
  const used = new Set<number>();
  const posters: Poster[] = [];

  const take = (list: PosterItem[], n: number): PosterItem[] => {
    const got: PosterItem[] = [];
    for (const item of list) {
      if (got.length >= n) break;
      if (!used.has(item.id)) got.push(item);
    }
    for (const item of got) used.add(item.id);
    return got;
  };
  const make = (type: PosterType, items: PosterItem[], discounted: boolean, extra: Partial<Poster> = {}) => {
    const k = posters.length;
    posters.push({
      type,
      items: items.map((i) => ({
        id: i.id,
        name: i.name,
        unit: i.unit,
        pricePaise: discounted ? posterPrice(i.pricePaise, pct) : i.pricePaise,
        oldPricePaise: discounted && pct > 0 ? i.pricePaise : 0,
      })),
      seed: day + k,
      design: day + 3 * k,
      discount: discounted ? pct : 0,
      ...extra,
    });
  };

  const ranked = [...eligible].sort((a, b) => b.soldRecent - a.soldRecent || b.useCount - a.useCount);
  const due = upcomingFestivals(now);
  if (due.length > 0 && due[0].daysLeft === 0) make('greeting', [], false, { festival: due[0] });
  const coming = due.find((f) => f.daysLeft > 0);
  if (coming) make('festival', take(ranked, 4), true, { festival: coming });

  const sellers = eligible.filter((i) => i.soldRecent > 0).sort((a, b) => b.soldRecent - a.soldRecent);
  if (sellers.length >= 2) {
    const top = sellers.slice(0, 4);
    for (const i of top) used.add(i.id);
    make('top_sellers', top, false);
  }

  const byId = new Map(eligible.map((i) => [i.id, i]));
  const tries: Record<(typeof ROTATION)[number], () => void> = {
    category: () => {
      const groups = new Map<string, PosterItem[]>();
      for (const i of ranked) if (i.category !== '') groups.set(i.category, [...(groups.get(i.category) ?? []), i]);
      const names = [...groups.keys()].filter((c) => groups.get(c)!.length >= 2).sort();
      if (names.length === 0) return;
      const category = names[day % names.length];
      const got = take(groups.get(category)!, 4);
      if (got.length >= 2) make('category', got, true, { category });
    },
    combo: () => {
      const pair = data.combos.find(([a, b]) => !used.has(a) && !used.has(b));
      if (!pair) return;
      const [a, b] = [byId.get(pair[0]), byId.get(pair[1])];
      if (a && b) make('combo', take([a, b], 2), true);
    },
    clearance: () => {
      const stuck = eligible
        .filter((i) => i.stock >= Math.max(5, 2 * i.minStock) && !i.soldMonth)
        .sort((a, b) => b.stock - a.stock);
      const got = take(stuck, 4);
      if (got.length >= 2) make('clearance', got, true);
    },
    new_arrival: () => {
      const fresh = eligible.filter((i) => i.useCount === 0 && !i.soldMonth).sort((a, b) => b.id - a.id).slice(0, 8);
      const got = take(fresh, 3);
      if (got.length >= 2) make('new_arrival', got, false);
    },
  };
  for (let t = 0; t < 4 && posters.length < 4; t++) tries[ROTATION[(day + t) % 4]]();

  if (posters.length < 2 && eligible.length >= 2) {
    const g = dailyRandom(day * 31 + 7);
    make('daily', take([...eligible].sort(() => g() - 0.5), 4), true);
  }
  if (posters.length === 0) make('greeting', [], false);
  return posters.slice(0, 4);
}

export interface PosterTemplate {
  id: string;
  /** The gradient from the top-left corner to the bottom-right one. */
  bg: [string, string];
  ink: string;
  accent: string;
  card: string;
  cardInk: string;
  /** The list layout in place of cards. */
  list: boolean;
}

const t = (id: string, from: string, to: string, ink: string, accent: string, card: string, cardInk: string, list = false): PosterTemplate => ({
  id, bg: [from, to], ink, accent, card, cardInk, list,
});

/** The eleven designs, in their fixed order. */
export const POSTER_TEMPLATES: PosterTemplate[] = [
  t('sunrise_deals', '#FF7A18', '#E11D48', '#FFFFFF', '#FDE047', '#FFFFFF', '#111827'),
  t('royal_blue', '#0B1F4B', '#1D4ED8', '#FFFFFF', '#FACC15', '#FFFFFF', '#0B1F4B'),
  t('fresh_green', '#065F46', '#16A34A', '#FFFFFF', '#FDE68A', '#FFFFFF', '#064E3B'),
  t('pink_pop', '#DB2777', '#7C3AED', '#FFFFFF', '#FDE047', '#FFFFFF', '#4C1D95', true),
  t('bold_sale', '#111827', '#1F2937', '#FFFFFF', '#F97316', '#F9FAFB', '#111827'),
  t('cream_classic', '#FFF7ED', '#FFEDD5', '#7C2D12', '#EA580C', '#FFFFFF', '#7C2D12'),
  t('teal_list', '#0F766E', '#0E7490', '#FFFFFF', '#A7F3D0', '#FFFFFF', '#134E4A', true),
  t('combo_violet', '#4C1D95', '#9333EA', '#FFFFFF', '#FDE047', '#FFFFFF', '#4C1D95'),
  t('trendy_neon', '#0B0B1E', '#1E1B4B', '#FFFFFF', '#22D3EE', '#111133', '#E0F2FE'),
  t('diwali_gold', '#450A0A', '#EA580C', '#FEF3C7', '#FBBF24', '#FFFBEB', '#7C2D12'),
  t('festival_lights', '#1E1B4B', '#9D174D', '#FFFFFF', '#FBBF24', '#FFFFFF', '#1E1B4B'),
];

const FESTIVE = POSTER_TEMPLATES.filter((p) => p.id === 'diwali_gold' || p.id === 'festival_lights');
const EVERYDAY = POSTER_TEMPLATES.filter((p) => !FESTIVE.includes(p));

/** A festival or greeting poster may take the festive designs too. */
export function pickTemplate(poster: Pick<Poster, 'type' | 'design'>): PosterTemplate {
  const pool = poster.type === 'festival' || poster.type === 'greeting' ? [...FESTIVE, ...EVERYDAY] : EVERYDAY;
  return pool[Math.abs(poster.design) % pool.length];
}
