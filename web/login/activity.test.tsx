// @vitest-environment jsdom
import { act, cleanup, fireEvent, render, screen, within } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { installBackend } from '../core/api';
import type { AuditEntry } from '../core/contract';
import '../core/groups';
import { t, useLang } from '../core/i18n';
import { useProblems } from '../core/problems';
import { settingsSections } from '../core/registry';
import { useShop } from '../core/shop';
import { ActivityLogSection } from './ActivityLog';
import { activityLine } from './activity';

const row = (id: number, action = 'drawer.open', extra: Partial<AuditEntry> = {}): AuditEntry => ({
  id, timestamp: 1_765_000_000_000 + id * 60_000, action, entity: 'drawer', entityId: null, detail: '{}', user: '', ...extra,
});

let log: AuditEntry[];
let asked: [number, number][];

beforeEach(() => {
  useLang.setState({ lang: 'en', langChosen: true });
  useProblems.setState({ chainBroken: null });
  log = Array.from({ length: 120 }, (_, i) => row(i + 1));
  asked = [];
  installBackend({
    auditLog: async (limit, offset) => {
      asked.push([limit as number, offset as number]);
      return [...log].sort((a, b) => b.id - a.id).slice(offset as number, (offset as number) + (limit as number));
    },
  });
});
afterEach(cleanup);

const shownIds = () => screen.getAllByRole('row').slice(1).map((r) => within(r).getAllByRole('cell')[3].textContent);

describe('the activity log page', () => {
  it('shows pages of 50 newest first and asks for more while a page comes back full', async () => {
    log = log.map((r) => ({ ...r, entity: 'bill', action: 'bill.create', entityId: r.id }));
    render(<ActivityLogSection />);
    await screen.findByText('#120');
    expect(shownIds().slice(0, 2)).toEqual(['#120', '#119']);
    expect(shownIds()).toHaveLength(50);
    // A bill made while the first page is on screen pushes the older rows down one place.
    log.push({ ...row(121, 'bill.create'), entity: 'bill', entityId: 121 });
    await act(async () => fireEvent.click(screen.getByRole('button', { name: 'Show older' })));
    // The row seen twice is shown once, and none is skipped.
    expect(shownIds()).toHaveLength(99);
    expect(shownIds().at(-1)).toBe('#22');
    await act(async () => fireEvent.click(screen.getByRole('button', { name: 'Show older' })));
    expect(asked).toEqual([[50, 0], [50, 50], [50, 99]]);
    expect(shownIds()).toEqual(Array.from({ length: 120 }, (_, i) => `#${120 - i}`));
    expect(screen.queryByRole('button', { name: 'Show older' })).toBeNull();
  });

  it('says when the bill records were changed outside, and when nothing is recorded', async () => {
    log = [];
    useProblems.setState({ chainBroken: 7 });
    render(<ActivityLogSection />);
    await screen.findByText('Nothing has been recorded yet.');
    expect(screen.getByRole('alert').textContent).toContain('from bill 7');
  });

  it('is listed under staff after the staff page, in the selling order, with the loyalty page as loyalty', () => {
    useShop.setState({ shop: { name: 'Test', businessKind: 'kirana', modulesOn: ['salesmen'], modulesOff: [] } as never });
    const ids = (group: string) => settingsSections().filter((s) => s.group === group).map((s) => s.id);
    expect(ids('setGroupStaff')).toEqual(['users', 'activity']);
    expect(ids('setGroupSelling')).toEqual(['rules', 'offers', 'sale', 'loyalty', 'salesmen']);
  });
});

describe('a row in words', () => {
  it.each([
    [row(1, 'bill.edit', { entity: 'bill', entityId: 12, detail: '{"by":"Ravi","from":50000,"to":45000}' }),
      { what: 'Bill changed', who: 'Ravi', details: '#12 · ₹500.00 → ₹450.00' }],
    [row(2, 'item.stock', { entity: 'item', entityId: 3, detail: '{"from":4,"reason":"manual","to":10}' }),
      { what: 'Stock changed', who: '', details: '#3 · 4 → 10 · manual' }],
    [row(3, 'user.pin_wrong', { entity: 'counter_user', entityId: 2, user: 'Sita' }),
      { what: 'Wrong PIN typed', who: 'Sita', details: '' }],
    [row(4, 'item.import', { entity: 'item', detail: '{"added":5,"skipped":1,"updated":2}' }),
      { what: 'Products imported', details: '5 added, 2 updated, 1 skipped' }],
    [row(5, 'wa.optout', { entity: 'phone', detail: 'not json' }), { what: 'wa.optout', details: '' }],
  ])('%#', (entry, words) => {
    expect(activityLine(entry, t)).toMatchObject(words);
  });

  it('has Hindi words for every action', () => {
    useLang.setState({ lang: 'hi' });
    expect(activityLine(row(1, 'user.pin_wrong'), t).what).toBe('गलत PIN डाला');
    // The stored mode and the core's stand-in name read in the screen's words too.
    expect(activityLine(row(2, 'bill.create', { entity: 'bill', entityId: 4, user: 'Owner', detail: '{"mode":"UDHAAR","total":2737}' }), t))
      .toMatchObject({ who: 'मालिक', details: '#4 · ₹27.37 · उधार' });
  });
});
