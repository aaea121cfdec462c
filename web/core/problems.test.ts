// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { checkBillChain, installErrorHooks, useProblems, useToasts } from './problems';

beforeEach(() => {
  vi.useFakeTimers();
  useProblems.setState({ errors: [], chainBroken: null });
  useToasts.setState({ toasts: [] });
});
afterEach(() => vi.useRealTimers());

describe('problems', () => {
  it('keeps the last 20, each cut to 300 characters', () => {
    const add = useProblems.getState().addError;
    for (let i = 1; i <= 21; i++) add(`problem ${i}`);
    add('é'.repeat(500));
    const { errors } = useProblems.getState();
    expect(errors).toHaveLength(20);
    expect(errors[0].text).toBe('problem 3');
    expect(Array.from(errors[19].text)).toHaveLength(300);
  });

  it('counts characters, not UTF-16 units, when cutting', () => {
    useProblems.getState().addError('🙂'.repeat(301));
    expect(useProblems.getState().errors[0].text).toBe('🙂'.repeat(300));
  });

  it('records errors and rejections that nothing handled', () => {
    installErrorHooks();
    window.dispatchEvent(new ErrorEvent('error', { message: 'x is not defined' }));
    const rejection = (reason: unknown) => {
      const e = new Event('unhandledrejection') as Event & { reason: unknown };
      e.reason = reason;
      window.dispatchEvent(e);
    };
    rejection('plain text');
    rejection({ code: 'db', message: 'database: locked' });
    rejection({ some: 'thing' });
    expect(useProblems.getState().errors.map((p) => p.text)).toEqual([
      'x is not defined', 'plain text', 'database: locked', '{"some":"thing"}',
    ]);
  });
});

describe('the bill chain check', () => {
  const answering = (answer: () => Promise<number | null>) => ({ verifyBills: answer });

  it('marks the first changed bill, and clears the mark on a whole chain', async () => {
    await checkBillChain(answering(async () => 42));
    expect(useProblems.getState().chainBroken).toBe(42);
    await checkBillChain(answering(async () => null));
    expect(useProblems.getState().chainBroken).toBeNull();
  });

  it('says nothing in a build without the check, and shows any other failure', async () => {
    await checkBillChain(answering(() => Promise.reject({ code: 'invalid', message: 'not available in this version: verify_bills' })));
    expect(useToasts.getState().toasts).toEqual([]);
    await checkBillChain(answering(() => Promise.reject({ code: 'db', message: 'database: disk I/O error' })));
    expect(useToasts.getState().toasts.map((t) => [t.text, t.tone])).toEqual([['database: disk I/O error', 'error']]);
    expect(useProblems.getState().chainBroken).toBeNull();
  });

  it('starts no call while one runs, and checks once more after it for the changes meanwhile', async () => {
    const answers: Array<(id: number | null) => void> = [];
    const source = { verifyBills: vi.fn(() => new Promise<number | null>((done) => answers.push(done))) };
    const first = checkBillChain(source);
    void checkBillChain(source);
    void checkBillChain(source);
    expect(source.verifyBills).toHaveBeenCalledTimes(1);
    answers[0](7);
    await vi.waitFor(() => expect(source.verifyBills).toHaveBeenCalledTimes(2));
    expect(useProblems.getState().chainBroken).toBe(7);
    answers[1](null);
    await first;
    expect(source.verifyBills).toHaveBeenCalledTimes(2);
    expect(useProblems.getState().chainBroken).toBeNull();
    await checkBillChain(answering(async () => 3));  // a call after the end runs at once
    expect(useProblems.getState().chainBroken).toBe(3);
  });
});

describe('toasts', () => {
  it('keeps at most three; the fourth pushes out the oldest', () => {
    const show = useToasts.getState().show;
    ['a', 'b', 'c', 'd'].forEach((t) => show(t));
    expect(useToasts.getState().toasts.map((t) => t.text)).toEqual(['b', 'c', 'd']);
  });

  it('makes every error toast a problem, and no ok toast', () => {
    const show = useToasts.getState().show;
    show('Saved');
    show('Low stock: Tea (2 pcs left)', 'error');
    expect(useProblems.getState().errors.map((p) => p.text)).toEqual(['Low stock: Tea (2 pcs left)']);
    expect(useToasts.getState().toasts.map((t) => t.tone)).toEqual(['ok', 'error']);
  });

  it('removes each toast by its id after 1600 ms (ok) or 3200 ms (error)', () => {
    const show = useToasts.getState().show;
    show('ok one');
    show('bad one', 'error');
    vi.advanceTimersByTime(1600);
    expect(useToasts.getState().toasts.map((t) => t.text)).toEqual(['bad one']);
    vi.advanceTimersByTime(1600);
    expect(useToasts.getState().toasts).toEqual([]);
  });
});
