// The receipt options and the bill note of the receipt printer's settings
// page. Each change saves the whole record through the save it is given.
import { useEffect, useRef, useState } from 'react';
import { useT } from '../core/i18n';
import type { PrintSettings } from '../core/contract';
import type { ReceiptChange } from '../setup/devices';
import { Button } from '../core/ui';
import { Choice, Field, Switch, TextInput, inputClass, selectClass } from '../setup/controls';
import { daysOf, daysTyped, exchangeNoteFor, noteForDays, noteTyped } from './receiptSettings';
import { receiptLanguages } from './words';

export type SaveReceipt = (change: ReceiptChange) => void;

interface SectionProps {
  settings: PrintSettings;
  save: SaveReceipt;
}

const COPIES = [{ value: 1 }, { value: 2 }, { value: 3 }] as const;

export function ReceiptOptionsSection({ settings, save }: SectionProps) {
  const t = useT();
  return (
    <div className="flex flex-col gap-4 min-w-0">
      <Field label={t('receiptCopies')} group>
        <Choice label={t('receiptCopies')} options={COPIES} value={settings.copies as 1 | 2 | 3} onChange={(copies) => save({ copies })} />
      </Field>
      <Field label={t('billLanguage')}>
        <select className={selectClass} value={settings.language} onChange={(e) => save({ language: e.target.value })}>
          {receiptLanguages.map((l) => <option key={l.id} value={l.id} lang={l.id}>{l.label}</option>)}
        </select>
      </Field>
      <Switch label={t('receiptLogo')} checked={settings.showLogo} onChange={(showLogo) => save({ showLogo })} />
      <Switch label={t('receiptQr')} hint={t('receiptQrHint')} checked={settings.showQr} onChange={(showQr) => save({ showQr })} />
      <Switch label={t('receiptMrp')} checked={settings.showMrp} onChange={(showMrp) => save({ showMrp })} />
    </div>
  );
}

/**
 * A box that saves when it is left: what is being typed is kept while it has
 * the focus, and a value saved from elsewhere shows once it has not.
 */
function useLeftText(saved: string) {
  const [text, setText] = useState(saved);
  const typing = useRef(false);
  useEffect(() => {
    if (!typing.current) setText(saved);
  }, [saved]);
  return {
    text, setText,
    focus: () => { typing.current = true; },
    leave: () => { typing.current = false; },
  };
}

const leaveOnEnter = (e: React.KeyboardEvent<HTMLElement>) => {
  if (e.key === 'Enter' && !e.nativeEvent.isComposing) {
    e.preventDefault();
    e.currentTarget.blur();
  }
};

export function BillNoteSection({ settings, save, variantsOn, kind }: SectionProps & { variantsOn: boolean; kind: string | null | undefined }) {
  const t = useT();
  const note = useLeftText(settings.footerNote);
  const days = useLeftText(String(settings.exchangeDays));
  return (
    <div className="flex flex-col gap-4 min-w-0">
      <Field label={t('billNote')} hint={t('billNoteHint')}>
        <textarea
          name="footer-note" rows={3} value={note.text} spellCheck={false}
          className={inputClass + ' h-auto py-2 resize-none'}
          onChange={(e) => note.setText(noteTyped(e.target.value))}
          onFocus={note.focus} onKeyDown={leaveOnEnter}
          onBlur={() => {
            note.leave();
            if (note.text !== settings.footerNote) save({ footerNote: note.text });
          }}
        />
      </Field>
      {variantsOn && (
        <div>
          <Button onClick={() => save((had) => ({ footerNote: exchangeNoteFor(kind, had.exchangeDays) }))}>{t('billNoteUseExchange')}</Button>
        </div>
      )}
      <Field label={t('exchangeDays')} hint={settings.exchangeDays > 0 ? t('exchangeDaysN', { n: settings.exchangeDays }) : t('exchangeNone')}>
        <TextInput
          name="exchange-days" inputMode="numeric" className="w-28" value={days.text}
          onChange={(e) => days.setText(daysTyped(e.target.value))}
          onFocus={days.focus} onKeyDown={leaveOnEnter}
          onBlur={() => {
            days.leave();
            const exchangeDays = daysOf(days.text);
            days.setText(String(exchangeDays));
            if (exchangeDays === settings.exchangeDays) return;
            // The note is read from the record the save lands on: a note
            // still being saved ahead of this must not be undone.
            save((had) => ({
              exchangeDays,
              ...(variantsOn && { footerNote: noteForDays(had.footerNote, kind, had.exchangeDays, exchangeDays) }),
            }));
          }}
        />
      </Field>
    </div>
  );
}
