// The A4 poster with the join QR, for the counter.
import { useEffect, useState } from 'react';
import { Printer } from 'lucide-react';
import { api } from '../core/api';
import { Dialog } from '../core/frame';
import { useT } from '../core/i18n';
import { useShop } from '../core/shop';
import { Button } from '../core/ui';
import { useWaStatus } from '../core/wa';
import { printMarked } from '../printing/InvoiceDialog';
import { svgDataUrl } from '../printing/receipt';
import { joinLink, joinNumber, posterPhone } from './automation';

export function JoinPoster({ word, onClose }: { word: string; onClose: () => void }) {
  const t = useT();
  const shop = useShop((s) => s.shop);
  const me = useWaStatus((s) => s.status?.link?.me ?? '');
  const [qr, setQr] = useState<string | null>(null);
  const number = joinNumber(me, shop?.phone ?? '');
  const link = number ? joinLink(number, word, shop?.name ?? '') : null;

  useEffect(() => { void useWaStatus.getState().refresh(); }, []);
  useEffect(() => {
    setQr(null);
    if (!link) return;
    let live = true;
    api.growQr(link).then((svg) => { if (live) setQr(svg || null); }, () => undefined);
    return () => { live = false; };
  }, [link]);

  return (
    <Dialog title={t('joinPosterTitle')} onClose={onClose} width="w-[min(48rem,100%)]">
      <div className="flex flex-col gap-4">
        {!number ? <div className="rounded-lg bg-accent-50 text-accent-600 p-3" data-no-number="">{t('joinNoNumber')}</div> : (
          <div className="overflow-auto max-h-[60vh] bg-canvas p-2">
            <div className="print-invoice print-page mx-auto bg-white text-black text-center flex flex-col items-center gap-[6mm]"
              style={{ width: '210mm', height: '297mm', padding: '22mm 18mm', boxSizing: 'border-box' }} data-poster="">
              <div style={{ fontSize: 44, fontWeight: 800, lineHeight: 1.1 }}>{shop?.name}</div>
              <div style={{ fontSize: 30, fontWeight: 700, color: '#15803d' }}>{t('joinPosterHeadline')}</div>
              <div style={{ fontSize: 20, color: '#374151' }}>{t('joinPosterSub')}</div>
              <div style={{ width: '110mm', height: '110mm', border: '4px solid #15803d', borderRadius: 16, padding: 8, boxSizing: 'border-box' }}>
                {qr && <img src={svgDataUrl(qr)} alt="" style={{ width: '100%', height: '100%' }} />}
              </div>
              <ol className="text-left flex flex-col gap-2" style={{ fontSize: 22 }}>
                <li>1. {t('joinStep1')}</li>
                <li>2. {t('joinStep2', { word })}</li>
                <li>3. {t('joinStep3')}</li>
              </ol>
              <div className="mt-auto" style={{ fontSize: 16, color: '#6b7280' }}>{t('joinPosterFoot', { phone: posterPhone(number) })}</div>
            </div>
          </div>
        )}
        <div className="flex justify-end gap-2">
          <Button variant="secondary" onClick={onClose}>{t('cancel')}</Button>
          <Button variant="primary" disabled={!qr} onClick={() => printMarked('printing-invoice', '@page { size: A4; margin: 0; }', 80)}><Printer size={16} />{t('joinPrint')}</Button>
        </div>
      </div>
    </Dialog>
  );
}
