import { useState, type FormEvent } from 'react';
import { Eye, EyeOff, Languages, Phone } from 'lucide-react';
import { otherLang, useLang, useT } from '../core/i18n';
import { Button, Card } from '../core/ui';
import { loginErrorKind, useAuth, type LoginError } from './auth';

const ERROR_TEXT: Record<LoginError, string> = {
  bad_number: 'loginBadNumber',
  wrong: 'loginWrong',
  too_many: 'loginTooMany',
  offline: 'loginOffline',
  disabled: 'loginDisabled',
  staff: 'loginStaff',
  other: 'loginOther',
};

/** Sign-in with the shop account's mobile number and password. */
export function LoginScreen() {
  const t = useT();
  const { lang, setLang } = useLang();
  const { signIn, signUp } = useAuth();
  const [phone, setPhone] = useState('');
  const [password, setPassword] = useState('');
  const [show, setShow] = useState(false);
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState<LoginError | null>(null);

  const run = async (action: typeof signIn) => {
    setBusy(true);
    setError(null);
    try {
      await action(phone, password);
    } catch (e) {
      setError(loginErrorKind(e));
    } finally {
      setBusy(false);
    }
  };
  const submit = (e: FormEvent) => {
    e.preventDefault();
    void run(signIn);
  };

  return (
    <div className="h-full flex items-center justify-center p-8 relative">
      <button
        type="button"
        onClick={() => setLang(otherLang(lang))}
        className="absolute top-5 right-5 inline-flex items-center gap-2 h-10 px-3 rounded-xl border border-line bg-surface font-semibold cursor-pointer"
      >
        <Languages size={18} />
        {lang === 'en' ? 'हिंदी' : 'English'}
      </button>
      <Card className="w-full max-w-md p-8">
        <img src="/logo.png" alt="Tavrelon" className="h-14 mb-6" draggable={false} />
        <h1 className="text-2xl font-bold">{t('loginTitle')}</h1>
        <p className="text-ink-2 mt-1 mb-6">{t('loginSubtitle')}</p>
        <form onSubmit={submit} className="flex flex-col gap-4">
          <label className="flex flex-col gap-1.5 font-semibold text-sm">
            {t('loginNumberHint')}
            <span className="flex items-center gap-2 h-12 px-3 rounded-xl border border-line-strong bg-surface focus-within:border-brand-500">
              <Phone size={18} className="text-ink-3" />
              <input
                name="phone"
                inputMode="tel"
                autoComplete="tel"
                value={phone}
                onChange={(e) => setPhone(e.target.value)}
                className="flex-1 outline-none text-lg font-normal"
                placeholder="98765 43210"
              />
            </span>
          </label>
          <label className="flex flex-col gap-1.5 font-semibold text-sm">
            {t('password')}
            <span className="flex items-center gap-2 h-12 px-3 rounded-xl border border-line-strong bg-surface focus-within:border-brand-500">
              <input
                name="password"
                type={show ? 'text' : 'password'}
                autoComplete="current-password"
                value={password}
                onChange={(e) => setPassword(e.target.value)}
                className="flex-1 outline-none text-lg font-normal"
              />
              <button type="button" aria-label={t('showPassword')} onClick={() => setShow((s) => !s)} className="text-ink-3">
                {show ? <EyeOff size={18} /> : <Eye size={18} />}
              </button>
            </span>
          </label>
          {error && <p role="alert" className="text-danger-600 font-semibold">{t(ERROR_TEXT[error])}</p>}
          <Button variant="primary" size="lg" disabled={busy} onClick={() => void run(signIn)}>
            {busy ? t('loggingIn') : t('login')}
          </Button>
          <button type="submit" hidden />
          <Button variant="ghost" disabled={busy} onClick={() => void run(signUp)}>
            {t('loginNew')}
          </Button>
        </form>
      </Card>
    </div>
  );
}
