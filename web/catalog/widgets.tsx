// Small pieces the catalogue screens share: dialogs and drawers that close
// on Escape (the topmost only) and on a press outside, labelled fields, a
// switch, chips and the yes/no question.
import { useEffect, useId, useRef, type ReactNode } from 'react';
import { createPortal } from 'react-dom';
import { Search, X } from 'lucide-react';
import { Button, cx, inputClass, sentence } from '../core/ui';

export { inputClass, MoneyInput } from '../core/ui';
import { useT, type Translator } from '../core/i18n';
import type { ShopProfile } from '../core/records';
import { gstRateChoices } from '../core/money';
import { useShop } from '../core/shop';
import { useModal } from '../core/modal';

export function Modal({ title, label, onClose, width = 480, children, footer, sub, blocked }: {
  title: ReactNode;
  label: string;
  onClose: () => void;
  width?: number;
  children?: ReactNode;
  footer?: ReactNode;
  sub?: ReactNode;
  blocked?: () => boolean;
}) {
  const t = useT();
  const box = useRef<HTMLDivElement>(null);
  useModal(box, onClose, { blocked });
  return createPortal(
    <div
      className="fixed inset-0 z-50 bg-ink/40 flex items-center justify-center p-4 animate-fade-in"
      onMouseDown={(e) => {
        if (e.target === e.currentTarget) onClose();
      }}
    >
      <div
        ref={box}
        role="dialog"
        aria-modal="true"
        aria-label={label}
        tabIndex={-1}
       
        style={{ width, maxWidth: '100%' }}
        className="bg-surface rounded-2xl shadow-pop flex flex-col max-h-full outline-none animate-pop-in"
      >
        <div className="flex items-start gap-3 px-5 pt-4 pb-3 border-b border-line">
          <div className="flex-1 min-w-0">
            <h2 className="text-lg font-bold break-words">{title}</h2>
            {sub && <div className="text-sm text-ink-3 break-words">{sub}</div>}
          </div>
          <button type="button" aria-label={t('cancel')} onClick={onClose} className="text-ink-3 hover:text-ink p-1 -m-1 rounded-lg">
            <X size={20} />
          </button>
        </div>
        {children != null && <div className="px-5 py-4 overflow-auto min-h-0 flex-1">{children}</div>}
        {footer && <div className="px-5 py-3 border-t border-line flex items-center gap-2 flex-wrap">{footer}</div>}
      </div>
    </div>,
    document.body,
  );
}

export function Drawer({ label, header, onClose, width, children, footer, blocked }: {
  label: string;
  header: ReactNode;
  onClose: () => void;
  width: number;
  children?: ReactNode;
  footer?: ReactNode;
  blocked?: () => boolean;
}) {
  const t = useT();
  const box = useRef<HTMLDivElement>(null);
  useModal(box, onClose, { blocked });
  return createPortal(
    <div
      className="fixed inset-0 z-40 bg-ink/40 flex justify-end animate-fade-in"
      onMouseDown={(e) => {
        if (e.target === e.currentTarget) onClose();
      }}
    >
      <div ref={box} role="dialog" aria-modal="true" aria-label={label} tabIndex={-1}
        style={{ width, maxWidth: '100%' }} className="bg-surface h-full flex flex-col shadow-pop outline-none">
        <div className="flex items-center gap-3 px-5 py-3 border-b border-line">
          <div className="flex-1 min-w-0 flex items-center gap-2 text-lg font-bold">{header}</div>
          <button type="button" aria-label={t('cancel')} onClick={onClose} className="text-ink-3 hover:text-ink p-1 rounded-lg">
            <X size={20} />
          </button>
        </div>
        <div className="flex-1 overflow-auto min-h-0 px-5 py-4">{children}</div>
        {footer && <div className="border-t border-line px-5 py-3">{footer}</div>}
      </div>
    </div>,
    document.body,
  );
}

export function Field({ label, hint, children, required, className }: {
  label: string;
  hint?: ReactNode;
  children: (id: string) => ReactNode;
  required?: boolean;
  className?: string;
}) {
  const id = useId();
  return (
    <div className={cx('flex flex-col gap-1 min-w-0', className)}>
      <label htmlFor={id} className="text-sm font-semibold text-ink-2">
        {label}
        {required && <span className="text-danger-600"> *</span>}
      </label>
      {children(id)}
      {hint && <div className="text-xs text-ink-3 break-words">{hint}</div>}
    </div>
  );
}

export function Switch({ checked, onChange, label }: { checked: boolean; onChange: (v: boolean) => void; label: string }) {
  return (
    // Relative: the hidden box is placed inside the label, so a switch far down a
    // scrolling list does not make the whole page scroll.
    <label className="relative flex items-center gap-3 cursor-pointer select-none py-1">
      <input type="checkbox" role="switch" className="peer sr-only" checked={checked} onChange={(e) => onChange(e.target.checked)} />
      <span className="relative w-10 h-6 shrink-0 rounded-full bg-line-strong peer-checked:bg-brand-600 peer-focus-visible:ring-2 peer-focus-visible:ring-brand-200 transition-colors after:absolute after:top-0.5 after:left-0.5 after:w-5 after:h-5 after:rounded-full after:bg-white after:transition-transform peer-checked:after:translate-x-4" />
      <span className="text-sm min-w-0">{label}</span>
    </label>
  );
}

export function Chip({ active, onClick, children, tone, title }: {
  active?: boolean;
  onClick: () => void;
  children: ReactNode;
  tone?: 'warn';
  title?: string;
}) {
  return (
    <button
      type="button"
      title={title}
      aria-pressed={active}
      onClick={onClick}
      className={cx(
        'h-8 px-3 rounded-full text-sm font-semibold border whitespace-nowrap shrink-0',
        active
          ? 'bg-brand-600 text-white border-brand-600'
          : tone === 'warn'
            ? 'bg-amber-50 text-amber-800 border-amber-300'
            : 'bg-surface text-ink-2 border-line-strong hover:bg-canvas',
      )}
    >
      {children}
    </button>
  );
}

export function Ask({ text, yes, no, onYes, onNo, danger }: {
  text: string;
  yes: string;
  no: string;
  onYes: () => void;
  onNo: () => void;
  danger?: boolean;
}) {
  const yesRef = useRef<HTMLButtonElement>(null);
  useEffect(() => yesRef.current?.focus(), []);
  return (
    <Modal title={text} label={text} onClose={onNo} width={420}
      footer={
        <div className="flex gap-2 justify-end w-full">
          <Button onClick={onNo}>{no}</Button>
          <Button ref={yesRef} variant={danger ? 'dangerSolid' : 'primary'} onClick={onYes}>{yes}</Button>
        </div>
      }
    />
  );
}

export function ErrorLine({ text }: { text: string | null }) {
  if (!text) return null;
  return <div role="alert" className="text-sm text-danger-600 bg-danger-50 rounded-lg px-3 py-2 break-words">{sentence(text)}</div>;
}

/** Ctrl+S anywhere calls the latest `save` while the owner is shown. */
export function useCtrlS(save: () => void) {
  const latest = useRef(save);
  latest.current = save;
  useEffect(() => {
    const onKey = (e: KeyboardEvent) => {
      if ((e.ctrlKey || e.metaKey) && e.key.toLowerCase() === 's') {
        e.preventDefault();
        latest.current();
      }
    };
    window.addEventListener('keydown', onKey);
    return () => window.removeEventListener('keydown', onKey);
  }, []);
}

/** A search box that takes the focus when shown; Escape or its clear button empties it. */
export function SearchBox({ value, onChange, placeholder }: { value: string; onChange: (v: string) => void; placeholder: string }) {
  const t = useT();
  const ref = useRef<HTMLInputElement>(null);
  useEffect(() => ref.current?.focus(), []);
  return (
    <div className="relative flex-1 min-w-0">
      <Search size={18} className="absolute left-3 top-1/2 -translate-y-1/2 text-ink-3" />
      <input ref={ref} type="search" aria-label={placeholder} placeholder={placeholder} className={cx(inputClass, 'h-11 pl-10 pr-10')}
        value={value} onChange={(e) => onChange(e.target.value)}
        onKeyDown={(e) => {
          if (e.key === 'Escape' && value) {
            e.preventDefault();
            onChange('');
          }
        }} />
      {value && (
        <button type="button" aria-label={t('cancel')} title={t('cancel')} onClick={() => onChange('')}
          className="absolute right-2 top-1/2 -translate-y-1/2 p-1 text-ink-3 hover:text-ink"><X size={18} /></button>
      )}
    </div>
  );
}

/** "Shop default", with the rate it stands for on a GST shop; a rate of 0 says there that it is no GST. */
export function gstDefaultText(t: Translator, shop: ShopProfile | null | undefined): string {
  if (!shop?.gstEnabled) return t('gstDefault');
  const rate = shop.gstDefaultRate ?? 0;
  return rate > 0 ? t('gstDefaultIs', { rate }) : t('gstDefaultNone');
}

/** "Shop default" (with the rate it stands for on a GST shop) and the slabs; `active` undefined marks none. */
export function GstChips({ active, stored, onPick }: {
  active: number | null | undefined;
  stored: number | null;
  onPick: (rate: number | null) => void;
}) {
  const t = useT();
  const shop = useShop((s) => s.shop);
  const fallback = gstDefaultText(t, shop);
  return (
    <>
      <Chip active={active === null} onClick={() => onPick(null)}>{fallback}</Chip>
      {gstRateChoices(stored).map((r) => <Chip key={r} active={active === r} onClick={() => onPick(r)}>{`${r}%`}</Chip>)}
    </>
  );
}
