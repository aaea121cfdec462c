// The counter lock screen: shown in place of the application while counter
// users are in use and nobody is logged in at this PC.
import { useEffect, useRef, useState } from 'react';
import { Delete, Lock } from 'lucide-react';
import { api, errorText } from '../core/api';
import { useT } from '../core/i18n';
import { useSession, type CounterUser } from '../core/session';
import { useShop } from '../core/shop';
import { Avatar, Button, cx } from '../core/ui';
import {
  addDigit, back, canSubmit, dotCount, failed, initialPad, removeDigit, roleKey, select, withUsers, type PadState,
} from './pinpad';

const KEYS = ['1', '2', '3', '4', '5', '6', '7', '8', '9'];

export function CounterPinPad() {
  const t = useT();
  const unlock = useSession((s) => s.unlock);
  const shopName = useShop((s) => s.shop?.name ?? '');
  const [pad, setPad] = useState<PadState>(initialPad);
  // The window's key listener and the async submit read the latest state.
  const latest = useRef(pad);
  latest.current = pad;

  useEffect(() => {
    let live = true;
    api.listUsers()
      .then((list: CounterUser[]) => live && setPad((s) => withUsers(s, list ?? [])))
      .catch(() => {});
    return () => {
      live = false;
    };
  }, []);

  const submit = async () => {
    const s = latest.current;
    if (!canSubmit(s)) return;
    const next = { ...s, busy: true, error: null };
    latest.current = next;
    setPad(next);
    try {
      await unlock(s.selected!.id, s.digits);
      setPad((p) => ({ ...p, busy: false }));
    } catch (e) {
      setPad((p) => failed(p, errorText(e)));
    }
  };

  useEffect(() => {
    const onKey = (e: KeyboardEvent) => {
      if (/^[0-9]$/.test(e.key)) setPad((s) => addDigit(s, e.key));
      else if (e.key === 'Backspace') setPad(removeDigit);
      else if (e.key === 'Enter') void submit();
      else if (e.key === 'Escape') setPad(back);
      else return;
      e.preventDefault();
    };
    window.addEventListener('keydown', onKey);
    return () => window.removeEventListener('keydown', onKey);
    // submit reads only the ref
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, []);

  const { selected, digits } = pad;
  return (
    <div className="h-full overflow-auto flex flex-col items-center justify-center gap-4 p-8" data-gate="pin">
      <img src="/logo.png" alt="Tavrelon" className="h-20" draggable={false} />
      <h1 className="text-3xl font-bold text-center">{shopName}</h1>
      <div className="flex items-center gap-2 text-lg font-semibold text-ink-2">
        <Lock size={20} className="text-brand-600" />
        <span>{selected ? t('enterPin', { name: selected.name }) : t('whoIsBilling')}</span>
      </div>

      {!selected && (
        <div className="flex flex-wrap justify-center gap-3 max-w-3xl" data-testid="user-tiles">
          {pad.users.map((u) => (
            <button
              key={u.id}
              type="button"
              onClick={() => setPad((s) => select(s, u))}
              className="w-40 flex flex-col items-center gap-2 p-4 rounded-2xl border border-line bg-surface shadow-card hover:border-brand-500 cursor-pointer"
            >
              <Avatar name={u.name} size={56} />
              <span className="w-full truncate text-center font-semibold text-lg">{u.name}</span>
              <span className="text-sm text-ink-3">{t(roleKey(u.perms.role))}</span>
            </button>
          ))}
        </div>
      )}

      {selected && (
        <div className="w-80 flex flex-col gap-3">
          <div className="flex justify-center gap-3 py-2" role="img" aria-label={t('pin')} data-testid="pin-dots">
            {Array.from({ length: dotCount(digits) }, (_, i) => (
              <span
                key={i}
                data-filled={i < digits.length ? 'true' : 'false'}
                className={cx('w-4 h-4 rounded-full border-2 border-brand-600', i < digits.length && 'bg-brand-600')}
              />
            ))}
          </div>
          {pad.error && (
            <p role="alert" className="rounded-xl border border-danger-100 bg-danger-50 text-danger-700 font-semibold px-3 py-2 text-center">
              {pad.error}
            </p>
          )}
          <div className="grid grid-cols-3 gap-2">
            {KEYS.map((d) => (
              <Button key={d} className="h-16 text-2xl font-bold" onClick={() => setPad((s) => addDigit(s, d))}>{d}</Button>
            ))}
            <Button className="h-16 text-lg font-bold" onClick={() => setPad(back)}>{t('back')}</Button>
            <Button className="h-16 text-2xl font-bold" onClick={() => setPad((s) => addDigit(s, '0'))}>0</Button>
            <Button className="h-16" aria-label={t('deleteDigit')} onClick={() => setPad(removeDigit)} icon={<Delete size={24} />} />
          </div>
          <Button variant="primary" size="lg" className="w-full" disabled={!canSubmit(pad)} onClick={() => void submit()}>
            {t('unlock')}
          </Button>
        </div>
      )}
    </div>
  );
}
