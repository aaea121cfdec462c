import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { installBackend } from '../core/api';
import '../core/groups';
import { useLang } from '../core/i18n';
import { useShop } from '../core/shop';
import { useWaStatus } from '../core/wa';
import { useToasts } from '../core/problems';
import { defaultWaSettings } from '../core/mock/wa';
import { waEn } from './dict';
import { WhatsAppScreen } from './WhatsAppScreen';

const saves: Record<string, unknown>[] = [];

beforeEach(() => {
  saves.length = 0;
  useLang.setState({ lang: 'en', langChosen: true });
  useShop.setState({ shop: { name: 'Test', setupDone: true, displayOnStart: false, phone: '9876543210' } });
  useWaStatus.setState({ status: null, missing: false });
  installBackend({
    waSettings: async () => ({ ...defaultWaSettings(), autoReminders: true }),
    waSaveSettings: async (s) => {
      saves.push(s as never);
      return s as never;
    },
    waStatus: async () => { throw { code: 'invalid', message: 'no' }; },
    loyaltySettings: async () => { throw { code: 'invalid', message: 'no' }; },
  });
});
afterEach(cleanup);

const open = async () => {
  render(<WhatsAppScreen />);
  await screen.findByRole('radio', { name: new RegExp(waEn.waModeCloud) });
};

describe('the WhatsApp screen', () => {
  it('only marks "Business API" without an id as changed; Save then sends the record', async () => {
    await open();
    await act(async () => fireEvent.click(screen.getByRole('radio', { name: new RegExp(waEn.waModeCloud) })));
    expect(saves).toEqual([]);
    await act(async () => fireEvent.click(screen.getByRole('button', { name: 'Save' })));
    expect(saves[0]).toMatchObject({ mode: 'cloud' });
  });

  it('reads "Only if they owe at least" as rupees with grouping', async () => {
    await open();
    await act(async () => fireEvent.click(screen.getByRole('tab', { name: waEn.waTabSend })));
    for (const [typed, paise] of [['1,500', 150000], ['12.5', 1250], ['abc', 0]] as const) {
      fireEvent.change(screen.getByLabelText(waEn.waRemindMinDue), { target: { value: typed } });
      await act(async () => fireEvent.click(screen.getByRole('button', { name: 'Save' })));
      expect(saves.at(-1)?.remindMinDuePaise).toBe(paise);
    }
    expect(screen.getByText(waEn.waLoyaltyOff)).toBeTruthy();
  });

  it('says when a test goes when quiet hours hold it, and that it goes at once when they do not', async () => {
    const hour = new Date().getHours();
    const quiet = { quietFrom: hour, quietTo: (hour + 1) % 24 };
    let settings = { ...defaultWaSettings(), mode: 'linked' };
    settings = { ...settings, linked: { ...settings.linked, ...quiet } };
    installBackend({
      waSettings: async () => settings,
      waEnqueue: async () => [{ id: 1, outcome: 'queued' }],
      waStatus: async () => { throw { code: 'invalid', message: 'no' }; },
      loyaltySettings: async () => { throw { code: 'invalid', message: 'no' }; },
    });
    const shown = () => useToasts.getState().toasts.map((x) => x.text);
    await open();
    await act(async () => fireEvent.click(screen.getByRole('tab', { name: waEn.waTabSend })));
    await act(async () => fireEvent.click(screen.getByRole('button', { name: waEn.waSendTest })));
    const until = new Date();
    until.setHours(quiet.quietTo, 0, 0, 0);
    if (until.getTime() <= Date.now()) until.setDate(until.getDate() + 1);
    const time = new Intl.DateTimeFormat('en-IN', { hour: 'numeric', minute: '2-digit' }).format(until);
    expect(shown()).toContain(waEn.waTestQueuedQuiet.replace('{time}', time));
    settings = { ...settings, linked: { ...settings.linked, quietFrom: 0, quietTo: 0 } };
    await act(async () => fireEvent.click(screen.getByRole('button', { name: waEn.waSendTest })));
    expect(shown()).toContain(waEn.waTestQueued);
  });
});
