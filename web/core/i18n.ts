// The screens' texts in English and Hindi, the language store and the
// translator. The tables are the frame's own and every registered group's;
// both hold the same keys. A key missing in the chosen language falls back to
// English, and each value fills only the first occurrence of its placeholder.
import { create } from 'zustand';
import { en, hi } from './dict';
import { registeredGroups, registryVersion } from './registry';

export type Lang = 'en' | 'hi';
export type Values = Record<string, string | number>;

export interface Dictionary {
  en: Record<string, string>;
  hi: Record<string, string>;
  /** Keys that a group gives again after the frame or another group did. */
  repeated: string[];
}

let merged: { version: number; dict: Dictionary } | null = null;

/** The frame's tables merged with those of the groups registered so far. */
export function dictionary(): Dictionary {
  if (merged && merged.version === registryVersion()) return merged.dict;
  const dict: Dictionary = { en: { ...en }, hi: { ...hi }, repeated: [] };
  for (const g of registeredGroups()) {
    if (!g.texts) continue;
    for (const lang of ['en', 'hi'] as const) {
      for (const [key, text] of Object.entries(g.texts[lang])) {
        if (key in dict[lang]) dict.repeated.push(`${g.id}: ${lang}.${key}`);
        dict[lang][key] = text;
      }
    }
  }
  merged = { version: registryVersion(), dict };
  return dict;
}

export function translate(lang: string, key: string, values?: Values): string {
  const d = dictionary();
  // A count of one takes the key's singular form, where the tables give one.
  if (values && String(values.n) === '1' && `${key}_one` in d.en) key = `${key}_one`;
  let text = (lang === 'hi' ? d.hi : d.en)[key] ?? d.en[key] ?? '';
  if (values) {
    for (const [name, value] of Object.entries(values)) {
      const mark = `{${name}}`;
      const at = text.indexOf(mark);
      if (at >= 0) text = text.slice(0, at) + String(value) + text.slice(at + mark.length);
    }
  }
  return text;
}

const SETTINGS_KEY = 'tv.settings';

function readSettings(): { lang: Lang; langChosen: boolean } {
  let stored: unknown = {};
  try {
    stored = JSON.parse(localStorage.getItem(SETTINGS_KEY) ?? '{}');
  } catch {
    stored = {};
  }
  const obj = stored && typeof stored === 'object' && !Array.isArray(stored) ? (stored as Record<string, unknown>) : {};
  return {
    lang: obj.lang === 'hi' ? 'hi' : 'en',
    langChosen: obj.langChosen === true,
  };
}

interface LangState {
  lang: Lang;
  langChosen: boolean;
  setLang: (lang: Lang) => void;
}

export const useLang = create<LangState>((set) => ({
  ...readSettings(),
  setLang: (lang) => {
    set({ lang, langChosen: true });
    try {
      localStorage.setItem(SETTINGS_KEY, JSON.stringify({ lang, langChosen: true }));
    } catch {
      // the choice then holds until the page is reloaded
    }
  },
}));

// The page says which language it is in, so a screen reader reads Hindi with a Hindi voice.
function markPage(lang: Lang): void {
  if (typeof document !== 'undefined' && document.documentElement.lang !== lang) document.documentElement.lang = lang;
}
markPage(useLang.getState().lang);
useLang.subscribe((s) => markPage(s.lang));

export type Translator = (key: string, values?: Values) => string;

/** The translator of the current language, outside React. */
export const t: Translator = (key, values) => translate(useLang.getState().lang, key, values);

export function useT(): Translator {
  const lang = useLang((s) => s.lang);
  return (key, values) => translate(lang, key, values);
}

/** The language switch rule of the header and the login screen. */
export function otherLang(lang: string): Lang {
  return lang === 'en' ? 'hi' : 'en';
}
