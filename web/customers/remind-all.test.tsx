import { act, cleanup, render, screen } from '@testing-library/react';
import { afterEach, describe, expect, it } from 'vitest';
import '../core/groups';
import { useShop } from '../core/shop';
import { useWaStatus } from '../core/wa';
import type { KhataRow } from '../core/contract';
import { RemindAllDialog } from './RemindAllDialog';
import { useRemindAll } from './remind';

afterEach(cleanup);

const row = (id: number): KhataRow => ({
  id, name: `C${id}`, phone: `98765000${id}1`, balancePaise: 5000, lastVisit: 0, days: 40, bucket: 'FRESH', overdue: true, remindedAt: 0,
});

describe('remind all', () => {
  it('offers to queue only while a reminder is left, and then says what it did', () => {
    useShop.setState({ shop: { name: 'S' } as never });
    useWaStatus.setState({ status: { mode: 'linked' } as never });
    const rows = [row(1), row(2)];
    render(<RemindAllDialog rows={rows} onClose={() => {}} />);
    expect(screen.getByRole('button', { name: 'Queue all 2 reminders' })).toBeTruthy();
    act(() => useRemindAll.setState({ sent: new Set([1, 2]), result: '2 reminders queued' }));
    expect(screen.queryByRole('button', { name: /Queue all/ })).toBeNull();
    expect(screen.getByRole('status').textContent).toBe('2 reminders queued');
  });
});
