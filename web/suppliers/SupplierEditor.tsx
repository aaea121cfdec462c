// Adds or changes a supplier: the fields the counter needs, the rest kept as they came.
import { useState } from 'react';
import { api, errorText } from '../core/api';
import type { Supplier } from '../core/contract';
import { useT } from '../core/i18n';
import { Button } from '../core/ui';
import { paiseToInput } from '../catalog/values';
import { ErrorLine, Field, MoneyInput, Modal, inputClass } from '../catalog/widgets';
import { Choices, enterSaves } from './Choices';
import { typedMobile } from '../core/phone';
import { creditDaysInput, gstinInput, openingPaise, upiInput } from './rules';

export function SupplierEditor({ supplier, onSaved, onClose }: { supplier: Supplier; onSaved: (s: Supplier) => void; onClose: () => void }) {
  const t = useT();
  const [form, setForm] = useState<Supplier>(() => ({ ...supplier, phone: typedMobile(supplier.phone) }));
  const [opening, setOpening] = useState(() => paiseToInput(Math.abs(supplier.openingPaise)));
  const [side, setSide] = useState<'owe' | 'adv'>(supplier.openingPaise < 0 ? 'adv' : 'owe');
  const [error, setError] = useState<string | null>(null);
  const [saving, setSaving] = useState(false);
  const set = (patch: Partial<Supplier>) => setForm((f) => ({ ...f, ...patch }));
  const title = t(supplier.id == null ? 'addSupplier' : 'editSupplier');
  const canSave = form.name.trim() !== '' && !saving;

  const save = async () => {
    if (!canSave) return;
    setSaving(true);
    setError(null);
    try {
      onSaved(await api.saveSupplier({ ...form, openingPaise: openingPaise(opening, side) }));
    } catch (e) {
      setError(errorText(e));
    } finally {
      setSaving(false);
    }
  };

  return (
    <Modal title={title} label={title} onClose={onClose} width={620}
      footer={
        <div className="flex w-full flex-col gap-2">
          <ErrorLine text={error} />
          <div className="flex justify-end gap-2">
            <Button onClick={onClose}>{t('cancel')}</Button>
            <Button variant="primary" disabled={!canSave} onClick={() => void save()}>{t('save')}</Button>
          </div>
        </div>
      }>
      <div className="grid grid-cols-2 gap-3" onKeyDown={(e) => enterSaves(e, save)}>
        <Field label={t('supplierName')} required>
          {(id) => <input id={id} autoFocus className={inputClass} value={form.name} onChange={(e) => set({ name: e.target.value })} />}
        </Field>
        <Field label={t('customerPhone')}>
          {(id) => <input id={id} className={inputClass} inputMode="numeric" value={form.phone} onChange={(e) => set({ phone: typedMobile(e.target.value) })} />}
        </Field>
        <Field label="GSTIN">
          {(id) => <input id={id} className={inputClass} value={form.gstin} onChange={(e) => set({ gstin: gstinInput(e.target.value) })} />}
        </Field>
        <Field label={t('creditDays')} hint={t('creditDaysHint')}>
          {(id) => (
            <input id={id} className={inputClass} inputMode="numeric" placeholder="0" value={form.creditDays ? String(form.creditDays) : ''}
              onChange={(e) => set({ creditDays: creditDaysInput(e.target.value) })} />
          )}
        </Field>
        <Field label={t('address')}>
          {(id) => <input id={id} className={inputClass} value={form.address} onChange={(e) => set({ address: e.target.value })} />}
        </Field>
        <Field label={t('supplierUpi')} hint={t('supplierUpiHint')}>
          {(id) => <input id={id} className={inputClass} placeholder={t('supplierUpiPh')} value={form.upiId} onChange={(e) => set({ upiId: upiInput(e.target.value) })} />}
        </Field>
        <div className="col-span-2 flex flex-col gap-1">
          <span className="text-sm font-semibold text-ink-2" id="supplier-opening">{t('supplierOpening')}</span>
          <div className="grid grid-cols-2 items-center gap-3">
            <MoneyInput label={t('supplierOpening')} value={opening} onChange={setOpening} />
            <Choices label={t('supplierOpening')} value={side} onChange={setSide}
              items={[['owe', t('supplierWeOwe')], ['adv', t('supplierAdvanceGiven')]]} />
          </div>
        </div>
      </div>
    </Modal>
  );
}
