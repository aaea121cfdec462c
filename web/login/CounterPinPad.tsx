import { useEffect, useState } from 'react';
import { Delete, Lock } from 'lucide-react';
import { api, errorText } from '../core/api';
import { useT } from '../core/i18n';
import { useSession, type CounterUser } from '../core/session';
import { Avatar, Button, Card, cx } from '../core/ui';

const DIGITS = ['1', '2', '3', '4', '5', '6', '7', '8', '9'];

/** Shown while counter users are in use and nobody is unlocked. */
export function CounterPinPad() {
  const t = useT();
  const unlock = useSession((s) => s.unlock);
  const [users, setUsers] = useState<CounterUser[]>([]);
  const [chosen, setChosen] = useState<number | null>(null);
  const [pin, setPin] = useState('');
  const [error, setError] = useState('');
  const [busy, setBusy] = useState(false);

  useEffect(() => {
    api.listUsers()
      .then((list: CounterUser[]) => {
        const active = (list ?? []).filter((u) => u.isActive);
        setUsers(active);
        if (active.length === 1) setChosen(active[0].id);
      })
      .catch((e: unknown) => setError(errorText(e)));
  }, []);

  const press = (d: string) => {
    setError('');
    setPin((p) => (p.length < 8 ? p + d : p));
  };
  const submit = async () => {
    if (chosen === null || pin.length < 4) return;
    setBusy(true);
    try {
      await unlock(chosen, pin);
    } catch (e) {
      setError(errorText(e));
      setPin('');
    } finally {
      setBusy(false);
    }
  };

  useEffect(() => {
    const onKey = (e: KeyboardEvent) => {
      if (/^[0-9]$/.test(e.key)) press(e.key);
      else if (e.key === 'Backspace') setPin((p) => p.slice(0, -1));
      else if (e.key === 'Enter') void submit();
    };
    window.addEventListener('keydown', onKey);
    return () => window.removeEventListener('keydown', onKey);
  });

  return (
    <div className="h-full flex items-center justify-center p-8" data-gate="pin">
      <Card className="w-full max-w-3xl p-8 flex gap-8">
        <div className="flex-1 min-w-0">
          <div className="flex items-center gap-2 text-xl font-bold mb-4">
            <Lock size={20} className="text-brand-600" />
            {t('whoIsBilling')}
          </div>
          <div className="flex flex-col gap-2">
            {users.map((u) => (
              <button
                key={u.id}
                type="button"
                onClick={() => {
                  setChosen(u.id);
                  setPin('');
                  setError('');
                }}
                className={cx(
                  'flex items-center gap-3 p-3 rounded-xl border-2 text-left font-semibold text-lg cursor-pointer',
                  chosen === u.id ? 'border-brand-500 bg-brand-50' : 'border-line hover:bg-canvas',
                )}
              >
                <Avatar name={u.name} />
                {u.name}
              </button>
            ))}
          </div>
        </div>
        <div className="w-72 shrink-0 flex flex-col gap-3">
          <div className="font-semibold text-ink-2">{t('enterPin')}</div>
          <div className="h-14 rounded-xl border border-line-strong flex items-center justify-center gap-3 text-3xl tracking-widest" aria-label={t('pin')}>
            {pin.length ? '•'.repeat(pin.length) : <span className="text-base text-ink-3 tracking-normal">{t('pinHint')}</span>}
          </div>
          <div className="grid grid-cols-3 gap-2">
            {DIGITS.map((d) => (
              <Button key={d} size="lg" onClick={() => press(d)}>{d}</Button>
            ))}
            <Button size="lg" aria-label={t('deleteDigit')} onClick={() => setPin((p) => p.slice(0, -1))} icon={<Delete size={20} />} />
            <Button size="lg" onClick={() => press('0')}>0</Button>
            <Button size="lg" variant="primary" disabled={busy || chosen === null || pin.length < 4} onClick={() => void submit()}>
              {t('unlock')}
            </Button>
          </div>
          {error && <p role="alert" className="text-danger-600 font-semibold">{error}</p>}
        </div>
      </Card>
    </div>
  );
}
