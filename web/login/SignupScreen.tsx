// The sign-up of a new shop account in three steps: the number and its SMS
// code, the code, and the password.
import { useEffect, useRef, useState } from 'react';
import { useT } from '../core/i18n';
import { parsePhone } from '../core/phone';
import type { CodeConfirmation } from '../core/cloud';
import { Button } from '../core/ui';
import { StepIndicator } from '../setup/StepIndicator';
import { signupErrorKey, useAuth } from '../core/auth';
import {
  AuthFrame, fieldBox, NumberField, PasswordInput, readCountry, saveCountry, ShowToggle, SupportLink, typedNumber,
} from './AuthParts';
import { checkNewNumber, sendPhoneCode } from './phoneCode';

export const RESEND_SECONDS = 30;

type Step = 0 | 1 | 2;

export function SignupScreen({ onLogin }: { onLogin: () => void }) {
  const t = useT();
  const { verifySignupCode, finishSignup, cancelSignup, busy } = useAuth();
  const [step, setStep] = useState<Step>(0);
  const [country, setCountryState] = useState(readCountry);
  const [phone, setPhone] = useState('');
  const [digits, setDigits] = useState('');
  const [confirmation, setConfirmation] = useState<CodeConfirmation | null>(null);
  const [code, setCode] = useState('');
  const [pw1, setPw1] = useState('');
  const [pw2, setPw2] = useState('');
  const [show, setShow] = useState(false);
  const [sending, setSending] = useState(false);
  const [error, setError] = useState<{ key: string; taken?: boolean } | null>(null);
  const [resendIn, setResendIn] = useState(0);
  const codeRef = useRef<HTMLInputElement>(null);
  // One code request at a time: a second Enter before the screen has drawn
  // the first request's state would otherwise send another.
  const sendingNow = useRef(false);
  // Bumped by every sent code; the code box takes the typing once it is drawn,
  // and back from the phone-code page, which held the focus while it was up.
  const [codeSent, setCodeSent] = useState(0);

  useEffect(() => {
    if (step === 1) codeRef.current?.focus();
  }, [step, codeSent]);

  useEffect(() => {
    if (resendIn <= 0) return;
    const timer = setTimeout(() => setResendIn((n) => n - 1), 1000);
    return () => clearTimeout(timer);
  }, [resendIn]);

  const setCountry = (iso: string) => {
    setCountryState(iso);
    saveCountry(iso);
  };

  const send = async () => {
    if (sendingNow.current) return;
    const parsed = parsePhone(phone, country);
    if (!parsed) {
      setError({ key: 'loginBadNumber' });
      return;
    }
    const plus = `+${parsed.full}`;
    sendingNow.current = true;
    setSending(true);
    setError(null);
    try {
      const check = await checkNewNumber(plus);
      if (check === 'taken') {
        setError({ key: 'signupTaken', taken: true });
        return;
      }
      if (check === 'staff') {
        setError({ key: 'signupStaff' });
        return;
      }
      const c = await sendPhoneCode(plus, 'recaptcha-box');
      setConfirmation(c);
      setDigits(parsed.full);
      setResendIn(RESEND_SECONDS);
      setCode('');
      setStep(1);
      setCodeSent((n) => n + 1);
    } catch (e) {
      console.error('sending the sign-up code failed', e);
      setError({ key: signupErrorKey(e) });
    } finally {
      sendingNow.current = false;
      setSending(false);
    }
  };

  const verify = async (value: string) => {
    if (!/^\d{6}$/.test(value)) {
      setError({ key: 'signupWrongCode' });
      return;
    }
    if (!confirmation) return;
    setError(null);
    const key = await verifySignupCode(confirmation, value);
    if (key) setError({ key });
    else setStep(2);
  };

  const create = async () => {
    if (Array.from(pw1).length < 6) {
      setError({ key: 'signupWeakPassword' });
      return;
    }
    if (pw1 !== pw2) {
      setError({ key: 'signupMismatch' });
      return;
    }
    setError(null);
    const key = await finishSignup(pw1, digits);
    if (key) setError({ key });
    // The account exists but may not use this PC (another shop's bills, a
    // staff account, a failed link): the login screen shows why and what next.
    else if (useAuth.getState().uid === null) onLogin();
  };

  const back = async () => {
    if (step === 0) {
      onLogin();
      return;
    }
    if (step === 2) await cancelSignup();
    setConfirmation(null);
    setCode('');
    setError(null);
    setStep(0);
  };

  const shownError = error ? t(error.key) : '';
  const supportNumber = digits ? `+${digits}` : phone ? typedNumber(phone, country) : '';

  return (
    <AuthFrame>
      <button type="button" onClick={() => void back()} className="text-sm font-semibold text-brand-700 mb-4 cursor-pointer">
        ← {t(step === 0 ? 'signupHaveAccount' : 'signupChangeNumber')}
      </button>
      <StepIndicator current={step} />
      {step === 0 && (
        <div className="flex flex-col gap-4">
          <h1 className="text-2xl font-bold">{t('signupTitle')}</h1>
          <NumberField autoFocus country={country} onCountry={setCountry} value={phone} onChange={setPhone} onEnter={() => void send()} />
          <p className="text-sm text-ink-2">{t('signupSmsHint')}</p>
          <Button variant="primary" size="lg" disabled={sending || !phone.trim()} onClick={() => void send()}>
            {sending ? t('signupSending') : t('signupSend')}
          </Button>
        </div>
      )}
      {step === 1 && (
        <div className="flex flex-col gap-4">
          <h1 className="text-2xl font-bold">{t('obVerifyTitle')}</h1>
          <p className="text-ink-2">{t('signupCodeSent', { phone: `+${digits}` })}</p>
          <label className="flex flex-col gap-1.5 font-semibold text-sm">
            {t('signupCode')}
            <input
              ref={codeRef}
              name="code"
              inputMode="numeric"
              autoComplete="one-time-code"
              maxLength={6}
              value={code}
              onChange={(e) => {
                const v = e.target.value.replace(/\D/g, '').slice(0, 6);
                setCode(v);
                if (v.length === 6 && v !== code && !busy) void verify(v);
              }}
              onKeyDown={(e) => {
                if (e.key === 'Enter' && !busy) void verify(code);
              }}
              className="h-14 px-3 rounded-xl border border-line-strong bg-surface outline-none text-2xl tracking-[0.4em] font-normal focus:border-brand-500"
            />
          </label>
          <Button variant="primary" size="lg" disabled={busy || code.length !== 6} onClick={() => void verify(code)}>
            {busy ? t('obVerifying') : t('obVerify')}
          </Button>
          <Button variant="ghost" disabled={resendIn > 0 || sending} onClick={() => void send()}>
            {resendIn > 0 ? t('signupResendIn', { n: resendIn }) : t('signupResend')}
          </Button>
        </div>
      )}
      {step === 2 && (
        <div className="flex flex-col gap-4">
          <h1 className="text-2xl font-bold">{t('obPasswordTitle')}</h1>
          <p className="text-brand-700 font-semibold">{t('obVerified', { phone: `+${digits}` })}</p>
          <label className="flex flex-col gap-1.5 font-semibold text-sm">
            {t('signupPassword')}
            <span className={fieldBox}>
              <PasswordInput autoFocus name="new-password" autoComplete="new-password" show={show} value={pw1} onChange={setPw1} />
            </span>
          </label>
          <label className="flex flex-col gap-1.5 font-semibold text-sm">
            {t('signupPasswordAgain')}
            <span className={fieldBox}>
              <PasswordInput name="new-password-again" autoComplete="new-password" show={show} value={pw2} onChange={setPw2}
                onEnter={() => { if (!busy && pw1 && pw2) void create(); }} />
              {/* After both boxes, so Tab goes from the one password to the other. */}
              <ShowToggle show={show} onToggle={() => setShow((s) => !s)} />
            </span>
          </label>
          <p className="text-sm text-ink-2">{t('signupPasswordHint')}</p>
          <Button variant="primary" size="lg" disabled={busy || !pw1 || !pw2} onClick={() => void create()}>
            {busy ? t('signupCreating') : t('obCreateAccount')}
          </Button>
        </div>
      )}
      {error && (
        <div role="alert" className="mt-4 rounded-xl border border-danger-100 bg-danger-50 p-3 text-danger-700 font-semibold">
          {shownError}
          {error.taken && (
            <>
              {' '}
              <button type="button" onClick={onLogin} className="underline cursor-pointer">{t('login')}</button>
            </>
          )}
        </div>
      )}
      <SupportLink kind="signup" number={supportNumber} shown={shownError} />
      <div id="recaptcha-box" />
    </AuthFrame>
  );
}
