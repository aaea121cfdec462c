// The receipt on screen, in English; also what the browser prints when no
// receipt printer is set.
import type { CSSProperties } from 'react';
import { formatAmount } from '../core/money';
import type { SavedBill, Shop } from './records';
import {
  addressLines, billTime, buyerText, customerText, discountRows, lineRows, lineTitle, paymentRows, pointsRows, type Row,
} from './rows';

const SEP = '-'.repeat(40);
const centre: CSSProperties = { textAlign: 'center' };
const sep = <div className="receipt-sep" style={{ overflow: 'hidden', whiteSpace: 'nowrap' }} aria-hidden>{SEP}</div>;

function Line({ left, right, style }: { left: string; right?: string; style?: CSSProperties }) {
  return (
    <div style={{ display: 'flex', justifyContent: 'space-between', gap: 8, ...style }}>
      <span style={{ minWidth: 0, overflowWrap: 'anywhere' }}>{left}</span>
      {right ? <span style={{ whiteSpace: 'nowrap' }}>{right}</span> : null}
    </div>
  );
}

function PaymentLine({ r }: { r: Row }) {
  if (!r.bold) return <Line left={r.left} right={r.right} />;
  return <Line left={r.left} right={'Rs. ' + r.right.replace('₹', '')} style={{ fontSize: 15, fontWeight: 700 }} />;
}

export function ReceiptPreview({ bill, shop, note = '' }: { bill: SavedBill; shop: Shop; note?: string }) {
  const points = pointsRows(bill);
  const buyer = buyerText(bill);
  return (
    <div
      className="print-area"
      lang="en"
      style={{ width: 300, background: '#fff', color: '#000', fontFamily: 'ui-monospace, monospace, "Noto Sans Devanagari"', fontSize: 12, lineHeight: 1.45, padding: 8 }}
    >
      <div style={centre}>
        <div style={{ fontSize: 15, fontWeight: 700 }}>{shop.name}</div>
        {addressLines(shop.address).map((a, i) => <div key={`a${i}`}>{a}</div>)}
        <div>Ph: {shop.phone ?? ''}</div>
        {shop.gstin ? <div>GSTIN: {shop.gstin}</div> : null}
      </div>
      {sep}
      <Line left={`Bill: ${bill.label}`} right={billTime(bill.timestamp)} />
      {bill.customer && customerText(bill) ? <div>{customerText(bill)}</div> : null}
      {bill.kind === 'return' ? <div style={{ ...centre, fontWeight: 700 }}>*** RETURN ***</div> : null}
      {bill.salesman ? <div>Salesman: {bill.salesman}</div> : null}
      {buyer ? <div>Buyer: {buyer}</div> : null}
      {sep}
      {bill.lines.map((l, i) => (
        <div key={i}>
          <div style={{ whiteSpace: 'nowrap', overflow: 'hidden', textOverflow: 'ellipsis' }} className="receipt-line-name">
            {lineTitle(l.name, l.variant)}
          </div>
          {lineRows(l, undefined, ' x ').map((r, k) => <Line key={k} left={r.left} right={r.right} style={{ paddingLeft: 12 }} />)}
        </div>
      ))}
      {sep}
      <Line left="Subtotal" right={formatAmount(bill.subtotalPaise)} />
      {discountRows(bill).map((r, i) => <Line key={`d${i}`} left={r.left} right={r.right} />)}
      {bill.taxPaise > 0 ? <Line left="GST" right={formatAmount(bill.taxPaise)} /> : null}
      {bill.roundOffPaise !== 0 ? <Line left="Round off" right={formatAmount(bill.roundOffPaise)} /> : null}
      {paymentRows(bill).map((r, i) => <PaymentLine key={`p${i}`} r={r} />)}
      {points.length ? (
        <>
          {sep}
          {points.map((r, i) => <Line key={`t${i}`} left={r.left} right={r.right} style={{ fontWeight: 700 }} />)}
        </>
      ) : null}
      {sep}
      {note.trim() ? <div style={centre}>{note.trim()}</div> : null}
      <div style={centre}>Thank you! Visit again</div>
      <div style={{ ...centre, fontSize: 10 }}>Powered by Tavrelon</div>
    </div>
  );
}
