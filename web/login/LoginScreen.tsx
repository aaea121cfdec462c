// The login screen: the shops kept on this PC, number and password, the
// prompt to open another account's shop, and the way to the sign-up.
import { Fragment, useEffect, useRef, useState } from 'react';
import { Check, Store } from 'lucide-react';
import { api } from '../core/api';
import { useAuth } from '../core/auth';
import { useT } from '../core/i18n';
import type { ShopOnPc, ThisPcInfo } from '../core/records';
import { Button, cx } from '../core/ui';
import {
  AuthFrame, fieldBox, NumberField, PasswordInput, readCountry, saveCountry, ShowToggle, SupportLink, typedNumber,
} from './AuthParts';
import { storedNumber } from './countries';
import { SignupScreen } from './SignupScreen';

const indian = new Intl.NumberFormat('en-IN');

function ShopTile({ name, detail, tag, selected, onPick }: {
  name: string; detail: string[]; tag?: string; selected: boolean; onPick: () => void;
}) {
  const t = useT();
  return (
    <button
      type="button"
      onClick={onPick}
      aria-pressed={selected}
      className={cx(
        'w-full flex items-center gap-3 px-3 py-2.5 rounded-xl border text-left cursor-pointer',
        selected ? 'border-brand-500 bg-brand-50' : 'border-line bg-surface hover:bg-canvas',
      )}
    >
      <span className="h-9 w-9 shrink-0 rounded-xl bg-brand-600 text-white font-bold flex items-center justify-center">
        {Array.from(name)[0]?.toUpperCase() ?? <Store size={18} />}
      </span>
      <span className="flex-1 min-w-0">
        <span className="flex items-center gap-2 min-w-0">
          <span className="font-semibold truncate">{name}</span>
          {tag && <span className="shrink-0 rounded-md bg-canvas px-1.5 py-0.5 text-xs font-semibold text-ink-2">{tag}</span>}
        </span>
        <span className="block text-sm text-ink-2">
          {detail.map((part, i) => (
            <Fragment key={i}>{i > 0 && ' · '}<span className="whitespace-nowrap">{part}</span></Fragment>
          ))}
        </span>
      </span>
      {selected
        ? <Check size={20} className="shrink-0 text-brand-600" aria-hidden="true" />
        : <span className="shrink-0 text-xs font-semibold text-brand-700">{t('loginUseNumber')}</span>}
    </button>
  );
}

export function LoginScreen() {
  const [signup, setSignup] = useState(false);
  return signup ? <SignupScreen onLogin={() => setSignup(false)} /> : <LoginForm onSignup={() => setSignup(true)} />;
}

function LoginForm({ onSignup }: { onSignup: () => void }) {
  const t = useT();
  const { signIn, switchShop, cancelSwitch, busy, error, errorText, otherShop } = useAuth();
  const [country, setCountryState] = useState(readCountry);
  const [phone, setPhone] = useState('');
  const [password, setPassword] = useState('');
  const [show, setShow] = useState(false);
  const [pc, setPc] = useState<ThisPcInfo | null>(null);
  const [kept, setKept] = useState<ShopOnPc[]>([]);
  const passwordRef = useRef<HTMLInputElement>(null);
  const promptRef = useRef<HTMLDivElement>(null);
  const prompting = error === 'other_shop' && otherShop !== null;

  useEffect(() => {
    api.thisPc().then((v) => setPc(v && typeof v === 'object' ? v : null)).catch(() => {});
    api.pcShops()
      .then((v) => setKept(Array.isArray(v) ? v.filter((s) => !s.open && storedNumber(s.phone ?? '')) : []))
      .catch(() => {});
  }, []);

  useEffect(() => {
    if (prompting) promptRef.current?.focus({ preventScroll: true });
  }, [prompting]);
  // The prompt stands below the fields, and the shop tiles may arrive after
  // it: keep it in a short window's view.
  useEffect(() => {
    if (prompting) promptRef.current?.scrollIntoView({ block: 'nearest' });
  }, [prompting, pc, kept]);

  const setCountry = (iso: string) => {
    setCountryState(iso);
    saveCountry(iso);
  };
  const submit = () => {
    if (!busy && phone && password) void signIn(phone, password, country);
  };
  const pick = (stored: string) => {
    const n = storedNumber(stored);
    if (!n) return;
    if (n.indian) setCountry('IN');
    setPhone(n.national);
    passwordRef.current?.focus();
  };
  const typedDigits = phone.replace(/\D/g, '');
  const shopName = (name: string) => name || t('loginThisShop');
  const detail = (p: string, bills: number, code?: string) => {
    const d = [storedNumber(p)?.shown ?? ''];
    if (code) d.push(t('loginCounter', { code }));
    if (bills > 0) d.push(t('loginBills', { n: indian.format(bills) }));
    return d;
  };
  const thisPcNumber = pc ? storedNumber(pc.phone) : null;

  let errorLine = '';
  if (error === 'link') {
    errorLine = thisPcNumber
      ? t('loginOtherShop', { shop: shopName(pc?.shopName ?? ''), phone: thisPcNumber.shown })
      : errorText;
  } else if (error === 'other') {
    errorLine = `${t('loginOther')} (${errorText})`;
  } else if (error && error !== 'other_shop') {
    const keys: Record<string, string> = {
      number: 'loginBadNumber', wrong: 'loginWrong', too_many: 'loginTooMany', offline: 'loginOffline',
      staff: 'loginStaff', disabled: 'loginDisabled',
    };
    errorLine = t(keys[error] ?? 'loginOther');
  }
  const otherKept = otherShop ? kept.find((s) => s.uid === otherShop.uid) : undefined;
  const otherNumber = otherShop ? storedNumber(otherShop.phone)?.shown ?? otherShop.phone : '';

  return (
    <AuthFrame>
      <h1 className="text-2xl font-bold">{t('loginTitle')}</h1>
      <p className="text-ink-2 mt-1 mb-6">{t('loginSubtitle')}</p>
      {(thisPcNumber || kept.length > 0) && (
        <section className="mb-6" aria-label={t(kept.length ? 'loginShopsHere' : 'loginThisPc')}>
          <h2 className="text-sm font-semibold text-ink-2 mb-2">{t(kept.length ? 'loginShopsHere' : 'loginThisPc')}</h2>
          <div className="flex flex-col gap-2">
            {pc && thisPcNumber && (
              <ShopTile
                name={shopName(pc.shopName)}
                detail={detail(pc.phone, pc.bills, pc.deviceCode)}
                tag={kept.length ? t('loginOpenNow') : undefined}
                selected={typedDigits === thisPcNumber.national.replace(/\D/g, '') && typedDigits !== ''}
                onPick={() => pick(pc.phone)}
              />
            )}
            {kept.map((s) => {
              const n = storedNumber(s.phone)!;
              return (
                <ShopTile
                  key={s.uid + s.phone}
                  name={shopName(s.shopName)}
                  detail={detail(s.phone, s.bills)}
                  tag={t('loginSavedHere')}
                  selected={typedDigits !== '' && typedDigits === n.national.replace(/\D/g, '')}
                  onPick={() => pick(s.phone)}
                />
              );
            })}
          </div>
        </section>
      )}
      <div className="flex flex-col gap-4">
        <NumberField autoFocus country={country} onCountry={setCountry} value={phone} onChange={setPhone}
          onEnter={() => passwordRef.current?.focus()} />
        <label className="flex flex-col gap-1.5 font-semibold text-sm">
          {t('password')}
          <span className={fieldBox}>
            <PasswordInput inputRef={passwordRef} name="password" autoComplete="current-password" show={show}
              value={password} onChange={setPassword} onEnter={submit} />
            <ShowToggle show={show} onToggle={() => setShow((s) => !s)} />
          </span>
        </label>
        {errorLine && <p role="alert" className="text-danger-600 font-semibold">{errorLine}</p>}
        {prompting && otherShop && (
          <div ref={promptRef} tabIndex={-1} role="alertdialog" aria-label={otherKept ? t('loginOpenSaved', { shop: otherKept.shopName || otherNumber }) : t('loginOpenNew', { phone: otherNumber })}
            className="rounded-xl border border-info-100 bg-info-50 p-4 flex flex-col gap-3 outline-none scroll-mb-6">
            <p className="font-semibold">
              {otherKept ? t('loginOpenSaved', { shop: otherKept.shopName || otherNumber }) : t('loginOpenNew', { phone: otherNumber })}
            </p>
            <p className="text-sm text-ink-2">{t('loginKeepsShop', { shop: shopName(pc?.shopName ?? '') })}</p>
            <div className="flex gap-2">
              <Button disabled={busy} onClick={() => void cancelSwitch()}>{t('cancel')}</Button>
              <Button variant="primary" disabled={busy} onClick={() => void switchShop()}>
                {t(otherKept ? 'loginOpenSavedButton' : 'loginOpenNewButton')}
              </Button>
            </div>
          </div>
        )}
        <Button variant="primary" size="lg" disabled={busy || !phone || !password} onClick={submit}>
          {busy ? t('loggingIn') : t('login')}
        </Button>
        <p className="text-sm text-ink-2">{t('loginForgot')}</p>
        <div className="flex items-center gap-3 text-sm text-ink-3">
          <span className="flex-1 border-t border-line" />{t('loginNewHere')}<span className="flex-1 border-t border-line" />
        </div>
        <Button size="lg" disabled={busy} onClick={onSignup}>{t('loginNew')}</Button>
      </div>
      <SupportLink kind="login" number={phone ? typedNumber(phone, country) : ''} shown={errorLine} />
    </AuthFrame>
  );
}

