// The counter lock screen: shown in place of the application while counter
// users are in use and nobody is logged in at this PC.
import { useEffect, useRef, useState, type ReactNode } from 'react';
import { Delete, Lock } from 'lucide-react';
import { api, errorText } from '../core/api';
import { useT } from '../core/i18n';
import { useSession, type CounterUser } from '../core/session';
import { useShop } from '../core/shop';
import { Avatar, Button, cx, sentence } from '../core/ui';
import {
  addDigit, back, canSubmit, dotCount, failed, initialPad, removeDigit, roleKey, secondsLeft, select, waiting, waitOver,
  withUsers, type PadState,
} from './pinpad';

const KEYS = ['1', '2', '3', '4', '5', '6', '7', '8', '9'];

/** A key of the pad: 64 px high, large bold text. */
function PadKey({ label, onPress, children }: { label?: string; onPress: () => void; children: ReactNode }) {
  return (
    <button
      type="button"
      aria-label={label}
      onClick={onPress}
      className="h-16 rounded-xl border border-line-strong bg-surface text-3xl font-bold text-ink inline-flex items-center justify-center select-none cursor-pointer hover:bg-canvas active:bg-line"
    >
      {children}
    </button>
  );
}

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
      await unlock(s.selected!.id!, s.digits);
      setPad((p) => ({ ...p, busy: false }));
    } catch (e) {
      setPad((p) => failed(p, errorText(e)));
    }
  };

  // The countdown of the wait after too many wrong PINs.
  const [, tick] = useState(0);
  useEffect(() => {
    if (pad.waitUntil === null) return;
    const timer = setInterval(() => {
      if (waiting(latest.current)) tick((n) => n + 1);
      else setPad(waitOver);
    }, 250);
    return () => clearInterval(timer);
  }, [pad.waitUntil]);

  useEffect(() => {
    const onKey = (e: KeyboardEvent) => {
      if (/^[0-9]$/.test(e.key)) setPad((s) => addDigit(s, e.key));
      else if (e.key === 'Backspace') setPad(removeDigit);
      // Among the tiles Enter presses the focused tile, as Space does.
      else if (e.key === 'Enter' && latest.current.selected) void submit();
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
  // The screen opens on its first control: the first person's tile, then the pad.
  const tiles = useRef<HTMLDivElement>(null);
  const padBox = useRef<HTMLDivElement>(null);
  const users = pad.users.length;
  const selectedId = selected?.id ?? null;
  useEffect(() => {
    if (selectedId !== null) padBox.current?.focus();
    else tiles.current?.querySelector('button')?.focus();
  }, [selectedId, users]);
  const shownError = waiting(pad) ? t('pinWait', { n: secondsLeft(pad) }) : pad.error;
  return (
    <main className="h-full overflow-auto flex flex-col items-center justify-center gap-4 p-8" data-gate="pin">
      <img src="/logo.png" alt="Tavrelon" className="h-20" draggable={false} />
      <h1 className="text-3xl font-bold text-center">{shopName}</h1>
      <div className="flex items-center gap-2 text-lg font-semibold text-ink-2">
        <Lock size={20} className="text-brand-600" />
        <span>{selected ? t('enterPin', { name: selected.name }) : t('whoIsBilling')}</span>
      </div>

      {!selected && (
        <div ref={tiles} className="flex flex-wrap justify-center gap-3 max-w-3xl" data-testid="user-tiles">
          {pad.users.map((u) => (
            <button
              key={u.id}
              type="button"
              onClick={() => setPad((s) => select(s, u))}
              className="w-48 flex flex-col items-center gap-2 p-4 rounded-2xl border border-line bg-surface shadow-card hover:border-brand-500 cursor-pointer"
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
          <div ref={padBox} tabIndex={-1} className="flex justify-center gap-3 py-2 outline-none rounded-xl focus-visible:ring-2 focus-visible:ring-brand-200"
            role="img" aria-label={t('pin')} data-testid="pin-dots">
            {Array.from({ length: dotCount(digits) }, (_, i) => (
              <span
                key={i}
                data-filled={i < digits.length ? 'true' : 'false'}
                className={cx('w-4 h-4 rounded-full border-2 border-brand-600', i < digits.length && 'bg-brand-600')}
              />
            ))}
          </div>
          {/* The error has its place kept, so the pad below never moves. */}
          <div className="h-16 flex items-center justify-center">
            {shownError && (
              <p role="alert" className="w-full rounded-xl border border-danger-100 bg-danger-50 text-danger-700 font-semibold px-3 py-2 text-center text-sm leading-5">
                {sentence(shownError)}
              </p>
            )}
          </div>
          <div className="grid grid-cols-3 gap-2">
            {KEYS.map((d) => (
              <PadKey key={d} onPress={() => setPad((s) => addDigit(s, d))}>{d}</PadKey>
            ))}
            <PadKey onPress={() => setPad(back)}><span className="text-lg">{t('back')}</span></PadKey>
            <PadKey onPress={() => setPad((s) => addDigit(s, '0'))}>0</PadKey>
            <PadKey label={t('deleteDigit')} onPress={() => setPad(removeDigit)}><Delete size={28} /></PadKey>
          </div>
          <Button variant="primary" size="lg" className="w-full" disabled={!canSubmit(pad)} onClick={() => void submit()}>
            {t('unlock')}
          </Button>
        </div>
      )}
    </main>
  );
}
