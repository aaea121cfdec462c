// The printing pieces mounted over the real app's page for the end-to-end
// checks (e2e/printing.e2e.ts bundles this file on its own, with the front
// end's packages): the receipt preview, the invoice dialog, the label studio
// and the print flow, against the core that serves the page.
import { createRoot, type Root } from 'react-dom/client';
import { useLang } from '../../web/core/i18n';
import { useShop } from '../../web/core/shop';
import '../../web/labels/group';
import { LabelStudio, type StudioProduct } from '../../web/labels/LabelStudio';
import { labelTextImage } from '../../web/labels/labels';
import '../../web/printing/group';
import { InvoiceDialog } from '../../web/printing/InvoiceDialog';
import { printExchangeSlip, printSavedBill } from '../../web/printing/print';
import { drawReceipt, receiptBitmap, receiptPng } from '../../web/printing/receipt';
import { ReceiptPreview } from '../../web/printing/ReceiptPreview';
import type { SavedBill } from '../../web/printing/records';

let root: Root | null = null;

function mount(node: React.ReactNode): void {
  let host = document.getElementById('harness');
  if (!host) {
    host = document.createElement('div');
    host.id = 'harness';
    host.style.cssText = 'position:fixed;inset:0;z-index:2147483000;background:#f4f6f8;overflow:auto;padding:16px';
    document.body.appendChild(host);
    document.getElementById('root')?.setAttribute('hidden', '');
  }
  root ??= createRoot(host);
  root.render(node);
}

const harness = {
  async start(lang: 'en' | 'hi') {
    useLang.setState({ lang });
    await useShop.getState().load();
    if (!useShop.getState().shop) throw new Error(useShop.getState().error ?? 'no shop');
  },
  print: (bill: SavedBill, openDrawer: boolean) => printSavedBill(bill, { openDrawer }),
  slip: (bill: SavedBill) => printExchangeSlip(bill, useShop.getState().shop!),
  preview(bill: SavedBill, note: string) {
    mount(<ReceiptPreview bill={bill} shop={useShop.getState().shop!} note={note} />);
  },
  async picture(bill: SavedBill, lang: string, paperMm = 80) {
    const options = { lang, showMrp: true, note: 'No exchange after 7 days' };
    const shop = useShop.getState().shop!;
    // Drawn dot for dot: 58 mm paper is 384 dots wide, 80 mm 576.
    let png: string;
    if (paperMm >= 80) png = await receiptPng(bill, shop, options);
    else {
      const r = await drawReceipt(bill, shop, paperMm, options);
      const out = document.createElement('canvas');
      out.width = r.width;
      out.height = r.height;
      out.getContext('2d')!.drawImage(r.canvas, 0, 0);
      png = out.toDataURL();
    }
    mount(<img id="receipt-png" src={png} alt="" style={{ width: paperMm >= 80 ? 320 : 197, background: '#fff' }} />);
  },
  async pictureSize(bill: SavedBill, paperMm: number) {
    const p = await receiptBitmap(bill, useShop.getState().shop!, paperMm, { lang: 'hi' });
    return { widthBytes: p.widthBytes, height: p.height };
  },
  invoice(billId: number) {
    mount(<InvoiceDialog billId={billId} onClose={() => mount(<p id="closed">closed</p>)} />);
  },
  async nameImage(name: string, variant: string, widthMm: number) {
    const img = await labelTextImage(name, variant, widthMm);
    return img && { widthBytes: img.widthBytes, height: img.height, inked: img.data.some((b) => b !== 0) };
  },
  labels(products: StudioProduct[], copies: number) {
    mount(<LabelStudio preselected={products} copies={copies} onClose={() => mount(<p id="closed">closed</p>)} />);
  },
};

(window as unknown as { tvHarness: typeof harness }).tvHarness = harness;
