// The printers and devices group of settings.
import { useState } from 'react';
import { api } from '../core/api';
import { useT } from '../core/i18n';
import { useShop } from '../core/shop';
import { Button } from '../core/ui';
import { Choice, Field, Switch, TextInput } from '../setup/controls';
import { useDevices } from '../setup/devices';
import { LABEL_LANGUAGES, PrinterSelect, paperOptions } from '../setup/FirstRunWizard';
import { moduleOn } from '../setup/kinds';
import { BillNoteSection, ReceiptOptionsSection, type SaveReceipt } from '../printing/ReceiptSections';
import { attempt } from './notify';
import { upiChanged } from './rules';

const quiet = (run: () => Promise<unknown>) => void attempt(run, null);

export function ReceiptPage() {
  const t = useT();
  const receipt = useDevices((s) => s.receipt);
  const save = useDevices((s) => s.saveReceipt);
  const shop = useShop((s) => s.shop);
  if (!receipt) return null;
  const change: SaveReceipt = (c) => quiet(() => save(c));
  return (
    <div className="grid grid-cols-2 gap-6">
      <div className="flex flex-col gap-4 min-w-0">
        <PrinterSelect label={t('printerName')} noneLabel={t('noPrinter')} value={receipt.printer} onChange={(printer) => quiet(() => save({ printer }))} />
        <p className="text-sm text-ink-3 -mt-2">{t('printerHint')}</p>
        <Field label={t('paperWidth')} group>
          <Choice label={t('paperWidth')} options={paperOptions(t)} value={receipt.paperMm as 58 | 80} onChange={(paperMm) => quiet(() => save({ paperMm }))} />
        </Field>
        <Field label={t('printStyle')} hint={t('printStyleHint')} group>
          <Choice
            label={t('printStyle')} value={receipt.mode} onChange={(mode) => quiet(() => save({ mode }))}
            options={[{ value: 'auto', label: t('printAuto') }, { value: 'text', label: t('printText') }, { value: 'picture', label: t('printPicture') }]}
          />
        </Field>
      </div>
      <div className="flex flex-col gap-4 min-w-0">
        <ReceiptOptionsSection settings={receipt} save={change} />
        <BillNoteSection settings={receipt} save={change} variantsOn={moduleOn(shop, 'variants')} kind={shop?.businessKind} />
        <div>
          <Button disabled={!receipt.printer} onClick={() => void attempt(() => api.testPrint(), 'testPrintSent')}>{t('testPrint')}</Button>
        </div>
      </div>
    </div>
  );
}

export function DrawerPage() {
  const t = useT();
  const receipt = useDevices((s) => s.receipt);
  const save = useDevices((s) => s.saveReceipt);
  if (!receipt) return null;
  return (
    <div className="flex flex-col gap-4">
      <Switch label={t('drawerOnCash')} hint={t('drawerHint')} checked={receipt.drawerOnCash} onChange={(drawerOnCash) => quiet(() => save({ drawerOnCash }))} />
      <div>
        <Button disabled={!receipt.printer} onClick={() => void attempt(() => api.openDrawer(), 'setDrawerOpened')}>{t('openDrawer')}</Button>
      </div>
      {!receipt.printer && <p className="text-sm text-ink-3">{t('setDrawerNeedsPrinter')}</p>}
    </div>
  );
}

export function LabelPage() {
  const t = useT();
  const label = useDevices((s) => s.label);
  const save = useDevices((s) => s.saveLabel);
  if (!label) return null;
  return (
    <div className="grid grid-cols-2 gap-6">
      <div className="flex flex-col gap-4 min-w-0">
        <PrinterSelect label={t('printerName')} noneLabel={t('noLabelPrinter')} value={label.printer} onChange={(printer) => quiet(() => save({ printer }))} />
        <p className="text-sm text-ink-3 -mt-2">{t('labelPrinterHint')}</p>
        <Field label={t('labelLanguage')} group>
          <Choice label={t('labelLanguage')} options={LABEL_LANGUAGES} value={label.language as 'tspl' | 'zpl'} onChange={(language) => quiet(() => save({ language }))} />
        </Field>
      </div>
      <div className="flex flex-col gap-4 min-w-0">
        <Field label={t('labelSize')} group>
          <Choice
            label={t('labelSize')} value={label.size} onChange={(size) => quiet(() => save({ size }))}
            options={(['50x25', '38x25', '50x38'] as const).map((value) => ({ value, label: t('labelSizeMm', { size: value.replace('x', ' × ') }) }))}
          />
        </Field>
        <Field label={t('labelColumns')} group>
          <Choice
            label={t('labelColumns')} value={label.columns} onChange={(columns) => quiet(() => save({ columns }))}
            options={[{ value: 1, label: t('labelOneAcross') }, { value: 2, label: t('labelTwoAcross') }]}
          />
        </Field>
        <Switch label={t('setLabelShowShop')} checked={label.showShop} onChange={(showShop) => quiet(() => save({ showShop }))} />
        <Switch label={t('setLabelShowMrp')} checked={label.showMrp} onChange={(showMrp) => quiet(() => save({ showMrp }))} />
        <div>
          <Button disabled={!label.printer} onClick={() => void attempt(() => api.testLabel(), 'testLabelSent')}>{t('testLabel')}</Button>
        </div>
      </div>
    </div>
  );
}

export function ScalePage() {
  const t = useT();
  const scale = useDevices((s) => s.scale);
  const save = useDevices((s) => s.saveScale);
  if (!scale) return null;
  return (
    <div className="flex flex-col gap-4">
      <Switch label={t('scaleOn')} hint={t('scaleHint')} checked={scale.enabled} onChange={(enabled) => quiet(() => save({ enabled }))} />
      {scale.enabled && (
        <Choice
          label={t('scaleOn')} value={scale.mode} onChange={(mode) => quiet(() => save({ mode }))}
          options={[{ value: 'weight', label: t('scaleWeight') }, { value: 'price', label: t('scalePrice') }]}
        />
      )}
    </div>
  );
}

export function DisplayPage() {
  const t = useT();
  const shop = useShop((s) => s.shop);
  if (!shop) return null;
  return (
    <div className="grid grid-cols-2 gap-6">
      <UpiField key={shop.upiId ?? ''} saved={shop.upiId ?? ''} />
      <div className="flex flex-col gap-4 min-w-0">
        <p className="text-sm text-ink-2">{t('customerDisplayHint')}</p>
        <div className="flex gap-3 flex-wrap">
          <Button onClick={() => void attempt(() => api.openCustomerDisplay(), 'displayOpened')}>{t('openDisplay')}</Button>
          <Button onClick={() => void api.closeCustomerDisplay().catch(() => {})}>{t('closeDisplay')}</Button>
        </div>
        <Switch
          label={t('displayOnStart')} checked={shop.displayOnStart}
          onChange={(on) => void attempt(async () => {
            await api.setDisplayOnStart(on);
            await useShop.getState().load();
          })}
        />
      </div>
    </div>
  );
}

function UpiField({ saved }: { saved: string }) {
  const t = useT();
  const [text, setText] = useState(saved);
  return (
    <Field label={t('upiId')} hint={t('upiHint')}>
      <TextInput
        name="upi-id" value={text} placeholder="shopname@okhdfcbank" onChange={(e) => setText(e.target.value)}
        onBlur={() => upiChanged(text, saved) && void attempt(async () => {
          await api.setUpiId(text);
          await useShop.getState().load();
        }, 'upiSaved')}
      />
    </Field>
  );
}
