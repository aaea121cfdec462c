import { act, cleanup, fireEvent, render } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { installBackend } from '../core/api';
import '../core/groups';
import { useLang } from '../core/i18n';
import { ProductSearch } from './OfferPages';

const asked: [unknown, unknown][] = [];

beforeEach(() => {
  vi.useFakeTimers();
  asked.length = 0;
  useLang.setState({ lang: 'en', langChosen: true });
  installBackend({
    searchProducts: async (query, limit) => {
      asked.push([query, limit]);
      return [];
    },
  });
});
afterEach(() => {
  cleanup();
  vi.useRealTimers();
});

describe('the offer form\'s product search', () => {
  it('asks once, 120 ms after the last key, for six items at most', async () => {
    let text = '';
    const { container, rerender } = render(<ProductSearch text={text} picked={false} onText={(v) => { text = v; }} onPick={() => {}} />);
    const box = () => container.querySelector('input[name=offer-product]') as HTMLInputElement;
    for (const typed of ['a', 'am', 'amu', 'amul']) {
      fireEvent.change(box(), { target: { value: typed } });
      rerender(<ProductSearch text={text} picked={false} onText={(v) => { text = v; }} onPick={() => {}} />);
      await act(async () => { vi.advanceTimersByTime(100); });
    }
    expect(asked).toEqual([]);
    await act(async () => { vi.advanceTimersByTime(20); });
    expect(asked).toEqual([['amul', 6]]);
  });
});
