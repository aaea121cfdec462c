// The sync and help dialogs and the data check result against a fake facade.
import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { errorText, installBackend } from '../core/api';
import { useAuth } from '../core/auth';
import type { SyncStatus } from '../core/contract';
import '../core/groups';
import { useProblems } from '../core/problems';
import { DataCheckResult, HelpDialog, SyncDialog } from './SupportDialogs';
import { useSync } from '../core/sync';
import type { DataCheck } from './support';

const NO_DEVICE_CODE = 'this computer has no device code yet: connect to the internet so that it registers with the shop';
const status = (over: Partial<SyncStatus> = {}): SyncStatus => ({ blocked: '', waiting: [], total: 0, ...over });

function setOnline(on: boolean) {
  Object.defineProperty(navigator, 'onLine', { value: on, configurable: true });
}

const flush = () => act(async () => {
  for (let i = 0; i < 5; i++) await Promise.resolve();
});

afterEach(() => {
  cleanup();
  setOnline(true);
  useSync.setState({ upload: null, error: null, lastPushAt: 0, pulling: false });
  useAuth.setState({ uid: null });
});

describe('the sync dialog', () => {
  let answer: SyncStatus;
  let reads: number;
  beforeEach(() => {
    reads = 0;
    installBackend({
      syncStatus: async () => {
        reads += 1;
        return answer;
      },
    });
  });

  it.each([
    ['held back by the first download', status({ blocked: 'first_download', total: 3 }), true, 'Kept on this PC: 3', "The shop's first download isn't finished yet."],
    ['held back with nothing waiting', status({ blocked: 'not_logged_in' }), true, "This computer doesn't sync with the cloud right now", "Log in with the shop's number to sync."],
    ['held back for the device code', status({ blocked: NO_DEVICE_CODE, total: 2 }), true, 'Kept on this PC: 2', "Log in with the shop's number to sync."],
    ['held back for the install id', status({ blocked: 'no_install_id' }), true, "This computer doesn't sync with the cloud right now", "Log in with the shop's number to sync."],
    ['offline with changes waiting', status({ total: 5 }), false, 'Waiting: 5 · they go up when the internet is back', null],
    ['all up', status(), true, 'Everything is saved to the cloud', null],
  ])('%s', async (_name, s, online, headline, reason) => {
    answer = s;
    setOnline(online);
    render(<SyncDialog onClose={() => {}} onHelp={() => {}} />);
    await flush();
    expect(screen.getByTestId('sync-headline').textContent).toBe(headline);
    if (reason) expect(screen.getByText(reason)).toBeTruthy();
    expect((screen.getByRole('button', { name: 'Sync now' }) as HTMLButtonElement).disabled).toBe(!online);
  });

  it("says once, in the screen's words, why uploads wait when the upload failed for that reason", async () => {
    answer = status({ blocked: NO_DEVICE_CODE, total: 2 });
    useSync.setState({ error: errorText({ code: 'invalid', message: NO_DEVICE_CODE }) });
    render(<SyncDialog onClose={() => {}} onHelp={() => {}} />);
    await flush();
    expect(screen.getAllByText("Log in with the shop's number to sync.")).toHaveLength(1);
    expect(screen.queryByRole('alert')).toBeNull();
    expect(document.body.textContent).not.toContain('device code');
  });

  it('lists each kind waiting with its oldest change and its failed tries', async () => {
    answer = status({
      total: 4,
      waiting: [
        { kind: 'bill', count: 3, oldestMs: Date.UTC(2026, 11, 10, 6, 30), attempts: 2, lastError: 'quota exceeded' },
        { kind: 'stock', count: 1, oldestMs: 0, attempts: 1, lastError: '' },
      ],
    });
    render(<SyncDialog onClose={() => {}} onHelp={() => {}} />);
    await flush();
    const items = screen.getAllByRole('listitem').map((li) => li.textContent);
    expect(items[0]).toMatch(/^Bills3Oldest from 10 Dec.+2 tries failed: quota exceeded$/);
    expect(items[1]).toBe('Stock changes11 try failed');
  });

  it('runs the lent upload for the signed-in account, then reads the status again; a failure shows', async () => {
    answer = status({ total: 2 });
    useAuth.setState({ uid: 'u1' });
    const upload = vi.fn().mockResolvedValueOnce({ held: 0, waiting: '' }).mockRejectedValueOnce({ code: 'unavailable', message: 'the service is down' });
    useSync.setState({ upload });
    render(<SyncDialog onClose={() => {}} onHelp={() => {}} />);
    await flush();
    expect(reads).toBe(1);
    answer = status();
    fireEvent.click(screen.getByRole('button', { name: 'Sync now' }));
    await flush();
    expect(upload).toHaveBeenCalledWith('u1');
    expect(reads).toBe(2);
    expect(screen.getByTestId('sync-headline').textContent).toBe('Everything is saved to the cloud');
    expect(useSync.getState().lastPushAt).toBeGreaterThan(0);

    fireEvent.click(screen.getByRole('button', { name: 'Sync now' }));
    await flush();
    expect(screen.getByRole('alert').textContent).toBe('Sync problem: the service is down');
  });

  it('shows a round the loop runs by itself as running, and offers no second one', async () => {
    answer = status({ total: 1 });
    useSync.setState({ pulling: true });
    render(<SyncDialog onClose={() => {}} onHelp={() => {}} />);
    await flush();
    const button = screen.getByRole('button', { name: 'Syncing…' }) as HTMLButtonElement;
    expect(button.disabled).toBe(true);
    act(() => useSync.setState({ pulling: false }));
    expect((screen.getByRole('button', { name: 'Sync now' }) as HTMLButtonElement).disabled).toBe(false);
  });

  it('keeps the last upload time when records were held back', async () => {
    answer = status({ blocked: 'first_download', total: 2 });
    useAuth.setState({ uid: 'u1' });
    useSync.setState({ upload: async () => ({ held: 2, waiting: 'first_download' }) });
    render(<SyncDialog onClose={() => {}} onHelp={() => {}} />);
    await flush();
    fireEvent.click(screen.getByRole('button', { name: 'Sync now' }));
    await flush();
    expect(useSync.getState()).toMatchObject({ lastPushAt: 0, error: null });
    expect(screen.getByText('Last upload').nextElementSibling?.textContent).toBe('—');
  });
});

describe('the data check result', () => {
  const check = (n: number): DataCheck => ({
    at: 1, days: 7, bills: 2, billsPaise: 150_050, entries: 1,
    diffs: Array.from({ length: n }, (_, i) => ({ what: 'bill' as const, label: String(i + 1), problem: 'amount' as const, herePaise: 100, cloudPaise: 150 })),
  });

  it('lists every one of 20 differences, with both amounts', () => {
    render(<DataCheckResult check={check(20)} />);
    const items = screen.getAllByRole('listitem');
    expect(items).toHaveLength(20);
    expect(items[19].textContent).toBe('Bill 20: ₹1.00 here, ₹1.50 in the cloud');
    expect(screen.getByText('20 differences with the cloud (last 7 days):')).toBeTruthy();
  });

  it('gives the figures when both sides agree', () => {
    render(<DataCheckResult check={check(0)} />);
    expect(screen.getByRole('status').textContent).toBe('Same as the cloud: 2 bills (₹1,500.50) and 1 udhaar entries of the last 7 days.');
  });
});

describe('the help dialog in a plain browser', () => {
  afterEach(() => useProblems.setState({ errors: [] }));

  it("reports this page's last 8 problems, offers no data check, and sends the whole report to WhatsApp", async () => {
    const opened: string[] = [];
    installBackend({
      openWhatsApp: async (url) => {
        opened.push(url);
      },
    });
    useProblems.setState({ errors: Array.from({ length: 12 }, (_, i) => ({ at: 1, text: `problem ${i}` })) });
    render(<HelpDialog onClose={() => {}} />);
    await flush();
    const report = screen.getByTestId('support-report').textContent ?? '';
    expect(report.startsWith('Tavrelon POS (preview)\n')).toBe(true);
    expect(report).toContain('problem 4');
    expect(report).not.toContain('problem 3\n');
    expect(screen.queryByRole('button', { name: 'Check data with the cloud' })).toBeNull();
    expect(screen.queryByRole('button', { name: 'Clear the list' })).toBeNull();
    fireEvent.click(screen.getByRole('button', { name: 'Send on WhatsApp' }));
    await flush();
    expect(opened).toHaveLength(1);
    expect(opened[0].startsWith('https://wa.me/?text=')).toBe(true);
    expect(decodeURIComponent(opened[0].slice('https://wa.me/?text='.length))).toBe(report);
  });
});
