import { act, renderHook } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { useTypedAnswer } from './answer';

/** A search whose answers come only when the test says so. */
function slowSearch() {
  const asked: { text: string; answer: (rows: string[]) => void; fail: () => void }[] = [];
  const ask = vi.fn((text: string) => new Promise<string[]>((answer, reject) => asked.push({ text, answer, fail: () => reject(new Error('down')) })));
  return { ask, asked };
}

beforeEach(() => vi.useFakeTimers());
afterEach(() => vi.useRealTimers());

describe('a typed box and the list that answers it', () => {
  it('acts on Enter with the answer for the text in the box, asked at once when its wait has not run out', async () => {
    const s = slowSearch();
    const { result, rerender } = renderHook(({ text }) => useTypedAnswer(text, s.ask, 100), { initialProps: { text: '' } });
    await act(async () => vi.advanceTimersByTime(100));
    await act(async () => s.asked[0].answer(['Kavita']));
    expect(result.current).toMatchObject({ rows: ['Kavita'], fresh: true });

    rerender({ text: '2097' });
    expect(result.current).toMatchObject({ rows: ['Kavita'], fresh: false });
    const acted: [string[], boolean][] = [];
    act(() => result.current.enter('2097', (rows, waited) => acted.push([rows, waited])));
    expect(s.asked.map((a) => a.text)).toEqual(['', '2097']);
    expect(acted).toEqual([]);
    // The wait running out asks nothing twice.
    await act(async () => vi.advanceTimersByTime(100));
    expect(s.ask).toHaveBeenCalledTimes(2);
    await act(async () => s.asked[1].answer(['Kurta S / Blue']));
    expect(acted).toEqual([[['Kurta S / Blue'], true]]);
  });

  it('acts at once on an answer on screen, drops an older answer that comes late, and reads a failure as no rows', async () => {
    const s = slowSearch();
    const { result, rerender } = renderHook(({ text }) => useTypedAnswer(text, s.ask, 0), { initialProps: { text: 'ka' } });
    rerender({ text: 'kav' });
    await act(async () => s.asked[1].answer(['Kavita']));
    await act(async () => s.asked[0].answer(['Kamla', 'Kavita']));
    expect(result.current).toMatchObject({ rows: ['Kavita'], fresh: true });
    const acted: [string[], boolean][] = [];
    await act(async () => result.current.enter('kav', (rows, waited) => acted.push([rows, waited])));
    expect(acted).toEqual([[['Kavita'], false]]);

    rerender({ text: '98280' });
    await act(async () => s.asked[2].fail());
    await act(async () => result.current.enter('98280', (rows, waited) => acted.push([rows, waited])));
    expect(acted[1]).toEqual([[], false]);
  });

  it('runs nothing once the box has gone', async () => {
    const s = slowSearch();
    const { result, unmount } = renderHook(() => useTypedAnswer('9828', s.ask, 0));
    const act1 = vi.fn();
    act(() => result.current.enter('9828', act1));
    unmount();
    await act(async () => s.asked[0].answer(['Ravi']));
    expect(act1).not.toHaveBeenCalled();
  });
});
