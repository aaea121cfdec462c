// The shop group of settings: shop details and logo, type of shop, language.
import { useEffect, useRef, useState } from 'react';
import { ImageIcon, Trash2 } from 'lucide-react';
import { api } from '../core/api';
import { useLang, useT } from '../core/i18n';
import { gstRateChoices } from '../core/money';
import { useShop } from '../core/shop';
import { usePerms } from '../core/session';
import { Button, cx } from '../core/ui';
import { Choice, Field, Switch, TextInput } from '../setup/controls';
import { useDevices } from '../setup/devices';
import { FixedKindCard, KindPicker } from '../setup/KindPicker';
import { effectiveModules, kindEntry, MODULE_TEXT, MODULES, moduleLists, type ModuleId } from '../setup/kinds';
import { applyExchangeNote, gstinTyped, normalisePhone, phoneTyped } from '../setup/shopStep';
import { logoDataUrl } from './logo';
import { attempt, failed, saved } from './notify';
import { gstinWrong, gstTypeOf, type GstType } from './rules';

const reloadShop = () => useShop.getState().load();

export function ShopDetailsPage() {
  const shop = useShop((s) => s.shop);
  const perms = usePerms();
  if (!shop) return null;
  if (perms.role !== 'owner') {
    return (
      <div className="flex flex-col gap-1">
        {shop.name && <p className="text-2xl font-bold">{shop.name}</p>}
        {shop.address && <p>{shop.address}</p>}
        {shop.phone && <p>{shop.phone}</p>}
        {shop.gstin && <p>{`GSTIN: ${shop.gstin}`}</p>}
      </div>
    );
  }
  return (
    <div className="flex flex-col gap-5">
      <LogoRow />
      <ShopForm />
    </div>
  );
}

function LogoRow() {
  const t = useT();
  const [logo, setLogo] = useState('');
  const input = useRef<HTMLInputElement>(null);
  useEffect(() => {
    api.shopLogo().then((v) => setLogo(typeof v === 'string' ? v : ''), () => setLogo(''));
  }, []);
  const pick = async (file: File | undefined) => {
    if (!file) return;
    try {
      const url = await logoDataUrl(file);
      await api.setShopLogo(url);
      setLogo(url);
      saved();
    } catch (e) {
      failed(e);
    } finally {
      if (input.current) input.current.value = '';
    }
  };
  return (
    <div className="flex items-center gap-4 flex-wrap">
      <div className="h-24 w-44 rounded-xl border border-line bg-canvas flex items-center justify-center overflow-hidden">
        {logo ? <img src={logo} alt={t('shopLogo')} className="max-h-full max-w-full" /> : <ImageIcon size={32} className="text-ink-3" aria-hidden="true" />}
      </div>
      <Button onClick={() => input.current?.click()}>{logo ? t('changeLogo') : t('addLogo')}</Button>
      <input
        ref={input} type="file" accept="image/png,image/jpeg" className="hidden" data-testid="logo-file"
        onChange={(e) => void pick(e.target.files?.[0])}
      />
      {logo && (
        <Button
          variant="danger" aria-label={t('delete')} icon={<Trash2 size={18} />}
          onClick={() => {
            setLogo('');
            void api.setShopLogo('').catch(() => {});
          }}
        />
      )}
    </div>
  );
}

function ShopForm() {
  const t = useT();
  const shop = useShop((s) => s.shop)!;
  const [name, setName] = useState(shop.name);
  const [address, setAddress] = useState(shop.address ?? '');
  const [phone, setPhone] = useState(normalisePhone(shop.phone));
  const [gstin, setGstin] = useState(shop.gstin ?? '');
  const [gstType, setGstType] = useState<GstType>(gstTypeOf(shop));
  const [exclusive, setExclusive] = useState(!!shop.gstExclusive);
  // 0 % on a GST shop is what an old shop holds without having chosen: it is asked, as the first run does.
  const [rate, setRate] = useState<number | null>(gstTypeOf(shop) !== '' && !shop.gstDefaultRate ? null : shop.gstDefaultRate ?? 0);
  const [roundOff, setRoundOff] = useState(!!shop.roundOff);
  const [busy, setBusy] = useState(false);
  const wrong = gstinWrong(gstType, gstin);
  const rateMissing = gstType !== '' && rate === null;
  const save = async () => {
    setBusy(true);
    await attempt(async () => {
      await api.updateShop({ name, address, phone, gstin, gstType, gstExclusive: exclusive, gstDefaultRate: rate ?? 0, roundOff });
      await reloadShop();
    });
    setBusy(false);
  };
  return (
    <div className="grid grid-cols-2 gap-x-4 gap-y-3">
      <Field label={t('shopName')}>
        <TextInput name="shop-name" value={name} onChange={(e) => setName(e.target.value)} />
      </Field>
      <Field label={t('customerPhone')}>
        <TextInput name="shop-phone" inputMode="numeric" value={phone} onChange={(e) => setPhone(phoneTyped(e.target.value))} />
      </Field>
      <Field label={t('address')} className="col-span-2">
        <TextInput name="shop-address" value={address} onChange={(e) => setAddress(e.target.value)} />
      </Field>
      <Field label="GST" group className="col-span-2">
        <Choice
          label="GST" value={gstType} onChange={setGstType}
          options={[{ value: '', label: t('gstNone') }, { value: 'REGULAR', label: t('gstRegular') }, { value: 'COMPOSITION', label: t('gstComposition') }]}
        />
      </Field>
      {gstType !== '' && (
        <>
          <Field label="GSTIN" error={wrong ? t('setGstinWrong') : undefined}>
            <TextInput name="shop-gstin" value={gstin} aria-invalid={wrong} onChange={(e) => setGstin(gstinTyped(e.target.value))} />
          </Field>
          <Field label={t('gstDefaultRate')} group hint={t('obGstRateHint')}>
            <Choice label={t('gstDefaultRate')} value={rate ?? -1} onChange={setRate} options={gstRateChoices(shop.gstDefaultRate).map((r) => ({ value: r, label: `${r}%` }))} />
          </Field>
          <div className="col-span-2">
            <Switch label={t('gstExclusiveLabel')} checked={exclusive} onChange={setExclusive} />
          </div>
        </>
      )}
      <div className="col-span-2">
        <Switch label={t('roundOffLabel')} checked={roundOff} onChange={setRoundOff} />
      </div>
      <p className="col-span-2 text-sm text-ink-3">{t('shopEditHint')}</p>
      <div className="col-span-2">
        <Button variant="primary" disabled={busy || wrong || rateMissing || name.trim() === ''} onClick={() => void save()}>{t('save')}</Button>
      </div>
    </div>
  );
}

export function ShopTypePage() {
  const t = useT();
  const shop = useShop((s) => s.shop);
  const [busy, setBusy] = useState(false);
  if (!shop) return null;
  const kind = kindEntry(shop.businessKind).id;
  const on = effectiveModules(shop);
  const pick = async (picked: string) => {
    if (picked === shop.businessKind) return;
    setBusy(true);
    await attempt(async () => {
      await api.setBusinessProfile(picked, [], []);
      await applyExchangeNote(picked, api);
      await useDevices.getState().reloadReceipt();
      await reloadShop();
    }, 'businessSaved');
    setBusy(false);
  };
  const toggle = async (m: ModuleId) => {
    const wanted = new Set<string>(on);
    if (wanted.has(m)) wanted.delete(m);
    else wanted.add(m);
    const lists = moduleLists(kind, wanted);
    setBusy(true);
    await attempt(async () => {
      await api.setBusinessProfile(kind, lists.on, lists.off);
      await reloadShop();
    }, 'bizFeatureSaved');
    setBusy(false);
  };
  return (
    <div className="flex flex-col gap-6">
      <section className="flex flex-col gap-2">
        <h2 className="font-bold">{t('bizKindTitle')}</h2>
        <p className="text-sm text-ink-3">{t('bizKindHint')}</p>
        {shop.businessKindSet ? (
          <FixedKindCard kind={shop.businessKind} />
        ) : (
          <KindPicker value={shop.businessKind ?? null} onPick={(k) => void pick(k)} label={t('bizKindTitle')} disabled={busy} />
        )}
      </section>
      <section className="flex flex-col gap-3">
        <h2 className="font-bold">{t('bizFeatures')}</h2>
        <p className="text-sm text-ink-3">{t('bizFeaturesHint')}</p>
        {MODULES.map((m) => {
          const isDefault = kindEntry(kind).modules.includes(m);
          const hint = t(MODULE_TEXT[m].hint) + (isDefault ? ` · ${t('bizFeatureDefault')}` : '');
          return (
            <div key={m} className="flex items-start gap-3">
              <span className={cx('mt-1 h-4 w-4 shrink-0 rounded', on.has(m) ? 'bg-brand-600' : 'border-2 border-line-strong')} aria-hidden="true" />
              <Switch label={t(MODULE_TEXT[m].label)} hint={hint} checked={on.has(m)} disabled={busy} onChange={() => void toggle(m)} />
            </div>
          );
        })}
      </section>
    </div>
  );
}

export function LanguagePage() {
  const { lang, setLang } = useLang();
  return (
    <Choice
      label="Language" value={lang} onChange={setLang}
      options={[{ value: 'hi', label: 'हिंदी' }, { value: 'en', label: 'English' }]}
    />
  );
}
