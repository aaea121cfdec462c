import { cleanup, fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { installBackend } from '../core/api';
import type { CampaignDetail, WaSettings } from '../core/contract';
import { translate, useLang } from '../core/i18n';
import { useToasts } from '../core/problems';
import { useShop } from '../core/shop';
import { useWaStatus } from '../core/wa';
import { useLoyaltySettings } from '../loyalty/messages';
import '../catalog/group';
import '../loyalty/group';
import './group';
import { AutomationCard } from './AutomationCard';
import { auto } from './fixtures';
import { CampaignDrawer } from './CampaignDrawer';
import { CampaignWizard } from './CampaignWizard';
import { JoinPoster } from './JoinPoster';

const protection = { dailyLimit: 100, stopFooter: true } as WaSettings['linked'];
const WA = { mode: 'linked', paused: false, linked: protection, webjs: protection, cloudLimits: protection } as WaSettings;
const toasts = () => useToasts.getState().toasts.map((t) => [t.text, t.tone]);
const NOT_BUILT = () => Promise.reject({ code: 'invalid', message: 'not here' });

beforeEach(() => {
  useLang.setState({ lang: 'en', langChosen: true });
  useToasts.setState({ toasts: [] });
  useShop.setState({ shop: { name: 'Gupta Store', setupDone: true, displayOnStart: false, phone: '' } });
  useLoyaltySettings.setState({ settings: null });
});
afterEach(cleanup);

describe('the campaign wizard', () => {
  const backend = (send: () => Promise<unknown>) => {
    const sent = vi.fn(send);
    installBackend({
      crmDashboard: NOT_BUILT, waSettings: async () => WA, loyaltySettings: NOT_BUILT,
      crmCustomers: async () => [
        { id: 1, name: 'Asha Rao', phone: '98765 43210' }, { id: 2, name: 'Bina', phone: '12345' },
      ] as never,
      campaignSend: sent as never,
    });
    return sent;
  };
  const toSend = async () => {
    await waitFor(() => expect(document.querySelector('[data-who-count]')?.textContent).toBe('1 customer will get the message · Left out (no mobile number): 1'));
    fireEvent.click(screen.getByRole('button', { name: 'Next' }));
    fireEvent.click(screen.getByRole('button', { name: 'Next' }));
    return screen.findByRole('button', { name: 'Send to 1 customer' });
  };

  it('sends the built messages once and shows the done view', async () => {
    const sent = backend(async () => ({ campaignId: 7, queued: 1, duplicate: 0, optedOut: 0, notCustomer: 0, invalid: 0 }));
    const onSent = vi.fn();
    render(<CampaignWizard audience="new" onClose={() => undefined} onSent={onSent} />);
    const button = await toSend();
    expect(screen.getByText(/Messages go out slowly/)).toBeTruthy();
    fireEvent.click(button);
    fireEvent.click(button);
    fireEvent.click(await screen.findByRole('button', { name: 'See results' }));
    expect(onSent).toHaveBeenCalledWith(7);
    expect(sent).toHaveBeenCalledTimes(1);
    const [campaign, messages] = sent.mock.calls[0] as unknown as [Record<string, unknown>, { phone: string; body: string }[]];
    expect(campaign).toMatchObject({ kind: 'campaign', audience: 'new', windowDays: 14, message: expect.stringContaining('{offer}') });
    expect(String(campaign.name)).toMatch(/^Special offer · /);
    expect(messages).toEqual([expect.objectContaining({ phone: '919876543210', body: 'Hi Asha! 🎉\nSee you soon!' })]);
  });

  it('leaves for the campaigns list on a partly sent campaign, and stays on a plain refusal', async () => {
    backend(() => Promise.reject({ code: 'conflict', message: '1 of 2 messages were handed to the queue; the rest failed: disk full' }));
    const onSent = vi.fn();
    render(<CampaignWizard audience="" onClose={() => undefined} onSent={onSent} />);
    fireEvent.click(await toSend());
    await waitFor(() => expect(onSent).toHaveBeenCalledTimes(1));
    expect(toasts()).toEqual([['1 of 2 messages were handed to the queue; the rest failed: disk full', 'error']]);
    cleanup();

    backend(() => Promise.reject({ code: 'invalid', message: 'automatic WhatsApp is off (Settings → WhatsApp)' }));
    const again = vi.fn();
    render(<CampaignWizard audience="" onClose={() => undefined} onSent={again} />);
    fireEvent.click(await toSend());
    expect((await screen.findByRole('alert')).textContent).toBe('automatic WhatsApp is off (Settings → WhatsApp)');
    expect(again).not.toHaveBeenCalled();
    expect(screen.getByRole('button', { name: 'Send to 1 customer' })).toBeTruthy();
  });
});

describe('the campaign drawer', () => {
  it('counts came-back recipients from the campaign and filters rows by their visit', async () => {
    const row = (customerId: number, outcome: string, status: string, cameBackAt: number) =>
      ({ customerId, name: `C${customerId}`, phone: '', outcome, status, sentAt: 0, cameBackAt, spendPaise: 12345 });
    const detail: CampaignDetail = {
      campaign: { id: 1, kind: 'campaign', name: 'Diwali', audience: '', message: '', offer: '', couponCode: '', windowDays: 14, createdAt: 0,
        results: { queued: 2, sent: 1, failed: 0, skipped: 0, cameBack: 1, revenuePaise: 12345 } },
      recipients: [row(1, 'queued', 'sent', 5), row(2, 'queued', 'pending', 0), row(3, 'duplicate', '', 9)],
    };
    installBackend({ campaignDetail: async () => detail });
    render(<CampaignDrawer campaignId={1} onClose={() => undefined} />);
    fireEvent.click(await screen.findByRole('button', { name: 'Came back (1)' }));
    const list = screen.getByRole('list');
    expect(within(list).getAllByRole('listitem').map((li) => li.textContent)).toEqual([
      expect.stringContaining('C1Sent₹123came'), expect.stringContaining('C3Already sent'),
    ]);
    expect(screen.getByRole('button', { name: 'Everyone (3)' })).toBeTruthy();
  });
});

describe('an automation card', () => {
  const save = vi.fn(async (a: unknown) => a);
  beforeEach(() => {
    save.mockClear();
    installBackend({ automationSave: save as never });
  });
  const card = (a = auto('win_back'), footer = true) =>
    render(<AutomationCard automation={a} footerWanted={footer} repliesNotRead={false} onSaved={() => undefined} />);

  it('marks a win-back timing of 5 and refuses to switch on', async () => {
    card();
    fireEvent.change(screen.getByLabelText('Days since the last visit'), { target: { value: '5' } });
    expect(screen.getByText('Between 14 and 180 days')).toBeTruthy();
    expect((screen.getByRole('button', { name: 'Save changes' }) as HTMLButtonElement).disabled).toBe(true);
    fireEvent.click(screen.getByRole('switch'));
    expect(toasts()).toEqual([['Between 14 and 180 days', 'error']]);
    expect(save).not.toHaveBeenCalled();
  });

  it('asks for the stamp reward first, whichever field is at fault, and saves ₹1 as 100 paise', async () => {
    card(auto('stamps', { days: 5 }));
    fireEvent.click(screen.getByRole('switch'));
    fireEvent.click(screen.getByRole('button', { name: '₹ off' }));
    fireEvent.change(screen.getByLabelText('Reward'), { target: { value: '1' } });
    fireEvent.change(screen.getByLabelText('Visits needed for a reward'), { target: { value: '1' } });
    fireEvent.click(screen.getByRole('switch'));
    expect(toasts().map(([t]) => t)).toEqual(['Set the reward first (₹ off or % off)', 'Set the reward first (₹ off or % off)']);
    fireEvent.change(screen.getByLabelText('Visits needed for a reward'), { target: { value: '5' } });
    fireEvent.click(screen.getByRole('switch'));
    await waitFor(() => expect(save).toHaveBeenCalledTimes(1));
    expect(save.mock.calls[0][0]).toMatchObject({ enabled: true, rewardKind: 'flat', rewardValue: 100, days: 5 });
    await waitFor(() => expect(toasts().at(-1)).toEqual(['Automation switched on', 'ok']));
  });

  it('fills empty rating replies when feedback is switched on, and leaves them when it is switched off', async () => {
    const stored = vi.fn(async (g: unknown) => g);
    const grow = { googleReviewLink: '', thanksMessage: '', sorryMessage: 'Sorry!', joinEnabled: false, joinWord: 'JOIN', joinMessage: '', joinLoyalty: false };
    installBackend({ automationSave: save as never, growSettings: async () => grow, growSaveSettings: stored as never });
    card(auto('feedback', { days: 2 }));
    fireEvent.click(screen.getByRole('switch'));
    await waitFor(() => expect(stored).toHaveBeenCalledTimes(1));
    expect(stored.mock.calls[0][0]).toEqual({ ...grow, thanksMessage: translate('en', 'fbStdThanks') });
    cleanup();
    card(auto('feedback', { days: 2, enabled: true }));
    fireEvent.click(screen.getByRole('switch'));
    await waitFor(() => expect(save).toHaveBeenCalledTimes(2));
    expect(stored).toHaveBeenCalledTimes(1);
  });

  it('shows the stop line but on feedback, and a never-sent footer disabled at 0', () => {
    card(auto('birthday', { days: 0 }));
    expect(document.querySelector('[data-stop]')).not.toBeNull();
    const footer = document.querySelector<HTMLButtonElement>('[data-footer]')!;
    expect(footer.disabled).toBe(true);
    expect(footer.textContent).toBe('Sent (30 days)0Came back0Sales₹0');
    cleanup();
    card(auto('feedback', { days: 2 }));
    expect(document.querySelector('[data-stop]')).toBeNull();
  });
});

describe('the join poster', () => {
  it('prints the linked number and shows the QR as a picture', async () => {
    const qr = vi.fn(async () => '<svg xmlns="http://www.w3.org/2000/svg"><rect/></svg>');
    installBackend({ growQr: qr as never, waStatus: async () => ({ mode: 'linked', link: { me: '919876543210' } }) as never });
    useWaStatus.setState({ status: { mode: 'linked', link: { me: '919876543210' } } as never });
    render(<JoinPoster word="JOIN" onClose={() => undefined} />);
    await waitFor(() => expect(document.querySelector('[data-poster] img')).not.toBeNull());
    const img = document.querySelector<HTMLImageElement>('[data-poster] img')!;
    expect(img.src.startsWith('data:image/svg+xml')).toBe(true);
    expect(document.querySelector('[data-poster] svg')).toBeNull();
    expect(screen.getByText(/WhatsApp \+91 9876543210 · Reply STOP/)).toBeTruthy();
    expect(qr).toHaveBeenCalledWith('https://wa.me/919876543210?text=JOIN%20Gupta%20Store');
  });

  it('tells a shop without a number what to do', async () => {
    installBackend({ growQr: NOT_BUILT, waStatus: NOT_BUILT });
    useWaStatus.setState({ status: null });
    useShop.setState({ shop: { name: 'Gupta Store', setupDone: true, displayOnStart: false, phone: '09876543210' } });
    render(<JoinPoster word="JOIN" onClose={() => undefined} />);
    expect(screen.getByText(/No WhatsApp number yet/)).toBeTruthy();
    expect((screen.getByRole('button', { name: 'Print' }) as HTMLButtonElement).disabled).toBe(true);
  });
});
