// The customer display: whatever the billing screen last sent through the
// event `display-update`. Texts are fixed, Hindi first, then English.
import { useEffect, useState } from 'react';
import { formatMoney, formatQty } from './money';
import { listen } from './shell';

export interface DisplayLine {
  name: string;
  variant: string;
  qty: number;
  totalPaise: number;
}

export interface DisplayPayload {
  shop: string;
  lines: DisplayLine[];
  totalPaise: number;
  savingsPaise: number;
  qr: string;
  done: { totalPaise: number; changePaise: number } | null;
}

const MAX_LINES = 8;

/** The QR arrives as SVG text; drawn as an image it can run no script and reach no address. */
export function qrImageSrc(svg: string): string {
  return `data:image/svg+xml;charset=utf-8,${encodeURIComponent(svg)}`;
}

export function CustomerDisplayPage() {
  const [payload, setPayload] = useState<DisplayPayload | null>(null);
  useEffect(() => {
    let stop: (() => void) | null = null;
    let gone = false;
    listen('display-update', (p) => setPayload(p as DisplayPayload))
      .then((un) => {
        if (gone) un();
        else stop = un;
      })
      .catch(() => {});
    return () => {
      gone = true;
      stop?.();
    };
  }, []);

  if (payload?.done) return <DoneView payload={payload} done={payload.done} />;
  if (!payload || payload.lines.length === 0) return <WelcomeView shop={payload?.shop ?? ''} />;
  return <CartView payload={payload} />;
}

function WelcomeView({ shop }: { shop: string }) {
  return (
    <div className="h-full bg-brand-700 text-white flex flex-col items-center justify-center gap-6" data-view="welcome">
      <div className="bg-white rounded-2xl p-3">
        <img src="/logo.png" alt="Tavrelon" className="h-28" draggable={false} />
      </div>
      <div className="text-5xl font-extrabold">{shop}</div>
      <div className="text-3xl text-brand-100">स्वागत है · Welcome</div>
    </div>
  );
}

function DoneView({ payload, done }: { payload: DisplayPayload; done: NonNullable<DisplayPayload['done']> }) {
  return (
    <div className="h-full bg-brand-700 text-white flex flex-col items-center justify-center gap-6" data-view="done">
      <div className="text-6xl font-extrabold">धन्यवाद! Thank you</div>
      <div className="text-4xl num">{formatMoney(done.totalPaise)}</div>
      {done.changePaise > 0 && (
        <div className="bg-white rounded-2xl px-10 py-6 text-accent-600 text-center">
          <div className="text-2xl font-bold">वापसी · Change</div>
          <div className="text-6xl font-extrabold num">{formatMoney(done.changePaise)}</div>
        </div>
      )}
      <div className="text-2xl text-brand-100">{payload.shop}</div>
    </div>
  );
}

function CartView({ payload }: { payload: DisplayPayload }) {
  const hidden = Math.max(0, payload.lines.length - MAX_LINES);
  const shown = payload.lines.slice(-MAX_LINES);
  return (
    <div className="h-full bg-canvas p-4 gap-4 min-[1100px]:p-8 min-[1100px]:gap-6 flex" data-view="cart">
      <div className="flex-1 min-w-0 rounded-2xl border border-line bg-surface shadow-card p-4 min-[1100px]:p-6 flex flex-col">
        <div className="text-3xl font-bold mb-4">{payload.shop}</div>
        {hidden > 0 && <div className="py-2 text-xl text-ink-3 border-b border-line" data-more>{`+ ${hidden} …`}</div>}
        {shown.map((line, i) => (
          <div key={hidden + i} className="flex items-baseline gap-4 py-3 border-b border-line text-2xl" data-line>
            {/* A small display keeps a long name on two lines rather than a few letters. */}
            <div className="flex-1 min-w-0 line-clamp-2 break-words">
              <span className="font-semibold">{line.name}</span>
              {line.variant && <span className="text-lg text-ink-3"> {line.variant}</span>}
            </div>
            <div className="shrink-0 text-ink-2 num">× {formatQty(line.qty)}</div>
            <div className="shrink-0 min-[1100px]:w-48 text-right font-bold num">{formatMoney(line.totalPaise)}</div>
          </div>
        ))}
      </div>
      <div className="w-[300px] min-[1100px]:w-[420px] shrink-0 flex flex-col gap-4 min-[1100px]:gap-6">
        <div className="rounded-2xl bg-brand-600 text-white p-5 min-[1100px]:p-8 shadow-card">
          <div className="text-2xl text-brand-100">कुल · Total</div>
          <div className="text-4xl min-[1100px]:text-7xl font-extrabold num [overflow-wrap:anywhere]">{formatMoney(payload.totalPaise)}</div>
          {payload.savingsPaise > 0 && (
            <div className="text-xl mt-3 num">आपकी बचत · You save {formatMoney(payload.savingsPaise, '₹', true)}</div>
          )}
        </div>
        {payload.qr !== '' && (
          <div className="rounded-2xl bg-white p-6 shadow-card flex flex-col items-center gap-3">
            <img src={qrImageSrc(payload.qr)} alt="UPI QR" className="w-48 h-48 min-[1100px]:w-72 min-[1100px]:h-72" draggable={false} />
            <div className="text-2xl font-bold">UPI से भुगतान करें · Scan to pay</div>
          </div>
        )}
      </div>
    </div>
  );
}
