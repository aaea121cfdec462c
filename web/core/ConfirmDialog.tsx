// The yes-or-no question before a destructive step. Enter says yes (the yes
// button has the focus), unless the question is asked because a figure looks
// wrong: then Enter says no. Escape or a press beside the card says no.
import { useEffect, useId, useRef, type ReactNode } from 'react';
import { useModal } from './modal';
import { Button } from './ui';

export interface ConfirmProps {
  title: string;
  icon?: ReactNode;
  yes: string;
  no: string;
  onYes: () => void;
  onNo: () => void;
  /** A field under the question; it takes the focus in place of the yes button. */
  children?: ReactNode;
  /** Asked because a figure looks wrong: the focus starts on no, so one more Enter takes nothing. */
  safe?: boolean;
}

export function ConfirmDialog({ title, icon, yes, no, onYes, onNo, children, safe = false }: ConfirmProps) {
  const titleId = useId();
  const yesRef = useRef<HTMLButtonElement>(null);
  const noRef = useRef<HTMLButtonElement>(null);
  const hasField = !!children;
  const dialogBox = useRef<HTMLDivElement>(null);
  useModal(dialogBox, onNo);
  useEffect(() => {
    if (!hasField) (safe ? noRef : yesRef).current?.focus();
  }, [hasField, safe]);
  return (
    <div className="fixed inset-0 z-[60] flex items-center justify-center bg-black/45 p-4" onMouseDown={(e) => e.target === e.currentTarget && onNo()}>
      <div ref={dialogBox} tabIndex={-1} role="alertdialog" aria-modal aria-labelledby={titleId} className="outline-none w-full max-w-sm rounded-2xl bg-surface p-6 text-center shadow-xl">
        {icon ? (
          <div className="mx-auto mb-3 flex h-12 w-12 items-center justify-center rounded-full bg-danger-50 text-danger-600">{icon}</div>
        ) : null}
        <h2 id={titleId} className="mb-5 text-lg font-bold text-ink">{title}</h2>
        {children}
        <div className="flex gap-3">
          <Button ref={noRef} className="flex-1" onClick={onNo}>{no}</Button>
          <Button ref={yesRef} className="flex-1" variant="dangerSolid" onClick={onYes}>{yes}</Button>
        </div>
      </div>
    </div>
  );
}
