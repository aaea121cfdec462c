import { describe, expect, it } from 'vitest';
import { cleanBarcode, paiseToInput, parseGstRate, parseNumber, parseRupees } from './values';
import { countKnownHeaders, guessColumnsFromContent, headerScore, matchColumns } from './match';
import { parsePastedText } from './paste';
import {
  hsnFromCell, reviewProblems, reviewRowsFromSheet, rowsFromSheet, rowsToImport, toReviewRow, blankReviewRow, unguardCell,
} from './importRules';
import guardCases from '../../tests/data/sheet-guard-cases.json';
import { suggestOrderQty } from './restock';
import { addChips, purchaseTotal, toggleColour } from './styleRules';
import { clothingVariant, discountInput, gstRateByPrice, stockStatus } from './productRules';
import purchaseCases from '../../tests/data/purchase-cases.json';

describe('value readers', () => {
  it.each([
    ['Rs. 1,250/-', 125000], ['₹ 14', 1400], ['Rs.45.50', 4550], ['INR 10', 1000], ['1.005', 101], ['0', 0], ['.5', 50],
    ['-5', null], ['abc', null], ['', null], ['1e3', null], ['0x10', null], ['Infinity', null], ['1.2.3', null],
    // Commas count only as Indian or Western thousands separators.
    ['12,34,567.50', 123456750], ['1,234,567', 123456700], ['1,000', 100000], ['45,50', null], ['1,23,4567', null],
    [',500', null], ['1,000,00', null], ['12.5,0', null], ['1,2', null],
  ])('parseRupees(%j) = %j', (text, want) => expect(parseRupees(text)).toBe(want));

  it.each([['12 pcs', 12], ['1,250.50', 1250.5], ['5-6', 5], ['- 3', -3], ['x', null]])(
    'parseNumber(%j) = %j', (text, want) => expect(parseNumber(text)).toBe(want));

  it.each([['0.18', 18], ['18%', 18], ['GST 5', 5], ['45', null], ['0', 0], ['40', 40], ['0.125', 12.5]])(
    'parseGstRate(%j) = %j', (text, want) => expect(parseGstRate(text)).toBe(want));

  it.each([
    ['="8901058000017"', '8901058000017'], ['=8901058000017', '8901058000017'], ['8.90106E+12', ''],
    ['8901058000017.0', '8901058000017'], [' 8901 0580 00017 ', '8901058000017'],
  ])('cleanBarcode(%j) = %j', (text, want) => expect(cleanBarcode(text)).toBe(want));

  it.each([[2450, '24.5'], [1400, '14'], [0, ''], [null, ''], [5, '0.05'], [123456, '1234.56']])(
    'paiseToInput(%j) = %j', (paise, want) => expect(paiseToInput(paise)).toBe(want));

  // A sheet that stores an HSN code as a number drops its leading zero.
  it.each([
    ['713', '0713'], ['0713', '0713'], ['713.0', '0713'], ['71310', '071310'], ['9013100', '09013100'], ['1006', '1006'],
    ['62052000', '62052000'], ['HSN 6109', '6109'], ['', ''],
  ])('hsnFromCell(%j) = %j', (text, want) => expect(hsnFromCell(text)).toBe(want));
});

describe('column matching', () => {
  it('matches by header and keeps look-alikes off the wrong field', () => {
    expect(matchColumns(['Item Name', 'Qty', 'Rate', 'Amount'], false)).toEqual({ name: 0, stock: 1, price: 2 });
    expect(headerScore('Item Code', 'name')).toBe(0);
    expect(headerScore('Item Code', 'sku')).toBe(3);
    for (const h of ['Purchase Price', 'MRP']) expect(headerScore(h, 'price')).toBe(0);
    for (const h of ['GSTIN', 'GST Amount']) expect(headerScore(h, 'gst')).toBe(0);
    expect(headerScore('HSN Code', 'barcode')).toBe(0);
    expect(matchColumns(['सामान का नाम', 'कीमत', 'Keemat'], false)).toMatchObject({ name: 0, price: 1 });
    expect(matchColumns(['Keemat'], false)).toEqual({ price: 0 });
    expect(matchColumns(['Name', 'Size'], true)).toEqual({ name: 0, size: 1 });
    expect(matchColumns(['Name', 'Size'], false)).toEqual({ name: 0, variant: 1 });
  });

  it('finds name, barcode, quantity and rate by content; the amount column stays unmapped', () => {
    const rows = [
      ['Maggi Noodles 70g', '8901058000017', '10', '14', '140'],
      ['Tata Salt 1kg', '8904043901015', '5', '28', '140'],
      ['Surf Excel 1kg', '8901030865237', '3', '110', '330'],
    ];
    const headers = ['Column 1', 'Column 2', 'Column 3', 'Column 4', 'Column 5'];
    expect(guessColumnsFromContent({ headers, rows }, matchColumns(headers, false))).toEqual({ name: 0, barcode: 1, stock: 2, price: 3 });
  });
});

describe('pasted lists', () => {
  it('reads the placeholder lines as Item / Number 1 / Number 2 with price = Number 2', () => {
    const sheet = parsePastedText('1. Maggi 70g - ₹14\n2. Tata Salt 1 kg  28\n3. Surf Excel 1 kg  110  120');
    expect(sheet.headers).toEqual(['Item', 'Number 1', 'Number 2']);
    expect(sheet.rows).toEqual([['Maggi 70g', '', '14'], ['Tata Salt 1 kg', '', '28'], ['Surf Excel 1 kg', '110', '120']]);
    const map = guessColumnsFromContent(sheet, matchColumns(sheet.headers, false));
    expect(map).toEqual({ name: 0, price: 2, purchase: 1 });
  });

  it('drops serial numbers of a numbered list only when they run in order', () => {
    const run = Array.from({ length: 10 }, (_, i) => `${i + 1} Soap ${String.fromCharCode(65 + i)} 20`).join('\n');
    expect(parsePastedText(run).rows[0]).toEqual(['Soap A', '20']);
    const odd = ['1 Soap 20', '3 Oil 90', '5 Rice 60'].join('\n');
    expect(parsePastedText(odd).rows[0]).toEqual(['1 Soap', '20']);
  });

  it('keeps only product lines of a pasted bill, and the last four of six numbers', () => {
    const sheet = parsePastedText('Sugar 1kg 45\nSubtotal 45\nCGST 2.5\nGrand Total 47\nThank you, visit again\nPen 1 2 3 4 5 6');
    expect(sheet.rows.map((r) => r[0])).toEqual(['Sugar 1kg', 'Pen 1 2']);
    expect(sheet.rows[1].slice(1)).toEqual(['3', '4', '5', '6']);
  });

  it('reads tab-separated cells with their header row', () => {
    const sheet = parsePastedText('Item Name\tMRP\tQty\nSoap\t40\t3\nOil\t190\t2');
    expect(sheet.headers).toEqual(['Item Name', 'MRP', 'Qty']);
    expect(sheet.rows).toEqual([['Soap', '40', '3'], ['Oil', '190', '2']]);
    expect(countKnownHeaders(['Soap', '40'])).toBe(0);
  });
});

describe('review rows', () => {
  it('marks missing names, bad prices, price over MRP and shared barcodes, and sends only sound rows with their SKU', () => {
    const rows = rowsFromSheet(
      { rows: [['Soap', '40', '50', '890100', 'S-1'], ['', '10', '', '777', ''], ['Oil', 'abc', '', '', ''], ['Dal', '60', '50', '', ''], ['Tea', '5', '', '890100', '']] },
      { name: 0, price: 1, mrp: 2, barcode: 3, sku: 4 },
    );
    const review = [...rows.map(toReviewRow), blankReviewRow(9)];
    review[2].price = 'abc';
    expect(reviewProblems(review)).toEqual(['reviewSameBarcode', 'reviewNeedName', 'reviewBadPrice', 'reviewPriceOverMrp', 'reviewSameBarcode', null]);
    review[1].name = 'Rice';
    review[4].barcode = '890101';
    const sent = rowsToImport(review);
    expect(sent.map((r) => [r.name, r.sku])).toEqual([['Soap', 'S-1'], ['Rice', ''], ['Tea', '']]);
    expect(sent[0]).toMatchObject({ pricePaise: 4000, mrpPaise: 5000, row: 2, stock: null });
  });

  it('takes off exactly the apostrophe the products export puts before formula-like text', () => {
    for (const { text, cell } of guardCases.cases) expect(unguardCell(cell), JSON.stringify(cell)).toBe(text);
    const rows = rowsFromSheet(
      { rows: [["'=1+2 Offer pack", "'-Red", "'@Home", "'+91", 'HSN', "'s Special"], ["'Tis the season", "'-5", '', '', '', '']] },
      { name: 0, variant: 1, category: 2, barcode: 3, unit: 5 },
    );
    expect(rows.map((r) => [r.name, r.variant, r.category, r.barcode, r.unit])).toEqual([
      ['=1+2 Offer pack', '-Red', '@Home', '+91', "'s Special"], ["'Tis the season", "'-5", '', '', ''],
    ]);
  });

  it('shows amounts it cannot read as written, and the cells a file saved as formulas without values', () => {
    const sheet = {
      rows: [['Tea', '45,50', '1,00,000', ''], ['Dal', '', '', ''], ['Oil', '120', 'x', '']],
      unvaluedCells: [{ row: 1, col: 1 }, { row: 1, col: 3 }, { row: 2, col: 4 }],
    };
    const review = reviewRowsFromSheet(sheet, { name: 0, price: 1, mrp: 2, category: 3 });
    expect(review.map((r) => [r.price, r.mrp, r.unvalued])).toEqual([['45,50', '100000', undefined], ['', '', ['price', 'category']], ['120', 'x', []]]);
    expect(reviewProblems(review)).toEqual(['reviewBadPrice', 'reviewNoValue', 'reviewBadMrp']);
    // Once every value is typed in, the row is sound.
    review[1].price = '90';
    expect(reviewProblems(review)[1]).toBe('reviewNoValue');
    review[1].category = 'Grocery';
    expect(reviewProblems(review)[1]).toBeNull();
    expect(rowsToImport(review).map((r) => [r.name, r.pricePaise])).toEqual([['Dal', 9000]]);
  });

  it('marks rows of one file that fall on one product, and names lost to "?"', () => {
    const rows = rowsFromSheet(
      { rows: [['???? ???', '10'], ['???? ???', '20'], ['Basmati  rice', '30'], ['BASMATI RICE', '40'], ['Rice', '50'], ['What?', '60'], ['? Tea', '70']] },
      { name: 0, price: 1 },
    ).map(toReviewRow);
    expect(reviewProblems(rows)).toEqual(['reviewLostText', 'reviewLostText', 'reviewSameItem', 'reviewSameItem', null, null, 'reviewLostText']);
    rows[3].variant = '5 kg';
    expect(reviewProblems(rows)[2]).toBeNull();
  });

  it('flags a row with only a price for its name', () => {
    const r = blankReviewRow(2);
    r.price = '20';
    expect(reviewProblems([r])).toEqual(['reviewNeedName']);
  });
});

describe('shop rules', () => {
  it.each([[3, 5, 'Pcs', 7], [0.4, 2, 'kg', 4], [10, 5, 'Pcs', 5], [0.2, 1, 'Ltr', 2], [0.7, 1, 'l', 1.5], [-3, 0, 'Pcs', 2]])(
    'suggestOrderQty(%j, %j, %j) = %j', (stock, level, unit, want) => expect(suggestOrderQty(stock, level, unit)).toBe(want));

  it('totals a grid stock-in with GST: 4 pieces at ₹640 with 5 % is ₹2,688', () => {
    expect(purchaseTotal([{ qty: 4, ratePaise: 64000, taxPct: 5 }]).total).toBe(268800);
  });

  it.each(purchaseCases.map((c) => [c.name, c] as const))('totals a purchase as the core does: %s', (_name, c) => {
    expect(purchaseTotal(c.lines, c.discountPaise, c.otherChargesPaise)).toEqual({ subtotal: c.subtotal, tax: c.tax, total: c.total });
  });

  it('edits chip lists without repeats, ignoring case', () => {
    expect(addChips([], 'red, Blue ,RED')).toEqual(['red', 'Blue']);
    expect(toggleColour(['black'], 'Black')).toEqual([]);
    expect(toggleColour([], 'Black')).toEqual(['Black']);
  });

  it('applies the product form rules', () => {
    expect([gstRateByPrice(250000), gstRateByPrice(250001)]).toEqual([5, 18]);
    expect([clothingVariant('M', 'Blue', 'x'), clothingVariant('', 'Blue', 'x'), clothingVariant('', '', 'x')]).toEqual(['M / Blue', 'Blue', 'x']);
    expect(discountInput('150')).toBe('100');
    expect([stockStatus({ trackStock: true, stock: 0.4, minStockAlert: 5 }), stockStatus({ trackStock: true, stock: 0, minStockAlert: 5 }),
      stockStatus({ trackStock: false, stock: 0, minStockAlert: 5 })]).toEqual(['low', 'out', null]);
  });
});
