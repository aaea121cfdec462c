// The customer open on the khata screen follows the cloud copy: a pull that
// brings their entries shows them without opening the customer again.
import { act, cleanup, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { afterEach, expect, it } from 'vitest';
import { installBackend } from '../core/api';
import { useLang } from '../core/i18n';
import { OWNER_PERMS, useSession } from '../core/session';
import { useSync } from '../core/sync';
import type { CustomerLedger, KhataBook, LedgerEntry } from '../core/contract';
import { CustomersScreen } from './CustomersScreen';
import './group';

afterEach(cleanup);

it('reads the open customer again when a pull brings new entries', async () => {
  Element.prototype.scrollIntoView ??= () => {};
  useLang.setState({ lang: 'en', langChosen: true });
  useSession.setState({ info: { usersEnabled: false, locked: false, user: null, perms: OWNER_PERMS } } as never);
  const entry = (id: number, amountPaise: number, note: string): LedgerEntry => ({
    id, timestamp: Date.UTC(2026, 11, 10 + id), kind: 'GAVE', amountPaise, note, billId: null, billLabel: '', balanceAfterPaise: 0,
  });
  let entries = [entry(1, 50000, 'rice')];
  const ledger = (): CustomerLedger => ({
    customer: { id: 7, name: 'Kamla Devi', phone: '9876500077', balancePaise: entries.reduce((s, e) => s + e.amountPaise, 0), lastVisit: 0, billCount: 0 },
    address: '', openingPaise: 0, entries, lastPaidAt: 0, dueSince: 0, paysEveryDays: null,
  });
  const book: KhataBook = {
    rows: [{ id: 7, name: 'Kamla Devi', phone: '9876500077', balancePaise: 50000, lastVisit: 0, days: 0, bucket: '', overdue: false, remindedAt: 0 }],
    duePaise: 50000, dueCount: 1, overduePaise: 0, overdueCount: 0, advancePaise: 0, advanceCount: 0, collectedMonthPaise: 0, givenMonthPaise: 0, buckets: [],
  };
  installBackend({ khataBook: async () => book, customerLedger: async () => ledger() } as never);
  render(<CustomersScreen />);
  fireEvent.click(await screen.findByRole('button', { name: /Kamla Devi/ }));
  await screen.findByText('rice');
  entries = [...entries, entry(2, 20000, 'dal from the phone')];
  act(() => useSync.setState((s) => ({ version: s.version + 1 })));
  await waitFor(() => expect(screen.getByText('dal from the phone')).toBeTruthy());
});
