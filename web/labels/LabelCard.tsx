// One printed label and the A4 pages of a sheet layout.
import { formatMoney } from '../core/money';
import { barcodeSvg } from './barcode';
import { labelPosition, type LabelData, type LabelOptions, type SheetLayout } from './labels';

const mm = (n: number) => `${n}mm`;

export function LabelCard({ label, w, h, options }: { label: LabelData; w: number; h: number; options: LabelOptions }) {
  const a = h / 25;
  const showMrp = options.mrp && label.mrp > label.price;
  return (
    <div
      className="label-card"
      style={{
        width: mm(w), height: mm(h), padding: mm(1.2 * a), boxSizing: 'border-box', overflow: 'hidden',
        border: options.border ? '0.2mm dashed #94a3b8' : 'none', display: 'flex', flexDirection: 'column',
        alignItems: 'center', textAlign: 'center', background: '#fff', color: '#000', lineHeight: 1.12,
        fontFamily: '"Noto Sans Devanagari", "Inter Variable", sans-serif',
      }}
    >
      {options.shop && label.shop ? (
        <div style={{ fontSize: mm(1.9 * a), fontWeight: 600, color: '#64748b', whiteSpace: 'nowrap', overflow: 'hidden', maxWidth: '100%' }}>
          {label.shop}
        </div>
      ) : null}
      {options.name ? (
        <div
          style={{
            fontSize: mm(2.5 * a), fontWeight: 700, overflow: 'hidden', display: '-webkit-box', WebkitBoxOrient: 'vertical',
            WebkitLineClamp: h <= 22 ? 2 : 3, maxWidth: '100%', overflowWrap: 'anywhere',
          }}
        >
          {label.name}
        </div>
      ) : null}
      <div style={{ flex: 1 }} />
      {options.price ? (
        <div style={{ whiteSpace: 'nowrap' }}>
          <span style={{ fontSize: mm(3.2 * a), fontWeight: 900 }}>{formatMoney(label.price, '₹', true)}</span>
          {showMrp ? (
            <span style={{ fontSize: mm(1.9 * a), fontWeight: 500, color: '#64748b', textDecoration: 'line-through', marginLeft: '1mm' }}>
              MRP {formatMoney(label.mrp, '₹', true)}
            </span>
          ) : null}
        </div>
      ) : null}
      {label.code ? (
        <>
          <div
            style={{ width: '92%', height: mm(h * (options.name ? 0.3 : 0.42)), marginTop: mm(0.6 * a), flexShrink: 0 }}
            dangerouslySetInnerHTML={{ __html: barcodeSvg(label.code) }}
          />
          {options.code ? <div style={{ fontSize: mm(1.8 * a), letterSpacing: '0.3mm' }}>{label.code}</div> : null}
        </>
      ) : null}
    </div>
  );
}

export function LabelSheetPages({ labels, sheet, options, pageLimit }: {
  labels: LabelData[]; sheet: SheetLayout; options: LabelOptions; pageLimit?: number;
}) {
  const per = sheet.cols * sheet.rows;
  let pages = Math.ceil(labels.length / per);
  if (pageLimit !== undefined) pages = Math.min(pages, pageLimit);
  return (
    <>
      {Array.from({ length: pages }, (_, p) => (
        <div key={p} className="label-page" style={{ position: 'relative', width: '210mm', height: '297mm', background: '#fff', overflow: 'hidden' }}>
          {labels.slice(p * per, (p + 1) * per).map((l, i) => {
            const at = labelPosition(i, sheet);
            return (
              <div key={i} style={{ position: 'absolute', left: mm(at.left), top: mm(at.top) }}>
                <LabelCard label={l} w={sheet.w} h={sheet.h} options={options} />
              </div>
            );
          })}
        </div>
      ))}
    </>
  );
}
