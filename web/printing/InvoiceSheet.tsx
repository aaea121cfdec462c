// One GST invoice page as it prints, in one of four designs.
import { formatAmount, formatQty } from '../core/money';
import { cx } from '../core/ui';
import { invoiceDue, type GstInvoice, type Shop } from './records';
import { svgDataUrl } from './receipt';
import { lineMrp, lineTitle } from './rows';
import {
  amountInWords, gstinState, invoiceLines, invoiceStamp, invoiceTitle, showsGstColumns, showsMrpColumn, taxSummary,
  type InvoiceDesign,
} from './invoice';
import { shownAt } from '../core/days';


export interface InvoiceLook {
  design: InvoiceDesign;
  paper: 'A4' | 'A5';
  stamp: boolean;
  mrp: boolean;
  buyerName: string;
  buyerGstin: string;
  logo: string;
  qrSvg: string;
}

export function InvoiceSheet({ inv, shop, look }: { inv: GstInvoice; shop: Shop; look: InvoiceLook }) {
  const bill = inv.bill;
  const gstCols = showsGstColumns(inv);
  const mrpCol = showsMrpColumn(inv, look.mrp);
  const stamp = look.stamp ? invoiceStamp(inv) : null;
  const shopGstin = inv.shopGstin || shop.gstin || '';
  const shopState = gstinState(shopGstin);
  const buyerState = gstinState(look.buyerGstin);
  const due = invoiceDue(inv);
  const summary = taxSummary({ ...inv, buyerGstin: look.buyerGstin });
  const rows = invoiceLines(inv);
  const discountCol = rows.some((r) => r.discountPaise !== 0);
  const gross = rows.reduce((s, r) => s + r.grossPaise, 0);
  const discount = rows.reduce((s, r) => s + r.discountPaise, 0);
  return (
    <div className={cx('inv print-invoice', `inv-${look.design}`)} style={{ width: look.paper === 'A4' ? '190mm' : '128mm' }}>
      <div className="title">{invoiceTitle(inv.gstType)}</div>
      {inv.gstType === 'COMPOSITION' ? (
        <div style={{ textAlign: 'center', fontSize: '0.85em' }}>Composition taxable person, not eligible to collect tax on supplies</div>
      ) : null}
      <div className="band">
        <div style={{ display: 'flex', gap: 10, minWidth: 0 }}>
          {look.logo ? <img src={look.logo} alt="" style={{ maxHeight: '4rem', maxWidth: '7rem', objectFit: 'contain' }} /> : null}
          <div style={{ minWidth: 0 }}>
            <div className="shop-name">{shop.name}</div>
            {shop.address ? <div style={{ whiteSpace: 'pre-line' }}>{shop.address}</div> : null}
            {shop.phone ? <div>Ph: {shop.phone}</div> : null}
            {shopGstin ? (
              <div>GSTIN: <b>{shopGstin}</b>{shopState ? ` · ${shopState}` : ''}</div>
            ) : null}
          </div>
        </div>
        <div style={{ textAlign: 'right', whiteSpace: 'nowrap' }}>
          {inv.invoiceNo ? <div>Invoice No: <b>{inv.invoiceNo}</b></div> : null}
          <div>Bill No: {bill.label}</div>
          <div>Date: {shownAt(bill.timestamp, 'date', 'en')}</div>
          {buyerState ? <div>Place of supply: {buyerState.replace(/ \(\d+\)$/, '')}</div> : null}
        </div>
      </div>
      <div className="bill-to">
        <div>
          <b>Bill to:</b>
          <div>{look.buyerName || 'Cash customer'}</div>
          {bill.customer?.phone ? <div>Ph: {bill.customer.phone}</div> : null}
          {look.buyerGstin ? <div>GSTIN: {look.buyerGstin}</div> : null}
        </div>
        {/* Beside the buyer, where it covers no figure. */}
        {stamp ? <div className={cx('stamp', stamp.tone)}>{stamp.text}</div> : null}
      </div>
      <table className="items">
        <thead>
          <tr>
            <th>#</th><th>Item</th>{gstCols ? <th>HSN</th> : null}{mrpCol ? <th className="num">MRP</th> : null}
            <th className="num">Qty</th><th className="num">Rate</th>
            {discountCol ? <th className="num">Discount</th> : null}
            {gstCols ? <><th className="num">Taxable</th><th className="num">GST</th></> : null}
            <th className="num">Amount</th>
          </tr>
        </thead>
        <tbody>
          {bill.lines.map((l, i) => {
            const mrp = lineMrp(bill, i);
            const g = inv.lines[i];
            const r = rows[i];
            return (
              <tr key={i}>
                <td>{i + 1}</td>
                <td>{lineTitle(l.name, l.variant)}</td>
                {gstCols ? <td>{g.hsn}</td> : null}
                {mrpCol ? <td className="num">{mrp > l.pricePaise ? <span className="strike">{formatAmount(mrp)}</span> : ''}</td> : null}
                <td className="num">{formatQty(l.qty)}</td>
                <td className="num">{formatAmount(l.pricePaise)}</td>
                {discountCol ? <td className="num">{r.discountPaise ? formatAmount(-r.discountPaise) : ''}</td> : null}
                {gstCols ? (
                  <>
                    <td className="num">{formatAmount(r.taxablePaise)}</td>
                    <td className="num">{formatAmount(r.taxPaise)}<div className="rate">{g.rate}%</div></td>
                  </>
                ) : null}
                <td className="num">{formatAmount(r.amountPaise)}</td>
              </tr>
            );
          })}
        </tbody>
      </table>
      <div style={{ display: 'flex', justifyContent: 'space-between', gap: 16, marginTop: 10 }}>
        <div style={{ flex: 1, minWidth: 0 }}>
          {gstCols && inv.lines.length ? (
            <table style={{ width: 'auto', marginBottom: 6 }}>
              <thead>
                <tr>
                  <th>GST %</th><th className="num">Taxable</th>
                  {summary.interState ? <th className="num">IGST</th> : <><th className="num">CGST</th><th className="num">SGST</th></>}
                </tr>
              </thead>
              <tbody>
                {summary.rows.map((r) => (
                  <tr key={r.rate}>
                    <td>{r.rate}%</td><td className="num">{formatAmount(r.taxablePaise)}</td>
                    {summary.interState ? <td className="num">{formatAmount(r.taxPaise)}</td> : (
                      <><td className="num">{formatAmount(r.cgst)}</td><td className="num">{formatAmount(r.sgst)}</td></>
                    )}
                  </tr>
                ))}
              </tbody>
            </table>
          ) : null}
          <i>{amountInWords(bill.totalPaise)}</i>
        </div>
        <table style={{ width: 'auto', minWidth: '40%' }}>
          <tbody>
            <tr><td>Subtotal</td><td className="num">{formatAmount(gross)}</td></tr>
            {discount !== 0 ? <tr><td>Discount</td><td className="num">{formatAmount(-discount)}</td></tr> : null}
            {bill.taxPaise !== 0 && inv.gstType === 'REGULAR' ? (
              <tr><td>{shop.gstExclusive ? 'GST added' : 'GST included'}</td><td className="num">{formatAmount(bill.taxPaise)}</td></tr>
            ) : null}
            {bill.roundOffPaise !== 0 ? <tr><td>Round off</td><td className="num">{formatAmount(bill.roundOffPaise)}</td></tr> : null}
            <tr style={{ fontWeight: 700, borderTop: '2px solid #000' }}>
              <td>Total</td><td className="num">₹{formatAmount(bill.totalPaise)}</td>
            </tr>
          </tbody>
        </table>
      </div>
      {look.qrSvg || due > 0 ? (
        <div style={{ display: 'flex', gap: 12, alignItems: 'center', borderTop: '1px dashed #666', marginTop: 10, paddingTop: 8 }}>
          {look.qrSvg ? <img src={svgDataUrl(look.qrSvg)} alt="" style={{ width: '6rem' }} /> : null}
          <div>
            {due > 0 ? <div>Balance due: <b>₹{formatAmount(due)}</b></div> : null}
            {look.qrSvg ? <div>Scan to pay by UPI · {shop.upiId}</div> : null}
          </div>
        </div>
      ) : null}
      <div style={{ display: 'flex', justifyContent: 'space-between', marginTop: 18, fontSize: '0.9em' }}>
        <div>This is a computer-generated invoice.</div>
        <div style={{ textAlign: 'right' }}>For {shop.name}<br /><br />Authorised signatory</div>
      </div>
    </div>
  );
}
