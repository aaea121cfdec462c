// Pieces shared by every gate: the boot step, the screen frame that dismisses
// the start screen, the toast list and the dialog shell.
import { useEffect, useLayoutEffect, useRef, type ReactNode } from 'react';
import { createPortal } from 'react-dom';
import { CheckCircle2, AlertCircle, X } from 'lucide-react';
import { bootDone, bootStep } from './boot';
import { focusNextFrame } from './focus';
import { useModal } from './modal';
import { useToasts } from './problems';
import { cx, sentence } from './ui';
import { useT } from './i18n';

export function BootStep({ percent, text }: { percent: number; text: string }) {
  useEffect(() => bootStep(percent, text), [percent, text]);
  return null;
}

export function ScreenFrame({ children }: { children?: ReactNode }) {
  useEffect(() => bootDone(), []);
  return <>{children}</>;
}

export function ToastList() {
  const toasts = useToasts((s) => s.toasts);
  return (
    // Over an open dialog the notes go to the top, clear of the dialog's buttons along its foot.
    <div className="fixed bottom-6 [body:has([role=dialog])_&]:bottom-auto [body:has([role=dialog])_&]:top-6 left-1/2 -translate-x-1/2 z-[60] flex flex-col items-center gap-2 pointer-events-none">
      {toasts.map((toast) => (
        <div
          key={toast.id}
          role="status"
          className={cx(
            'flex items-center gap-2 rounded-xl px-4 py-3 text-base font-semibold shadow-pop animate-pop-in text-white',
            toast.tone === 'error' ? 'bg-danger-600' : 'bg-ink',
          )}
        >
          {toast.tone === 'error' ? <AlertCircle size={20} /> : <CheckCircle2 size={20} className="text-brand-200" />}
          {toast.tone === 'error' ? sentence(toast.text) : toast.text}
        </div>
      ))}
    </div>
  );
}

/** Closes, then gives the focus back where work goes on: the scan box, else the screen's search box. */
export function refocusScan(close: () => void): void {
  close();
  focusNextFrame(() => document.querySelector<HTMLElement>('[data-scan-target]') ?? document.querySelector<HTMLElement>('input[type="search"]'));
}

/**
 * For a dialog that draws its fields once its data has come: the focus goes to
 * `field` in the very commit that first draws it with `ready`, before a paint
 * anyone could click or type into, and never again, so no key typed after
 * that lands anywhere but where the user put it.
 */
export function useFirstFocus(field: React.RefObject<HTMLElement | null>, ready: boolean): void {
  const taken = useRef(false);
  useLayoutEffect(() => {
    if (taken.current || !ready || !field.current) return;
    taken.current = true;
    field.current.focus();
  });
}

export function Dialog({ title, onClose, children, initialFocus, wide, width, heading }: {
  title: string;
  onClose: () => void;
  children?: ReactNode;
  initialFocus?: React.RefObject<HTMLElement | null>;
  wide?: boolean;
  /** A width class of its own, in place of the two standard ones. */
  width?: string;
  /** Drawn in place of the title text; the title still names the dialog. */
  heading?: ReactNode;
}) {
  const t = useT();
  const box = useRef<HTMLDivElement>(null);
  useModal(box, onClose, { focus: [initialFocus, box] });
  // Drawn at the end of the page, so it takes none of its owner's styles (the
  // header's one-line text) and no owner's box clips it.
  return createPortal(
    <div
      className="fixed inset-0 z-50 bg-ink/40 flex items-center justify-center p-6 animate-fade-in whitespace-normal"
      onMouseDown={(e) => {
        if (e.target === e.currentTarget) onClose();
      }}
    >
      <div
        ref={box}
        tabIndex={-1}
        role="dialog"
        aria-modal="true"
        aria-label={title}
        className={cx('bg-surface rounded-2xl shadow-pop p-6 animate-pop-in w-full outline-none text-left', width ?? (wide ? 'max-w-2xl' : 'max-w-md'))}
      >
        <div className="flex items-start gap-3 mb-4">
          <h2 className="text-lg font-bold flex-1 min-w-0 break-words">{heading ?? title}</h2>
          <button type="button" aria-label={t('cancel')} onClick={onClose} className="text-ink-3 hover:text-ink p-1 -m-1 rounded-lg">
            <X size={20} />
          </button>
        </div>
        {children}
      </div>
    </div>,
    document.body,
  );
}
