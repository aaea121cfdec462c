import { useEffect, useRef, useState, type ReactNode } from 'react';
import { CheckCircle2, PackagePlus, ShoppingCart } from 'lucide-react';
import { api, errorText } from '../core/api';
import { useT, type Translator } from '../core/i18n';
import type { GateProps } from '../core/registry';
import { useShop } from '../core/shop';
import { Button, Card, cx, sentence } from '../core/ui';
import { Choice, enterSubmits, Field, Switch, TextInput, selectClass } from './controls';
import { printerLabel, useDevices } from './devices';
import { FixedKindCard, KindPicker } from './KindPicker';
import { businessTypeOf } from './kinds';
import { looksScanned } from './scanner';
import { canSave, gstinTyped, phoneTyped, saveShopStep, startingForm, validMobile, type ShopStepForm } from './shopStep';
import { StepIndicator } from './StepIndicator';
import { useAuth } from '../core/auth';
import { ConfirmDialog } from '../core/ConfirmDialog';
import { gstRateChoices } from '../core/money';

const STEPS = ['shop', 'printer', 'drawer', 'label', 'scanner', 'done'] as const;
type Step = (typeof STEPS)[number];
const HARDWARE: Step[] = ['printer', 'drawer', 'label', 'scanner'];
const TITLES: Record<Step, string> = {
  shop: 'obShopTitle', printer: 'setupPrinterTitle', drawer: 'setupDrawerTitle', label: 'setupLabelTitle',
  scanner: 'setupScanTitle', done: 'setupDoneTitle',
};

type Result = { ok: boolean; text: string } | null;

/** Shown to the owner until the first-run set-up is finished. */
export function FirstRunWizard({ onNavigate }: GateProps) {
  const t = useT();
  const [step, setStep] = useState<Step>('shop');
  const [result, setResult] = useState<Result>(null);
  const load = useDevices((s) => s.load);
  useEffect(() => {
    void load();
  }, [load]);

  const go = (next: Step) => {
    setResult(null);
    setStep(next);
  };
  const nextStep = () => go(STEPS[STEPS.indexOf(step) + 1] ?? 'done');
  const finish = async (to: 'products' | 'billing') => {
    await api.finishSetup().catch(() => {});
    await useShop.getState().load();
    onNavigate(to);
  };
  const hw = HARDWARE.indexOf(step);
  return (
    <main className="h-full overflow-auto flex items-start justify-center p-3">
      <Card className={cx('w-full px-6 py-5 my-auto', step === 'shop' ? 'max-w-3xl' : 'max-w-xl')}>
        <StepIndicator current={step === 'shop' ? 3 : step === 'done' ? 5 : 4} />
        {hw >= 0 && (
          <div className="grid grid-cols-4 gap-1.5 mb-3" aria-hidden="true">
            {HARDWARE.map((s, i) => (
              <span key={s} className={cx('h-1.5 rounded-full', i <= hw ? 'bg-brand-600' : 'bg-line')} />
            ))}
          </div>
        )}
        <p className="text-sm font-semibold text-ink-3">
          {step === 'shop' ? t('obStepOf', { n: 4, of: 5 }) : step === 'done' ? t('obStepOf', { n: 5, of: 5 }) : t('obOptionalHardware')}
        </p>
        <h1 className="text-2xl font-bold mt-0.5 mb-3">{t(TITLES[step])}</h1>
        {step === 'shop' && <ShopStep onSaved={nextStep} onLater={() => void finish('billing')} />}
        {step === 'printer' && <PrinterStep setResult={setResult} />}
        {step === 'drawer' && <DrawerStep setResult={setResult} />}
        {step === 'label' && <LabelStep setResult={setResult} />}
        {step === 'scanner' && <ScannerStep setResult={setResult} />}
        {step === 'done' && <DoneStep onFinish={(to) => void finish(to)} />}
        {result && (
          <p role="status" className={cx('mt-4 font-semibold', result.ok ? 'text-brand-700' : 'text-danger-600')}>{result.text}</p>
        )}
        {hw >= 0 && (
          <div className="flex justify-end gap-3 mt-6">
            <Button onClick={nextStep}>{t('skip')}</Button>
            <Button variant="primary" onClick={nextStep}>{t('next')}</Button>
          </div>
        )}
      </Card>
    </main>
  );
}

function ShopStep({ onSaved, onLater }: { onSaved: () => void; onLater: () => void }) {
  const t = useT();
  const shop = useShop((s) => s.shop);
  const restored = useAuth((s) => s.restored);
  const [form, setForm] = useState<ShopStepForm>(() => startingForm(shop ?? { name: '', setupDone: false, displayOnStart: false }));
  const [touched, setTouched] = useState(false);
  const [error, setError] = useState('');
  const [saving, setSaving] = useState(false);
  // The profile read again (after a restore from the cloud) fills a form nobody has typed in.
  useEffect(() => {
    if (shop && !touched) setForm(startingForm(shop));
  }, [shop, touched]);
  const set = (change: Partial<ShopStepForm>) => {
    setTouched(true);
    setForm((f) => ({ ...f, ...change }));
  };
  const phoneWrong = form.phone !== '' && !validMobile(form.phone);
  const save = async () => {
    if (!shop) return;
    setSaving(true);
    setError('');
    try {
      await saveShopStep(form, shop, api);
      await useShop.getState().load();
      onSaved();
    } catch (e) {
      setError(errorText(e));
    } finally {
      setSaving(false);
    }
  };
  const ready = !saving && canSave(form);
  // What was typed is not thrown away: whole, it is saved first; part-typed, the shopkeeper is asked.
  const [askLater, setAskLater] = useState(false);
  const later = async () => {
    if (!touched || !shop) return onLater();
    if (!canSave(form)) return setAskLater(true);
    setSaving(true);
    setError('');
    try {
      await saveShopStep(form, shop, api);
      onLater();
    } catch (e) {
      setError(errorText(e));
    } finally {
      setSaving(false);
    }
  };
  // Brought whole from the cloud but for the UPI id, which it does not carry: ask for that alone.
  const [allFields, setAllFields] = useState(false);
  const brief = restored && !!shop?.businessKindSet && canSave(startingForm(shop)) && !allFields;
  const briefBox = useRef<HTMLDivElement>(null);
  useEffect(() => {
    if (brief) briefBox.current?.querySelector<HTMLInputElement>('input[name=shop-upi]')?.focus();
  }, [brief]);
  const upiField = (
    <Field label={t('obUpi')} hint={t('obUpiHint')}>
      <TextInput name="shop-upi" value={form.upi} placeholder="shopname@upi" onChange={(e) => set({ upi: e.target.value.trim() })} />
    </Field>
  );
  return (
    <div className="flex flex-col gap-3" onKeyDown={enterSubmits(() => ready && void save())}>
      <div className="flex flex-col gap-2">
        <h2 className="font-semibold text-ink-2">{t('obKindQuestion')}</h2>
        {shop?.businessKindSet ? (
          <FixedKindCard kind={shop.businessKind} />
        ) : (
          <KindPicker value={form.kind} onPick={(kind) => set({ kind })} label={t('obKindQuestion')} />
        )}
        {form.kind && (
          <p className="text-sm text-ink-2">{t(businessTypeOf(form.kind) === 'fashion' ? 'obModeFashion' : 'obModeRetail')}</p>
        )}
      </div>
      {brief ? (
        <div ref={briefBox} className="flex flex-col gap-2.5" data-shop-brought>
          <div className="rounded-xl border border-line bg-canvas p-3 flex items-start gap-3">
            <div className="flex-1 min-w-0">
              <p className="text-sm text-ink-3">{t('obBrought')}</p>
              <p className="font-semibold break-words">{form.name}</p>
              <p className="text-sm text-ink-2 break-words">{[form.phone, form.address, form.gst ? `GSTIN ${form.gstin}` : ''].filter(Boolean).join(' · ')}</p>
            </div>
            <button type="button" className="text-brand-700 font-semibold underline cursor-pointer shrink-0" onClick={() => setAllFields(true)}>
              {t('obChangeDetails')}
            </button>
          </div>
          {upiField}
        </div>
      ) : (
        <div className="grid grid-cols-2 gap-x-4 gap-y-2.5">
          <Field label={t('obShopName')}>
            <TextInput autoFocus name="shop-name" value={form.name} placeholder={t('obShopNamePh')} onChange={(e) => set({ name: e.target.value })} />
          </Field>
          <Field label={t('obShopPhone')} error={phoneWrong ? t('loginBadNumber') : undefined}>
            <TextInput
              name="shop-phone" inputMode="numeric" value={form.phone} placeholder={t('obShopPhonePh')}
              aria-invalid={phoneWrong} onChange={(e) => set({ phone: phoneTyped(e.target.value) })}
            />
          </Field>
          <Field label={t('obShopAddress')} className="col-span-2">
            <TextInput name="shop-address" value={form.address} placeholder={t('obShopAddressPh')} onChange={(e) => set({ address: e.target.value })} />
          </Field>
          {upiField}
          <div className="flex flex-col gap-2 pt-6">
            <Switch label={t('obGst')} hint={t('obGstHint')} checked={form.gst} onChange={(gst) => set({ gst })} />
            {form.gst && (
              <TextInput
                name="shop-gstin" aria-label="GSTIN" value={form.gstin} placeholder={t('obGstinPh')}
                onChange={(e) => set({ gstin: gstinTyped(e.target.value) })}
              />
            )}
          </div>
          {form.gst && (
            <div className="col-span-2 flex flex-wrap items-center gap-x-3 gap-y-1">
              <span className="text-sm font-semibold text-ink-2">{t('obGstRate')}</span>
              <Choice label={t('obGstRate')} value={form.gstRate ?? -1} onChange={(gstRate) => set({ gstRate })}
                options={gstRateChoices(form.gstRate).map((r) => ({ value: r, label: `${r}%` }))} />
              <span className="text-sm text-ink-3 min-w-0 flex-1 basis-48">{t('obGstRateHint')}</span>
            </div>
          )}
        </div>
      )}
      {error && <p role="alert" className="rounded-xl bg-danger-50 text-danger-700 font-semibold p-3">{sentence(error)}</p>}
      {/* Save comes first for Tab, though drawn on the right: Tab and Enter from the last field must not skip the step. */}
      <div className="flex flex-row-reverse items-center justify-between gap-3 flex-wrap">
        <div className="flex items-center gap-3">
          {!form.kind && <span className="text-sm text-ink-3">{t('obPickKind')}</span>}
          <Button variant="primary" size="lg" disabled={!ready} onClick={() => void save()}>
            {saving ? t('obSaving') : t('obSaveShop')}
          </Button>
        </div>
        <button type="button" className="text-brand-700 font-semibold underline cursor-pointer" onClick={() => void later()}>
          {t('setupLater')}
        </button>
      </div>
      {askLater && (
        <ConfirmDialog title={t('setupLaterLose')} yes={t('setupLaterAnyway')} no={t('setupLaterKeep')}
          onYes={() => { setAskLater(false); onLater(); }} onNo={() => setAskLater(false)} />
      )}
    </div>
  );
}

type StepProps = { setResult: (r: Result) => void };

/** Runs a device test and shows how it went in the result line. */
function useTest(setResult: (r: Result) => void) {
  const [busy, setBusy] = useState(false);
  return {
    busy,
    run: async (call: () => Promise<unknown>, okText: string) => {
      setBusy(true);
      try {
        await call();
        setResult({ ok: true, text: okText });
      } catch (e) {
        setResult({ ok: false, text: errorText(e) });
      } finally {
        setBusy(false);
      }
    },
  };
}

/** Saves a change of a settings record; a failure shows in the result line. */
function saving(setResult: (r: Result) => void, save: () => Promise<void>) {
  save().catch((e) => setResult({ ok: false, text: errorText(e) }));
}

export function PrinterSelect({
  value, onChange, noneLabel, label,
}: { value: string; onChange: (v: string) => void; noneLabel: string; label: string }) {
  const t = useT();
  const printers = useDevices((s) => s.printers);
  const service = useDevices((s) => s.printService);
  return (
    <Field label={label} hint={service ? undefined : t('noPrintService')}>
      <select className={selectClass} value={value} onChange={(e) => onChange(e.target.value)}>
        <option value="">{noneLabel}</option>
        {printers.map((p) => (
          <option key={p.name} value={p.name}>{printerLabel(p, t('windowsDefault'))}</option>
        ))}
      </select>
    </Field>
  );
}

export const paperOptions = (t: Translator) => [
  { value: 58 as const, label: t('paper58') },
  { value: 80 as const, label: t('paper80') },
];

export const LABEL_LANGUAGES = [
  { value: 'tspl', label: 'TSPL (TSC, Xprinter, TVS)' },
  { value: 'zpl', label: 'ZPL (Zebra)' },
] as const;

function PrinterStep({ setResult }: StepProps) {
  const t = useT();
  const receipt = useDevices((s) => s.receipt);
  const saveReceipt = useDevices((s) => s.saveReceipt);
  const test = useTest(setResult);
  const [help, setHelp] = useState(false);
  if (!receipt) return null;
  return (
    <div className="flex flex-col gap-4">
      <PrinterSelect
        label={t('printerName')} noneLabel={t('noPrinter')} value={receipt.printer}
        onChange={(printer) => saving(setResult, () => saveReceipt({ printer }))}
      />
      <Field label={t('paperWidth')} group>
        <Choice
          label={t('paperWidth')} options={paperOptions(t)} value={receipt.paperMm as 58 | 80}
          onChange={(paperMm) => saving(setResult, () => saveReceipt({ paperMm }))}
        />
      </Field>
      <div className="flex items-center gap-4 flex-wrap">
        <Button disabled={!receipt.printer || test.busy} onClick={() => void test.run(() => api.testPrint(), t('setupPrintOk'))}>
          {t('testPrint')}
        </Button>
        <button type="button" className="text-brand-700 font-semibold underline cursor-pointer" aria-expanded={help} onClick={() => setHelp(!help)}>
          {t('setupPrinterMissing')}
        </button>
      </div>
      {help && (
        <ol className="list-decimal pl-6 text-sm text-ink-2 flex flex-col gap-1">
          {['genericStep1', 'genericStep2', 'genericStep3', 'genericStep4'].map((k) => <li key={k}>{t(k)}</li>)}
        </ol>
      )}
    </div>
  );
}

function DrawerStep({ setResult }: StepProps) {
  const t = useT();
  const receipt = useDevices((s) => s.receipt);
  const saveReceipt = useDevices((s) => s.saveReceipt);
  const test = useTest(setResult);
  if (!receipt) return null;
  return (
    <div className="flex flex-col gap-4">
      <p className="text-ink-2">{t('setupDrawerText')}</p>
      <div className="flex gap-3 flex-wrap">
        <Button disabled={!receipt.printer || test.busy} onClick={() => void test.run(() => api.openDrawer(), t('setupDrawerOk'))}>
          {t('openDrawer')}
        </Button>
        <Button
          aria-pressed={receipt.drawerOnCash}
          variant={receipt.drawerOnCash ? 'info' : 'secondary'}
          icon={receipt.drawerOnCash ? <CheckCircle2 size={18} /> : undefined}
          onClick={() => saving(setResult, () => saveReceipt({ drawerOnCash: !receipt.drawerOnCash }))}
        >
          {t('drawerOnCash')}
        </Button>
      </div>
    </div>
  );
}

function LabelStep({ setResult }: StepProps) {
  const t = useT();
  const label = useDevices((s) => s.label);
  const saveLabel = useDevices((s) => s.saveLabel);
  const test = useTest(setResult);
  if (!label) return null;
  return (
    <div className="flex flex-col gap-4">
      <p className="text-ink-2">{t('setupLabelText')}</p>
      <PrinterSelect
        label={t('labelPrinter')} noneLabel={t('noLabelPrinter')} value={label.printer}
        onChange={(printer) => saving(setResult, () => saveLabel({ printer }))}
      />
      <Field label={t('labelLanguage')} group>
        <Choice
          label={t('labelLanguage')} options={LABEL_LANGUAGES} value={label.language as 'tspl' | 'zpl'}
          onChange={(language) => saving(setResult, () => saveLabel({ language }))}
        />
      </Field>
      <div>
        <Button disabled={!label.printer || test.busy} onClick={() => void test.run(() => api.testLabel(), t('testLabelSent'))}>
          {t('testLabel')}
        </Button>
      </div>
    </div>
  );
}

function ScannerStep({ setResult }: StepProps) {
  const t = useT();
  const fashion = businessTypeOf(useShop((s) => s.shop?.businessKind)) === 'fashion';
  const [text, setText] = useState('');
  const times = useRef<number[]>([]);
  return (
    <div className="flex flex-col gap-3">
      <p className="text-ink-2">{t(fashion ? 'setupScanTextFashion' : 'setupScanText')}</p>
      <TextInput
        autoFocus name="scan-test" aria-label={t('setupScanHint')} placeholder={t('setupScanHint')} value={text}
        onChange={(e) => {
          times.current.push(performance.now());
          setText(e.target.value);
        }}
        onKeyDown={(e) => {
          if (e.key !== 'Enter') return;
          e.preventDefault();
          e.stopPropagation();
          const ok = looksScanned(text, times.current);
          setResult({ ok, text: ok ? t('setupScanOk', { code: text }) : t('setupScanSlow') });
          times.current = [];
          setText('');
        }}
      />
    </div>
  );
}

function DoneStep({ onFinish }: { onFinish: (to: 'products' | 'billing') => void }) {
  const t = useT();
  const shop = useShop((s) => s.shop);
  return (
    <Centred>
      <CheckCircle2 size={64} className="text-brand-600" aria-hidden="true" />
      <p className="text-xl font-bold">{t('obReadyTitle', { shop: shop?.name ?? '' })}</p>
      <p className="text-ink-2">{t('setupDoneText')}</p>
      <div className="grid grid-cols-2 gap-3 w-full mt-2">
        <Button size="lg" icon={<PackagePlus size={20} />} onClick={() => onFinish('products')}>{t('setupAddProducts')}</Button>
        <Button size="lg" variant="primary" icon={<ShoppingCart size={20} />} onClick={() => onFinish('billing')}>
          {t('setupStartBilling')}
        </Button>
      </div>
    </Centred>
  );
}

function Centred({ children }: { children: ReactNode }) {
  return <div className="flex flex-col items-center text-center gap-3">{children}</div>;
}
