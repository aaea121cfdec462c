// The selling group of settings: counter rules and salesmen.
import { useCallback, useEffect, useRef, useState } from 'react';
import { Pencil, X } from 'lucide-react';
import type { Salesman } from '../core/contract';
import { api } from '../core/api';
import { useT } from '../core/i18n';
import { useShop } from '../core/shop';
import { Button, cx } from '../core/ui';
import { Field, TextInput, selectClass } from '../setup/controls';
import { attempt, failed } from './notify';
import { commissionOf, commissionTyped, paiseToField, rupeesToPaise, salesmanCodeTyped } from './rules';

const reloadShop = () => useShop.getState().load();
const LOCKS = [0, 60, 1440, 10080, 43200] as const;

export function RulesPage() {
  const t = useT();
  const shop = useShop((s) => s.shop);
  if (!shop) return null;
  return (
    <div className="grid grid-cols-2 gap-6">
      <DailyTarget saved={shop.dailyTargetPaise ?? 0} />
      <Field label={t('billEditLock')} hint={t('billEditLockHint')}>
        <select
          className={selectClass} value={shop.billEditLockMin ?? 0}
          onChange={(e) => void attempt(async () => {
            await api.setBillEditLock(Number(e.target.value));
            await reloadShop();
          })}
        >
          {LOCKS.map((m) => <option key={m} value={m}>{t(`editLock_${m}`)}</option>)}
        </select>
      </Field>
    </div>
  );
}

function DailyTarget({ saved }: { saved: number }) {
  const t = useT();
  const [text, setText] = useState(paiseToField(saved));
  // The shop store reloads after a save and may lag behind it: compare with
  // what was last sent, and let a reload never replace what is being typed.
  const sent = useRef(saved);
  const typing = useRef(false);
  useEffect(() => {
    if (saved !== sent.current && !typing.current) setText(paiseToField(saved));
    sent.current = saved;
  }, [saved]);
  return (
    <Field label={t('dailyTarget')}>
      <TextInput
        name="daily-target" inputMode="decimal" value={text} placeholder={t('dailyTargetOff')}
        onChange={(e) => setText(e.target.value)}
        onFocus={() => { typing.current = true; }}
        onBlur={() => {
          typing.current = false;
          const paise = rupeesToPaise(text);
          if (paise !== sent.current) {
            sent.current = paise;
            void attempt(async () => {
              await api.setDailyTarget(paise);
              await reloadShop();
            }).then((ok) => { if (!ok) sent.current = saved; });
          }
        }}
      />
    </Field>
  );
}

const NEW_SALESMAN: Salesman = { id: null, code: '', name: '', commissionPct: 0, isActive: true };

export function SalesmenPage() {
  const t = useT();
  const [list, setList] = useState<Salesman[]>([]);
  const [editing, setEditing] = useState<Salesman | null>(null);
  const reload = useCallback(() => {
    api.listSalesmen(true).then((v) => setList(Array.isArray(v) ? (v as Salesman[]) : []), () => setList([]));
  }, []);
  useEffect(reload, [reload]);
  const save = async (s: Salesman) => {
    try {
      await api.saveSalesman(s);
      setEditing(null);
      reload();
    } catch (e) {
      failed(e);
    }
  };
  return (
    <div className="flex flex-col gap-3">
      <p className="text-sm text-ink-2">{t('salesmenHint')}</p>
      {list.map((s) => (editing && editing.id === s.id ? (
        <SalesmanEdit key={s.id} start={editing} onSave={(x) => void save(x)} onCancel={() => setEditing(null)} />
      ) : (
        <div key={s.id} className={cx('flex items-center gap-3 rounded-xl border border-line p-2', !s.isActive && 'opacity-55')}>
          <span className="min-w-14 rounded-lg bg-canvas px-2 py-1 text-center font-bold num">{s.code}</span>
          <span className="flex-1 min-w-0 font-semibold truncate">{s.name}</span>
          <span className="text-sm text-ink-3">{t('commissionShort', { pct: s.commissionPct })}</span>
          <Button size="sm" onClick={() => void save({ ...s, isActive: !s.isActive })}>
            {s.isActive ? t('salesmanRetire') : t('salesmanRejoin')}
          </Button>
          <Button size="sm" icon={<Pencil size={16} />} onClick={() => setEditing(s)}>{t('edit')}</Button>
        </div>
      )))}
      {editing && editing.id === null ? (
        <SalesmanEdit start={editing} onSave={(x) => void save(x)} onCancel={() => setEditing(null)} />
      ) : (
        <div>
          <Button onClick={() => setEditing(NEW_SALESMAN)}>{t('addSalesman')}</Button>
        </div>
      )}
    </div>
  );
}

function SalesmanEdit({ start, onSave, onCancel }: { start: Salesman; onSave: (s: Salesman) => void; onCancel: () => void }) {
  const t = useT();
  const [code, setCode] = useState(start.code);
  const [name, setName] = useState(start.name);
  const [pct, setPct] = useState(start.commissionPct ? String(start.commissionPct) : '');
  const submit = () => onSave({ ...start, code, name, commissionPct: commissionOf(pct) });
  return (
    <div className="flex items-center gap-2 rounded-xl border border-brand-600 p-2 flex-wrap">
      <TextInput autoFocus className="w-24" placeholder={t('salesmanCode')} aria-label={t('salesmanCode')} value={code} onChange={(e) => setCode(salesmanCodeTyped(e.target.value))} />
      <TextInput
        className="flex-1 min-w-40" placeholder={t('salesmanName')} aria-label={t('salesmanName')} value={name}
        onChange={(e) => setName(e.target.value)} onKeyDown={(e) => e.key === 'Enter' && submit()}
      />
      <span className="flex items-center gap-1">
        <TextInput className="w-20 num" inputMode="decimal" placeholder="0" aria-label={t('commissionPct')} value={pct} onChange={(e) => setPct(commissionTyped(e.target.value))} />
        %
      </span>
      <Button variant="primary" onClick={submit}>{t('save')}</Button>
      <Button variant="ghost" aria-label={t('cancel')} icon={<X size={18} />} onClick={onCancel} />
    </div>
  );
}
