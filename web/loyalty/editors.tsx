// The editors of a coupon or reward, a bonus offer and a tier. Each works on
// a copy; Cancel, Escape or a click outside drops it.
import { useEffect, useRef, useState, type ReactNode } from 'react';
import { api, errorText } from '../core/api';
import type { Coupon, Customer, Offer, Tier } from '../core/contract';
import { dayBoxValue, dayFromBox } from '../core/days';
import { useT } from '../core/i18n';
import { storedTier } from '../core/notes';
import { Button, cx } from '../core/ui';
import { Choice, Field, Switch, TextInput, inputClass, selectClass } from '../setup/controls';
import { notify, showError } from './shared';
import { LoyaltyDialog, TIER_COLOURS, TierBadge } from './parts';
import { DateBox as DateInput } from '../core/DateBox';

export const couponDefaults = (reward = false): Coupon => ({
  id: 0, code: '', title: '', kind: 'percent', percent: 10, flatPaise: 0, maxDiscountPaise: 0, minBillPaise: 0, startsAt: 0,
  endsAt: 0, maxUses: 0, perCustomer: reward ? 0 : 1, customerId: null, customerName: '', membersOnly: false, minTierId: 0,
  rewardPoints: reward ? 200 : 0, validDays: 30, parentId: 0, source: 'manual', active: true, createdAt: 0, used: 0, discountGivenPaise: 0,
});

export const offerDefaults = (): Offer => ({
  id: 0, name: '', kind: 'multiplier', value: 2, minBillPaise: 0, days: 0, startsAt: 0, endsAt: 0, minTierId: 0, active: true,
});

export const newTier = (list: Tier[]): Tier => ({
  id: 0, name: '', minSpendPaise: (list[list.length - 1]?.minSpendPaise ?? 0) + 2_500_000, multiplier: 1.5, perks: '', color: 'diamond',
});

/** The prefix "Make a code" asks for: the title's first five letters, else SAVE; RW for a reward. */
export function codePrefix(title: string, reward: boolean): string {
  if (reward) return 'RW';
  return title.replace(/[^A-Za-z]/g, '').slice(0, 5) || 'SAVE';
}

/** A typed code: upper case, only A–Z, 0–9, "_" and "-", at most 20. */
export const typedCode = (text: string) => text.toUpperCase().replace(/[^A-Z0-9_-]/g, '').slice(0, 20);

const decimalTyped = (text: string) => text.replace(/[^0-9.]/g, '');
const decimalOf = (text: string) => {
  const n = Number(text);
  return Number.isFinite(n) ? n : 0;
};
/** Rupees as typed, in paise. */
export const paiseOf = (text: string) => Math.round(decimalOf(text) * 100);
const rupeeText = (paise: number) => (paise ? String(paise / 100) : '');
const digits = (text: string) => text.replace(/\D/g, '');

/** An offer's week days after pressing one: 0 counts as every day, and every day is stored as 0. */
export function toggleDay(mask: number, day: number): number {
  const next = (mask === 0 ? 127 : mask) ^ (1 << day);
  return next === 127 ? 0 : next;
}

function DateBox({ label, hint, at, last, onChange }: { label: string; hint?: string; at: number; last?: boolean; onChange: (ms: number) => void }) {
  return (
    <Field label={label} hint={hint}>
      <DateInput className={inputClass} value={at ? dayBoxValue(at) : ''} onChange={(v) => onChange(v ? dayFromBox(v, last) ?? 0 : 0)} />
    </Field>
  );
}

/** The lowest tier a coupon or offer is for: all members, or a tier and those above it. */
function TierChoice({ tiers, value, onChange }: { tiers: Tier[]; value: number; onChange: (id: number) => void }) {
  const t = useT();
  return (
    <Field label={t('couponMinTier')}>
      <select className={selectClass} value={value} onChange={(e) => onChange(Number(e.target.value))}>
        <option value={0}>{t('couponAllMembers')}</option>
        {tiers.map((x) => <option key={x.id} value={x.id}>{storedTier(t, x.name)}+</option>)}
      </select>
    </Field>
  );
}

type Who = 'everyone' | 'members' | 'one';

export function CouponEditor({ start, reward, tiers, onClose, onSaved }: {
  start: Coupon; reward: boolean; tiers: Tier[]; onClose: () => void; onSaved: () => void;
}) {
  const t = useT();
  const [c, setC] = useState<Coupon>(start);
  const [value, setValue] = useState(start.kind === 'flat' ? rupeeText(start.flatPaise) : start.percent ? String(start.percent) : '');
  const [cap, setCap] = useState(rupeeText(start.maxDiscountPaise));
  const [min, setMin] = useState(rupeeText(start.minBillPaise));
  const [who, setWho] = useState<Who>(start.customerId != null ? 'one' : start.membersOnly || start.minTierId ? 'members' : 'everyone');
  const [q, setQ] = useState('');
  const [found, setFound] = useState<Customer[]>([]);
  const [error, setError] = useState('');
  const seq = useRef(0);
  const title = useRef<HTMLInputElement>(null);
  const flat = c.kind === 'flat';
  const put = (part: Partial<Coupon>) => setC((x) => ({ ...x, ...part }));
  useEffect(() => {
    const n = ++seq.current;
    if (q.trim().length < 2) return setFound([]);
    api.searchCustomers(q.trim()).then((r) => n === seq.current && setFound(r.slice(0, 6)), () => n === seq.current && setFound([]));
  }, [q]);
  const makeCode = () => api.couponNewCode(codePrefix(c.title, reward)).then((code) => put({ code }), showError);
  const save = async () => {
    setError('');
    let code = c.code;
    if (reward && !code) code = await api.couponNewCode('RWD').catch(() => '');
    const members = who === 'members' || reward;
    const out: Coupon = {
      ...c, code,
      percent: flat ? 0 : decimalOf(value), flatPaise: flat ? paiseOf(value) : 0, maxDiscountPaise: flat ? 0 : paiseOf(cap),
      minBillPaise: paiseOf(min), membersOnly: members,
      customerId: !reward && who === 'one' ? c.customerId : null, minTierId: members ? c.minTierId : 0,
    };
    if (!reward && who === 'one' && out.customerId == null) return setError(t('couponPickCustomer'));
    try {
      await api.couponSave(out);
      notify(reward ? t('rewardSaved') : t('couponSaved', { code: code.toUpperCase() }));
      onSaved();
    } catch (e) {
      setError(errorText(e));
    }
  };
  const id = c.id !== 0;
  return (
    <LoyaltyDialog size="2xl" onClose={onClose} initialFocus={title}
      title={reward ? t(id ? 'rewardEdit' : 'rewardNew') : t(id ? 'couponEdit' : 'couponNew')}
      footer={<><Button onClick={onClose}>{t('cancel')}</Button><Button variant="primary" onClick={() => void save()}>{t('save')}</Button></>}>
      <div className="grid grid-cols-2 gap-4">
        <Field label={t(reward ? 'rewardName' : 'couponTitle')} hint={t(reward ? 'rewardNameHint' : 'couponTitleHint')}>
          <TextInput ref={title} value={c.title} placeholder={t(reward ? 'rewardNamePh' : 'couponTitlePh')} onChange={(e) => put({ title: e.target.value })} />
        </Field>
        {reward ? (
          <Field label={t('rewardCost')} hint={t('rewardCostHint')}>
            <TextInput inputMode="numeric" value={c.rewardPoints ? String(c.rewardPoints) : ''} onChange={(e) => put({ rewardPoints: Number(digits(e.target.value) || 0) })} />
          </Field>
        ) : (
          <Field label={t('couponCode')} hint={t('couponCodeHint')}>
            <div className="flex gap-2">
              <TextInput value={c.code} placeholder="DIWALI10" className="font-mono" onChange={(e) => put({ code: typedCode(e.target.value) })} />
              <Button title={t('couponGenerate')} aria-label={t('couponGenerate')} onClick={() => void makeCode()}>✨</Button>
            </div>
          </Field>
        )}
        <Field label={t('couponBenefit')} group className="col-span-2">
          <div className="flex items-center gap-2">
            <Choice value={c.kind} onChange={(kind) => put({ kind })} label={t('couponBenefit')}
              options={[{ value: 'percent', label: t('couponPercent') }, { value: 'flat', label: t('couponFlat') }]} />
            <TextInput className="!w-32" inputMode="decimal" value={value} placeholder={flat ? '100' : '10'} aria-label={t('couponBenefit')}
              onChange={(e) => setValue(decimalTyped(e.target.value))} />
            <span className="font-semibold">{flat ? '₹' : '%'}</span>
          </div>
        </Field>
        {!flat && (
          <Field label={t('couponCap')} hint={t('couponCapHint')}>
            <TextInput inputMode="decimal" value={cap} placeholder="₹" onChange={(e) => setCap(decimalTyped(e.target.value))} />
          </Field>
        )}
        <Field label={t('couponMinBillLabel')}>
          <TextInput inputMode="decimal" value={min} placeholder="₹" onChange={(e) => setMin(decimalTyped(e.target.value))} />
        </Field>
        {reward ? (
          <Field label={t('rewardValidDays')} hint={t('rewardValidDaysHint')}>
            <TextInput inputMode="numeric" value={String(c.validDays)} onChange={(e) => put({ validDays: Number(digits(e.target.value) || 1) })} />
          </Field>
        ) : (
          <>
            <DateBox label={t('couponStarts')} at={c.startsAt} onChange={(startsAt) => put({ startsAt })} />
            <DateBox label={t('couponEnds')} hint={t('couponEndsHint')} at={c.endsAt} last onChange={(endsAt) => put({ endsAt })} />
            <Field label={t('couponMaxUses')} hint={t('couponZeroNoLimit')}>
              <TextInput inputMode="numeric" placeholder="0" value={c.maxUses ? String(c.maxUses) : ''} onChange={(e) => put({ maxUses: Number(digits(e.target.value) || 0) })} />
            </Field>
            <Field label={t('couponPerCustomer')} hint={t('couponZeroNoLimit')}>
              <TextInput inputMode="numeric" placeholder="0" value={c.perCustomer ? String(c.perCustomer) : ''} onChange={(e) => put({ perCustomer: Number(digits(e.target.value) || 0) })} />
            </Field>
            <Field label={t('couponWho')} group className="col-span-2">
              <Choice value={who} onChange={setWho} label={t('couponWho')} options={[
                { value: 'everyone', label: t('couponEveryone') }, { value: 'members', label: t('couponMembers') }, { value: 'one', label: t('couponOneCustomer') },
              ]} />
              {who === 'one' && (c.customerId != null ? (
                <div className="flex items-center gap-2"><span className="font-semibold">{c.customerName}</span>
                  <Button size="sm" variant="ghost" onClick={() => put({ customerId: null, customerName: '' })}>{t('change')}</Button></div>
              ) : (
                <div className="flex flex-col gap-1">
                  <TextInput value={q} placeholder={t('customerSearch')} aria-label={t('customerSearch')} onChange={(e) => setQ(e.target.value)} />
                  {found.map((x) => (
                    <button key={x.id} type="button" className="text-left px-3 py-1.5 rounded-lg hover:bg-canvas text-sm"
                      onClick={() => { put({ customerId: x.id, customerName: x.name }); setQ(''); }}>
                      {x.name} <span className="text-ink-3">{x.phone}</span>
                    </button>
                  ))}
                </div>
              ))}
            </Field>
          </>
        )}
        {(who === 'members' || reward) && tiers.length > 0 && (
          <TierChoice tiers={tiers} value={c.minTierId} onChange={(minTierId) => put({ minTierId })} />
        )}
        <div className="col-span-2"><Switch label={t(reward ? 'rewardActive' : 'couponActive')} checked={c.active} onChange={(active) => put({ active })} /></div>
        {error && <div className="col-span-2 rounded-xl bg-danger-50 text-danger-700 px-3 py-2 text-sm" role="alert">{error}</div>}
      </div>
    </LoyaltyDialog>
  );
}

function Narrow({ title, onClose, onSave, saveOff, focus, children }: {
  title: string; onClose: () => void; onSave: () => void; saveOff: boolean; focus: React.RefObject<HTMLInputElement | null>; children: ReactNode;
}) {
  const t = useT();
  return (
    <LoyaltyDialog title={title} size="md" onClose={onClose} initialFocus={focus}
      footer={<><Button onClick={onClose}>{t('cancel')}</Button><Button variant="primary" disabled={saveOff} onClick={onSave}>{t('save')}</Button></>}>
      <div className="flex flex-col gap-3">{children}</div>
    </LoyaltyDialog>
  );
}

export function OfferEditor({ start, tiers, onClose, onSave }: { start: Offer; tiers: Tier[]; onClose: () => void; onSave: (o: Offer) => Promise<void> }) {
  const t = useT();
  const [o, setO] = useState<Offer>(start);
  const [value, setValue] = useState(String(start.value));
  const [min, setMin] = useState(rupeeText(start.minBillPaise));
  const name = useRef<HTMLInputElement>(null);
  const put = (part: Partial<Offer>) => setO((x) => ({ ...x, ...part }));
  const multi = o.kind === 'multiplier';
  return (
    <Narrow title={t(o.id ? 'offerEdit' : 'offerNew')} onClose={onClose} focus={name} saveOff={o.name.trim() === ''}
      onSave={() => void onSave({ ...o, value: decimalOf(value), minBillPaise: paiseOf(min) })}>
      <Field label={t('offerName')}><TextInput ref={name} value={o.name} placeholder={t('offerNamePh')} onChange={(e) => put({ name: e.target.value })} /></Field>
      <Choice value={o.kind} label={t('offerName')} onChange={(kind) => { put({ kind }); setValue(kind === 'multiplier' ? '2' : '50'); }}
        options={[{ value: 'multiplier', label: t('offerMultiplier') }, { value: 'bonus', label: t('offerBonus') }]} />
      <Field label={multi ? t('offerMultiplier') : t('offerBonus')} hint={t(multi ? 'offerMultiplierHint' : 'offerBonusHint')}>
        <TextInput inputMode="decimal" value={value} onChange={(e) => setValue(decimalTyped(e.target.value))} />
      </Field>
      <Field label={t('couponMinBillLabel')}><TextInput inputMode="decimal" value={min} placeholder="₹" onChange={(e) => setMin(decimalTyped(e.target.value))} /></Field>
      <TierChoice tiers={tiers} value={o.minTierId} onChange={(minTierId) => put({ minTierId })} />
      <Field label={t('offerDays')} group>
        <div className="flex gap-1 flex-wrap">
          {[0, 1, 2, 3, 4, 5, 6].map((d) => {
            const on = o.days === 0 || (o.days & (1 << d)) !== 0;
            return (
              <button key={d} type="button" aria-pressed={on} onClick={() => put({ days: toggleDay(o.days, d) })}
                className={cx('h-9 px-2.5 rounded-lg border text-sm font-semibold', on ? 'bg-brand-600 text-white border-brand-600' : 'border-line-strong')}>
                {t(`loyDay_${d}`)}
              </button>
            );
          })}
        </div>
      </Field>
      <div className="grid grid-cols-2 gap-3">
        <DateBox label={t('couponStarts')} at={o.startsAt} onChange={(startsAt) => put({ startsAt })} />
        <DateBox label={t('couponEnds')} hint={t('couponEndsHint')} at={o.endsAt} last onChange={(endsAt) => put({ endsAt })} />
      </div>
      <Switch label={t('offerActive')} checked={o.active} onChange={(active) => put({ active })} />
    </Narrow>
  );
}

export function TierEditor({ start, onClose, onSave }: { start: Tier; onClose: () => void; onSave: (tier: Tier) => void }) {
  const t = useT();
  const [x, setX] = useState<Tier>(start);
  const [spend, setSpend] = useState(String(start.minSpendPaise / 100));
  const [mult, setMult] = useState(String(start.multiplier));
  const name = useRef<HTMLInputElement>(null);
  const put = (part: Partial<Tier>) => setX((y) => ({ ...y, ...part }));
  return (
    <Narrow title={t(x.id ? 'tierEdit' : 'tierNew')} onClose={onClose} focus={name} saveOff={x.name.trim() === ''}
      onSave={() => onSave({ ...x, minSpendPaise: paiseOf(spend), multiplier: Number(mult) > 0 ? Number(mult) : 1 })}>
      <Field label={t('tierName')}><TextInput ref={name} value={x.name} placeholder="Gold" onChange={(e) => put({ name: e.target.value })} /></Field>
      <Field label={t('tierSpend')} hint={t('tierSpendHint')}><TextInput inputMode="decimal" value={spend} onChange={(e) => setSpend(decimalTyped(e.target.value))} /></Field>
      <Field label={t('tierMultiplier')} hint={t('tierMultiplierHint')}><TextInput inputMode="decimal" value={mult} onChange={(e) => setMult(decimalTyped(e.target.value))} /></Field>
      <Field label={t('tierPerks')} hint={t('tierPerksHint')}><TextInput value={x.perks} onChange={(e) => put({ perks: e.target.value })} /></Field>
      <Field label={t('tierColour')} group>
        <div className="flex gap-1.5 flex-wrap">
          {TIER_COLOURS.map((color) => (
            <button key={color} type="button" aria-pressed={x.color === color} onClick={() => put({ color })}
              className={cx('rounded-full p-0.5', x.color === color ? 'ring-2 ring-brand-600' : '')}>
              <TierBadge tier={{ name: x.name, color }} label={x.name.trim() || t(`tierColor_${color}`)} />
            </button>
          ))}
        </div>
      </Field>
    </Narrow>
  );
}
