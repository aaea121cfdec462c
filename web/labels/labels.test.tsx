import { render } from '@testing-library/react';
import { afterEach, describe, expect, it } from 'vitest';
import { LabelCard, LabelSheetPages } from './LabelCard';
import { defaultLabelOptions, labelPosition, labelSheets, labelWidthMm, pagesFor, sheetOf, storedOptions, storedTarget } from './labels';

const label = { shop: 'Sharma Store', name: 'Cotton Shirt L', price: 79900, mrp: 99900, code: '8901234567890' };
const A4_40 = sheetOf('A4_40')!;

afterEach(() => localStorage.clear());

describe('label sheets', () => {
  it('puts 81 labels on three pages of the 40-label sheet', () => {
    expect(pagesFor(81, A4_40)).toBe(3);
    expect(pagesFor(0, A4_40)).toBe(1);
    const { container } = render(<LabelSheetPages labels={Array(81).fill(label)} sheet={A4_40} options={defaultLabelOptions} />);
    const pages = container.querySelectorAll('.label-page');
    expect(pages.length).toBe(3);
    expect(pages[2].querySelectorAll('.label-card').length).toBe(1);
    const one = render(<LabelSheetPages labels={Array(81).fill(label)} sheet={A4_40} options={defaultLabelOptions} pageLimit={1} />);
    expect(one.container.querySelectorAll('.label-page').length).toBe(1);
  });

  it('places labels row by row at the layout pitch', () => {
    expect(labelPosition(0, A4_40)).toEqual({ left: 8, top: 21.5 });
    expect(labelPosition(5, A4_40)).toEqual({ left: 8 + 48.5, top: 21.5 + 25.4 });
    expect(labelPosition(41, A4_40)).toEqual(labelPosition(1, A4_40));
    expect(labelSheets.map((s) => s.cols * s.rows)).toEqual([65, 40, 24]);
  });

  it('makes the bars taller when the name is hidden and hides only the digits with the code off', () => {
    const bars = (opts: typeof defaultLabelOptions) =>
      render(<LabelCard label={label} w={48.5} h={25} options={opts} />).container.querySelector('svg')!.parentElement!;
    expect(bars(defaultLabelOptions).style.height).toBe('7.5mm');
    expect(bars({ ...defaultLabelOptions, name: false }).style.height).toBe('10.5mm');
    const { container } = render(<LabelCard label={label} w={48.5} h={25} options={{ ...defaultLabelOptions, code: false }} />);
    expect(container.querySelector('svg')).not.toBeNull();
    expect(container.textContent).not.toContain('8901234567890');
    expect(container.textContent).toContain('₹799');
    expect(container.textContent).toContain('MRP ₹999');
  });
});

describe('stored choices', () => {
  it('falls back to the defaults for what it cannot read', () => {
    expect(storedTarget()).toBe('A4_40');
    localStorage.setItem('tv.labelStudio.target', 'PRINTER');
    expect(storedTarget()).toBe('PRINTER');
    localStorage.setItem('tv.labelStudio.target', 'A3');
    expect(storedTarget()).toBe('A4_40');
    localStorage.setItem('tv.labelStudio.options', '{not json');
    expect(storedOptions()).toEqual(defaultLabelOptions);
    localStorage.setItem('tv.labelStudio.options', '{"border":false,"price":"no"}');
    expect(storedOptions()).toEqual({ ...defaultLabelOptions, border: false });
  });

  it('reads the label width from the printer size', () => {
    expect(labelWidthMm('38x25')).toBe(38);
    expect(labelWidthMm('wide')).toBe(50);
  });
});
