// Pieces shared by the login and sign-up screens: the frame with its side
// panel and language switch, the country picker with the number field, the
// password field and the support link.
import { useEffect, useRef, useState, type ReactNode } from 'react';
import { BarChart3, ChevronDown, Eye, EyeOff, MessageCircle, ScanLine, ShieldCheck, Smartphone } from 'lucide-react';
import { useLang, useT } from '../core/i18n';
import { countryCallingCode, parsePhone } from '../core/phone';
import { cx } from '../core/ui';
import { countryList, countryName, searchCountries } from './countries';
import { supportLink, supportMessage } from './support';
import { openChatLink } from '../core/lasting';

const COUNTRY_KEY = 'login_country';

export function readCountry(): string {
  try {
    const v = localStorage.getItem(COUNTRY_KEY);
    return v && countryCallingCode(v) ? v : 'IN';
  } catch {
    return 'IN';
  }
}

export function saveCountry(iso: string): void {
  try {
    localStorage.setItem(COUNTRY_KEY, iso);
  } catch {
    // the choice holds for this page only
  }
}

export function AuthFrame({ children }: { children: ReactNode }) {
  const t = useT();
  const { lang, setLang } = useLang();
  const features: [ReactNode, string, string][] = [
    [<ScanLine key="1" size={20} />, 'authF1', 'authF1Text'],
    [<MessageCircle key="2" size={20} />, 'authF2', 'authF2Text'],
    [<BarChart3 key="3" size={20} />, 'authF3', 'authF3Text'],
    [<Smartphone key="4" size={20} />, 'authF4', 'authF4Text'],
  ];
  return (
    <div className="h-full flex bg-canvas">
      <aside className="hidden min-[1024px]:flex flex-col w-[42%] max-w-[620px] bg-gradient-to-br from-brand-700 to-brand-600 text-white p-10 overflow-auto">
        <div className="flex items-center gap-3">
          <img src="/logo-mark.png" alt="" className="h-11 w-11 rounded-xl bg-white p-1.5" draggable={false} />
          <div>
            <div className="text-2xl font-bold">Tavrelon</div>
            <div className="text-sm text-brand-100">{t('authTagline')}</div>
          </div>
        </div>
        <h2 className="mt-12 text-3xl font-bold leading-tight">{t('authHeadline')}</h2>
        <p className="mt-3 text-brand-100 text-lg">{t('authSub')}</p>
        <ul className="mt-8 flex flex-col gap-5">
          {features.map(([icon, title, text]) => (
            <li key={title} className="flex gap-3">
              <span className="h-10 w-10 shrink-0 rounded-xl bg-white/15 flex items-center justify-center">{icon}</span>
              <span>
                <span className="block font-semibold">{t(title)}</span>
                <span className="block text-sm text-brand-100">{t(text)}</span>
              </span>
            </li>
          ))}
        </ul>
        <p className="mt-auto pt-10 flex items-center gap-2 text-sm text-brand-100">
          <ShieldCheck size={18} /> {t('authTrust')}
        </p>
      </aside>
      <main className="flex-1 min-w-0 overflow-auto relative">
        <div className="absolute top-5 right-5 flex items-center rounded-xl border border-line bg-surface text-sm font-semibold overflow-hidden">
          {(['hi', 'en'] as const).map((l, i) => (
            <span key={l} className="flex items-center">
              {i > 0 && <span className="text-ink-3">|</span>}
              <button
                type="button"
                aria-pressed={lang === l}
                onClick={() => setLang(l)}
                className={cx('h-9 px-3 cursor-pointer', lang === l ? 'text-brand-700 bg-brand-50' : 'text-ink-2')}
              >
                {l === 'hi' ? 'हिं' : 'EN'}
              </button>
            </span>
          ))}
        </div>
        <div className="min-h-full flex flex-col items-center justify-center px-6 py-16">
          <div className="w-full max-w-[460px]">
            <img src="/logo.png" alt="Tavrelon" className="h-12 mb-6 min-[1024px]:hidden" draggable={false} />
            {children}
          </div>
        </div>
      </main>
    </div>
  );
}

export function CountryPicker({ value, onChange }: { value: string; onChange: (iso: string) => void }) {
  const t = useT();
  const [open, setOpen] = useState(false);
  const [query, setQuery] = useState('');
  const box = useRef<HTMLDivElement>(null);
  useEffect(() => {
    if (!open) return;
    const onDown = (e: MouseEvent) => {
      if (box.current && !box.current.contains(e.target as Node)) setOpen(false);
    };
    document.addEventListener('mousedown', onDown);
    return () => document.removeEventListener('mousedown', onDown);
  }, [open]);
  const pick = (iso: string) => {
    onChange(iso);
    setOpen(false);
    setQuery('');
  };
  const matches = query ? searchCountries(query) : null;
  const { first, rest } = countryList();
  const row = (iso: string) => (
    <li key={iso}>
      <button
        type="button"
        onClick={() => pick(iso)}
        className={cx('w-full text-left px-3 py-2 hover:bg-canvas flex gap-2 cursor-pointer', iso === value && 'font-semibold text-brand-700')}
      >
        <span className="w-8 text-ink-3">{iso}</span>
        <span className="flex-1 truncate">{countryName(iso)}</span>
        <span className="text-ink-3">+{countryCallingCode(iso)}</span>
      </button>
    </li>
  );
  return (
    <div ref={box} className="relative">
      <button
        type="button"
        title={countryName(value)}
        onClick={() => setOpen((o) => !o)}
        className="h-12 px-3 rounded-xl border border-line-strong bg-surface flex items-center gap-1 font-semibold cursor-pointer"
      >
        {value} +{countryCallingCode(value)} <ChevronDown size={16} className="text-ink-3" />
      </button>
      {open && (
        <div className="absolute z-30 mt-1 w-80 rounded-xl border border-line bg-surface shadow-pop">
          <input
            autoFocus
            value={query}
            placeholder={t('countrySearch')}
            onChange={(e) => setQuery(e.target.value)}
            onKeyDown={(e) => {
              if (e.key === 'Enter') {
                e.preventDefault();
                const m = searchCountries(query);
                if (m.length > 0) pick(m[0]);
              } else if (e.key === 'Escape') {
                e.preventDefault();
                setOpen(false);
              }
            }}
            className="w-full h-11 px-3 border-b border-line outline-none rounded-t-xl"
          />
          <ul className="max-h-72 overflow-auto py-1" role="listbox">
            {matches ? (
              matches.length ? matches.map(row) : <li className="px-3 py-2 text-ink-3">—</li>
            ) : (
              <>
                {first.map(row)}
                <li className="border-t border-line my-1" aria-hidden="true" />
                {rest.map(row)}
              </>
            )}
          </ul>
        </div>
      )}
    </div>
  );
}

/** The number field beside the country picker; a typed "+…" number may switch the country. */
export function NumberField({ country, onCountry, value, onChange, onEnter, name = 'phone', autoFocus }: {
  country: string;
  onCountry: (iso: string) => void;
  value: string;
  onChange: (v: string) => void;
  onEnter?: () => void;
  name?: string;
  autoFocus?: boolean;
}) {
  const t = useT();
  const followCountry = () => {
    const v = value.trim();
    if (!v.startsWith('+') && !v.startsWith('00')) return;
    const p = parsePhone(v, country);
    if (p && p.iso !== country && countryCallingCode(p.iso)) onCountry(p.iso);
  };
  return (
    <label className="flex flex-col gap-1.5 font-semibold text-sm">
      {t('customerPhone')}
      <span className="flex gap-2">
        <CountryPicker value={country} onChange={onCountry} />
        <input
          name={name}
          autoFocus={autoFocus}
          inputMode="tel"
          autoComplete="tel"
          maxLength={15}
          value={value}
          onChange={(e) => onChange(e.target.value.replace(/[^\d +]/g, ''))}
          onBlur={followCountry}
          onKeyDown={(e) => {
            if (e.key === 'Enter') {
              e.preventDefault();
              followCountry();
              onEnter?.();
            }
          }}
          placeholder={country === 'IN' ? '98XXX XXXXX' : t('loginNumberHint')}
          className="flex-1 min-w-0 h-12 px-3 rounded-xl border border-line-strong bg-surface outline-none text-lg font-normal focus:border-brand-500"
        />
      </span>
    </label>
  );
}

export function PasswordInput({ value, onChange, show, name, autoComplete, onEnter, inputRef, autoFocus }: {
  value: string;
  onChange: (v: string) => void;
  show: boolean;
  name: string;
  autoComplete: string;
  onEnter?: () => void;
  inputRef?: React.Ref<HTMLInputElement>;
  autoFocus?: boolean;
}) {
  return (
    <input
      ref={inputRef}
      autoFocus={autoFocus}
      name={name}
      type={show ? 'text' : 'password'}
      autoComplete={autoComplete}
      value={value}
      onChange={(e) => onChange(e.target.value)}
      onKeyDown={(e) => {
        if (e.key === 'Enter') {
          e.preventDefault();
          onEnter?.();
        }
      }}
      className="flex-1 min-w-0 outline-none text-lg font-normal bg-transparent"
    />
  );
}

export function ShowToggle({ show, onToggle }: { show: boolean; onToggle: () => void }) {
  const t = useT();
  return (
    <button type="button" aria-label={t('showPassword')} aria-pressed={show} onClick={onToggle} className="text-ink-3 cursor-pointer">
      {show ? <EyeOff size={18} /> : <Eye size={18} />}
    </button>
  );
}

export const fieldBox =
  'flex items-center gap-2 h-12 px-3 rounded-xl border border-line-strong bg-surface focus-within:border-brand-500';

export function SupportLink({ kind, number, shown }: { kind: 'login' | 'signup'; number: string; shown: string }) {
  const t = useT();
  const lang = useLang((s) => s.lang);
  const open = () => {
    openChatLink(supportLink(supportMessage(lang, kind, number, shown))).catch(() => {});
  };
  return (
    <p className="mt-6 text-sm text-ink-2 text-center">
      {t(kind === 'login' ? 'supportLoginIssue' : 'supportSignupIssue')}{' '}
      <button type="button" onClick={open} className="text-brand-700 font-semibold underline cursor-pointer">
        {t('supportChat')}
      </button>
    </p>
  );
}

/** "+" and the parsed digits, else the trimmed text. */
export function typedNumber(text: string, country: string): string {
  const p = parsePhone(text, country);
  return p ? `+${p.full}` : text.trim();
}
