// The header's cash chip: the open shift's expected drawer amount, read again
// after each command that moves cash, or "Open counter"; it opens the cash
// dialog.
import { useCallback, useEffect, useRef, useState } from 'react';
import { Wallet } from 'lucide-react';
import { api, watchDrawer } from '../core/api';
import { refocusScan } from '../core/frame';
import { useT } from '../core/i18n';
import { formatMoney } from '../core/money';
import { Squeezed, cx } from '../core/ui';
import { CashDialog } from './CashDialog';

export function CashChip() {
  const t = useT();
  const [open, setOpen] = useState(false);
  const [drawerPaise, setDrawerPaise] = useState<number | null>(null);

  // Reads may overlap; only the latest one's answer is shown.
  const latest = useRef(0);
  const readShift = useCallback(() => {
    const mine = ++latest.current;
    api.currentShift()
      .then((s) => mine === latest.current && setDrawerPaise(s ? s.expectedPaise ?? 0 : null))
      .catch(() => mine === latest.current && setDrawerPaise(null));
  }, []);
  useEffect(readShift, [readShift]);
  // Every bill, return, khata payment and cash move can change the drawer.
  useEffect(() => watchDrawer(readShift), [readShift]);

  const close = () => {
    readShift();
    refocusScan(() => setOpen(false));
  };

  const amount = drawerPaise !== null ? formatMoney(drawerPaise, '₹', true) : '';
  const words = drawerPaise !== null ? t('cashChip', { amount }) : t('cashOpenChip');
  return (
    <>
      <button
        type="button"
        title={t('cashTitle')}
        aria-label={words}
        onClick={() => {
          readShift();
          setOpen(true);
        }}
        className={cx(
          'inline-flex items-center gap-1.5 h-10 px-2.5 min-[1440px]:px-3 rounded-xl text-sm font-semibold border cursor-pointer num',
          drawerPaise !== null ? 'bg-brand-50 border-brand-200 text-brand-800' : 'border-line text-ink-2 hover:bg-canvas',
        )}
      >
        <Wallet size={18} />
        <Squeezed full={words} short={drawerPaise !== null ? amount : ''} />
      </button>
      {open && <CashDialog onClose={close} onChanged={(s) => setDrawerPaise(s ? s.expectedPaise : null)} />}
    </>
  );
}
