// Staff and PINs: the counter users of this PC with their PINs and rights,
// and the shop's staff members from the cloud list.
import { useCallback, useEffect, useState } from 'react';
import { Pencil, Plus, UserMinus } from 'lucide-react';
import { api, errorText } from '../core/api';
import { useAuth } from '../core/auth';
import { cloud } from '../core/cloud';
import { dictionary, t as translateNow, useT } from '../core/i18n';
import { OWNER_PERMS } from '../core/perms';
import { useToasts } from '../core/problems';
import type { CounterUser, Perms } from '../core/records';
import { useSession } from '../core/session';
import { Avatar, Button, cx } from '../core/ui';
import { Choice, enterSubmits, Field, Switch, TextInput } from '../setup/controls';
import {
  cloudEntry, formatIndianMobile, planSave, readCloudStaff, staffErrorKey, syncStaff, type CloudStaff, type UserDraft,
} from './users';

const CASHIER: Perms = {
  role: 'cashier', modes: ['CASH', 'UPI'], maxDisc: 5, returns: false, reports: false, cost: false, inventory: false,
  udhaar: false, edits: 'own_recent', editMin: 10,
};
const MANAGER: Perms = { ...OWNER_PERMS, modes: [...OWNER_PERMS.modes], role: 'manager', maxDisc: 20, cost: false };

function showError(e: unknown) {
  const text = errorText(e);
  const key = staffErrorKey(text, (k) => k in dictionary().en);
  useToasts.getState().show(key ? translateNow(key) : text, 'error');
}

const pinTyped = (text: string) => text.replace(/\D/g, '').slice(0, 6);

export function UsersPage() {
  const t = useT();
  const uid = useAuth((s) => s.uid);
  const demo = useAuth((s) => s.demo);
  const [users, setUsers] = useState<CounterUser[] | null>(null);
  const [staff, setStaff] = useState<CloudStaff[]>([]);
  const [presets, setPresets] = useState<{ manager: Perms; cashier: Perms }>({ manager: MANAGER, cashier: CASHIER });
  const [draft, setDraft] = useState<UserDraft | null>(null);

  const reload = useCallback(async () => {
    const list = await api.listUsers().catch(() => [] as CounterUser[]);
    setUsers(list);
    if (!uid || demo) return;
    try {
      const cloudList = await readCloudStaff(uid);
      setStaff(cloudList);
      if (await syncStaff(uid, cloudList)) {
        setUsers(await api.listUsers());
        await useSession.getState().load();
      }
    } catch {
      // offline: the users of this PC are still listed
    }
  }, [uid, demo]);
  useEffect(() => {
    void reload();
    api.userPresets().then(
      (p) => Array.isArray(p) && p.length === 2 && setPresets({ manager: p[0], cashier: p[1] }),
      () => {},
    );
  }, [reload]);

  const afterSave = async () => {
    setDraft(null);
    await reload();
    await useSession.getState().load();
    useToasts.getState().show(t('saved'), 'ok');
  };
  const save = async (d: UserDraft) => {
    const plan = planSave(d, staff, navigator.onLine);
    if ('error' in plan) return showError({ message: plan.error });
    try {
      if (plan.command === 'save_user') await api.saveUser(plan.form);
      else await api.staffSave(await cloud.idToken().catch(() => Promise.reject({ message: 'staff:login' })), plan.form);
      await afterSave();
    } catch (e) {
      showError(e);
    }
  };
  const remove = async (phone: string) => {
    try {
      await api.staffRemove(await cloud.idToken().catch(() => Promise.reject({ message: 'staff:login' })), phone);
      await afterSave();
    } catch (e) {
      showError(e);
    }
  };

  if (users === null) return null;
  const noUsers = users.length === 0;
  const edit = (user: CounterUser | null, start?: Partial<UserDraft>) =>
    setDraft({
      user, name: user?.name ?? '', perms: user?.perms ?? presets.cashier, isActive: user?.isActive ?? true,
      pin: '', number: user?.staffPhone ?? '', password: '', ...start,
    });
  const cloudOnly = staff.filter((s) => s.status !== 'removed' && !users.some((u) => u.staffPhone === s.phone));
  const editor = draft && (
    <UserEditor
      draft={draft} presets={presets} firstUser={noUsers} cloud={cloudEntry(staff, draft.number.trim())}
      onChange={setDraft} onCancel={() => setDraft(null)} onSave={(d) => void save(d)}
    />
  );
  return (
    <div className="flex flex-col gap-3">
      <p className="text-sm text-ink-2">{t(noUsers ? 'usersOwnerFirst' : 'usersHint')}</p>
      {users.map((u) => (draft?.user?.id === u.id ? (
        <div key={u.id}>{editor}</div>
      ) : (
        <div key={u.id} className={cx('flex items-center gap-3 rounded-xl border border-line p-2', !u.isActive && 'opacity-55')}>
          <Avatar name={u.name} size={36} />
          <div className="flex-1 min-w-0">
            <div className="font-semibold truncate">{u.name}</div>
            <div className="text-sm text-ink-3 truncate">
              {[t(roleKey(u.perms.role)), formatIndianMobile(u.staffPhone), u.isActive ? '' : t('userOff')].filter(Boolean).join(' · ')}
            </div>
          </div>
          {u.staffPhone && cloudEntry(staff, u.staffPhone) && (
            <Button size="sm" variant="danger" icon={<UserMinus size={16} />} onClick={() => void remove(u.staffPhone)}>{t('staffRemove')}</Button>
          )}
          <Button size="sm" icon={<Pencil size={16} />} onClick={() => edit(u)}>{t('edit')}</Button>
        </div>
      )))}
      {cloudOnly.map((s) => (
        <div key={s.phone} className="flex items-center gap-3 rounded-xl border border-dashed border-line-strong p-2">
          <Avatar name={s.name || s.phone} size={36} />
          <div className="flex-1 min-w-0">
            <div className="font-semibold truncate">{s.name || formatIndianMobile(s.phone)}</div>
            <div className="text-sm text-ink-3 truncate">{`${formatIndianMobile(s.phone)} · ${t('staffNoPin')}`}</div>
          </div>
          <Button size="sm" variant="danger" icon={<UserMinus size={16} />} onClick={() => void remove(s.phone)}>{t('staffRemove')}</Button>
          <Button size="sm" onClick={() => edit(null, { name: s.name, number: s.phone })}>{t('staffGivePin')}</Button>
        </div>
      ))}
      {draft && draft.user === null ? editor : (
        <div>
          <Button variant={noUsers ? 'primary' : 'secondary'} icon={<Plus size={18} />} onClick={() => edit(null)}>
            {t(noUsers ? 'usersSetOwnerPin' : 'usersAdd')}
          </Button>
        </div>
      )}
    </div>
  );
}

function roleKey(role: string): string {
  return role === 'owner' ? 'roleOwner' : role === 'manager' ? 'roleManager' : 'roleCashier';
}

const MODES = ['CASH', 'UPI', 'UDHAAR'] as const;
const FLAGS = ['returns', 'reports', 'cost', 'inventory', 'udhaar'] as const;
const EDITS = ['all', 'own', 'own_recent', 'none'] as const;

function UserEditor({
  draft, presets, firstUser, cloud: entry, onChange, onCancel, onSave,
}: {
  draft: UserDraft; presets: { manager: Perms; cashier: Perms }; firstUser: boolean; cloud: CloudStaff | undefined;
  onChange: (d: UserDraft) => void; onCancel: () => void; onSave: (d: UserDraft) => void;
}) {
  const t = useT();
  const owner = firstUser || draft.user?.perms.role === 'owner';
  const set = (change: Partial<UserDraft>) => onChange({ ...draft, ...change });
  const perms = (change: Partial<Perms>) => set({ perms: { ...draft.perms, ...change } });
  const pinOk = draft.pin === '' ? draft.user !== null : draft.pin.length >= 4;
  const staffNumber = draft.number.trim() !== '';
  const ready = draft.name.trim() !== '' && pinOk;
  return (
    <div className="rounded-xl border-2 border-brand-600 p-4 flex flex-col gap-4" onKeyDown={enterSubmits(() => ready && onSave(draft))}>
      <div className="grid grid-cols-2 gap-x-4 gap-y-3">
        <Field label={t('userName')}>
          <TextInput autoFocus name="user-name" value={draft.name} onChange={(e) => set({ name: e.target.value })} />
        </Field>
        <Field label={t('userPin')} hint={t(draft.user ? 'userPinKeep' : 'userPinHint')}>
          <TextInput
            name="user-pin" type="password" inputMode="numeric" autoComplete="new-password" value={draft.pin}
            onChange={(e) => set({ pin: pinTyped(e.target.value) })}
          />
        </Field>
        {!owner && (
          <>
            <Field label={t('userRole')} group className="col-span-2">
              <Choice
                label={t('userRole')} value={draft.perms.role === 'manager' ? 'manager' : 'cashier'}
                onChange={(role) => set({ perms: { ...presets[role], returns: presets[role].returns } })}
                options={[{ value: 'cashier', label: t('roleCashier') }, { value: 'manager', label: t('roleManager') }]}
              />
            </Field>
            <Field label={t('userModes')} group>
              <div className="flex flex-wrap gap-x-4 gap-y-2">
                {MODES.map((m) => (
                  <label key={m} className="flex items-center gap-2 font-semibold">
                    <input
                      type="checkbox" className="h-5 w-5 accent-brand-600" checked={draft.perms.modes.includes(m)}
                      onChange={(e) => perms({
                        modes: MODES.filter((x) => (x === m ? e.target.checked : draft.perms.modes.includes(x))),
                      })}
                    />
                    {t(`mode_${m}`)}
                  </label>
                ))}
              </div>
            </Field>
            <Field label={t('userMaxDisc')}>
              <MaxDiscount key={draft.perms.role} value={draft.perms.maxDisc} onChange={(maxDisc) => perms({ maxDisc })} />
            </Field>
            <div className="col-span-2 grid grid-cols-2 gap-3">
              {FLAGS.map((f) => (
                <Switch key={f} label={t(`right_${f}`)} checked={draft.perms[f]} onChange={(on) => perms({ [f]: on })} />
              ))}
            </div>
            <Field label={t('userEdits')} group className="col-span-2">
              <Choice label={t('userEdits')} value={draft.perms.edits as (typeof EDITS)[number]} onChange={(edits) => perms({ edits })}
                options={EDITS.map((e) => ({ value: e, label: t(`edits_${e}`) }))} />
            </Field>
            <Field label={t('staffNumber')} hint={t('staffNumberHint')}>
              <TextInput name="staff-number" inputMode="tel" value={draft.number} onChange={(e) => set({ number: e.target.value })} />
            </Field>
            {staffNumber && (
              <Field label={t('staffPassword')} hint={t(entry?.hasPassword ? 'staffPasswordKeep' : 'staffPasswordHint')}>
                <TextInput name="staff-password" type="password" autoComplete="new-password" value={draft.password} onChange={(e) => set({ password: e.target.value })} />
              </Field>
            )}
            {draft.user && (
              <div className="col-span-2">
                <Switch label={t('userActive')} checked={draft.isActive} onChange={(isActive) => set({ isActive })} />
              </div>
            )}
          </>
        )}
      </div>
      <div className="flex gap-3">
        <Button variant="primary" disabled={!ready} onClick={() => onSave(draft)}>{t('save')}</Button>
        <Button onClick={onCancel}>{t('cancel')}</Button>
      </div>
    </div>
  );
}

/** The discount limit as typed; the number goes to the rights at once. */
function MaxDiscount({ value, onChange }: { value: number; onChange: (v: number) => void }) {
  const [text, setText] = useState(String(value));
  return (
    <div className="w-28">
      <TextInput
        name="user-max-disc" inputMode="decimal" className="num" value={text}
        onChange={(e) => {
          const typed = e.target.value.replace(/[^\d.]/g, '').slice(0, 5);
          setText(typed);
          onChange(Math.min(100, Number(typed) || 0));
        }}
      />
    </div>
  );
}
