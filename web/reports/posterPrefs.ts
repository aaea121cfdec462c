// The posters' preferences in browser storage; a field outside its choices takes its default.
export interface PosterPrefs {
  lang: 'hi' | 'en';
  discount: number;
  showPhone: boolean;
  showAddress: boolean;
}

export const PREFS_KEY = 'poster_prefs';
export const DEFAULT_PREFS: PosterPrefs = { lang: 'hi', discount: 0, showPhone: true, showAddress: true };

export function readPrefs(stored: string | null): PosterPrefs {
  let v: Record<string, unknown> = {};
  try {
    const parsed: unknown = JSON.parse(stored ?? '{}');
    if (parsed && typeof parsed === 'object') v = parsed as Record<string, unknown>;
  } catch {
    return { ...DEFAULT_PREFS };
  }
  const d = v.discount;
  const flag = (x: unknown, fallback: boolean) => (typeof x === 'boolean' ? x : fallback);
  return {
    lang: v.lang === 'hi' || v.lang === 'en' ? v.lang : DEFAULT_PREFS.lang,
    discount: typeof d === 'number' && Number.isInteger(d) && d >= 0 && d <= 50 && d % 5 === 0 ? d : DEFAULT_PREFS.discount,
    showPhone: flag(v.showPhone, DEFAULT_PREFS.showPhone),
    showAddress: flag(v.showAddress, DEFAULT_PREFS.showAddress),
  };
}
