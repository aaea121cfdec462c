import { beforeEach, describe, expect, it } from 'vitest';
import type { WaSettings } from '../core/contract';
import { useLang, translate } from '../core/i18n';
import '../loyalty/group';
import './group';
import { buildCampaignMessages, flattenBody, readyFor, rewardText } from './campaign';
import { paceNote } from './CampaignWizard';

const SHOP = { name: 'Gupta Store' };
const c = (id: number, name: string, phone: string) => ({ id, name, phone });

beforeEach(() => useLang.setState({ lang: 'en', langChosen: true }));

describe('buildCampaignMessages', () => {
  it('normalises numbers, counts the numberless and keeps one message per number', () => {
    const { messages, noPhone } = buildCampaignMessages(
      SHOP, [c(1, 'Asha Rao', '98765 43210'), c(2, 'Bina', '12345'), c(3, 'Chetan', '+91 98765-43210'), c(4, '', '9123456789')],
      'Hi {name} from {shop}', {},
    );
    expect(noPhone).toBe(1);
    expect(messages.map((m) => [m.customerId, m.phone, m.body])).toEqual([
      [1, '919876543210', 'Hi Asha from Gupta Store'],
      [4, '919123456789', 'Hi Valued Customer from Gupta Store'],
    ]);
    expect(messages[0]).toMatchObject({ templateParams: ['Asha', 'Gupta Store', 'Hi Asha from Gupta Store'], dedupeKey: '', refId: 0 });
  });

  it('drops the lines of the ready offer whose values are empty', () => {
    const text = translate('en', 'ctplText_offer');
    const { messages } = buildCampaignMessages(SHOP, [c(1, 'Asha', '9876543210')], text, { offer: '  ', code: '', expiry: '' });
    expect(messages[0].body).toBe('Hi Asha! 🎉\nSee you soon!');
    const full = buildCampaignMessages(SHOP, [c(1, 'Asha', '9876543210')], text, { offer: '10% off', code: 'SAVE10', expiry: '2026-03-05' });
    expect(full.messages[0].body).toBe('Hi Asha! 🎉\nGupta Store has a special offer for you: 10% off\nCoupon code: SAVE10\nValid till 5 Mar 2026\nSee you soon!');
  });

  it('sends a long body whole and cuts only its flattened template value', () => {
    const long = `Hi {name}\n\n${'word '.repeat(250)}`;
    const { messages } = buildCampaignMessages(SHOP, [c(1, 'Asha', '9876543210')], long, {}, (x) => `k:${x.id}`);
    expect(messages[0].body.length).toBeGreaterThan(900);
    expect(messages[0].templateParams[2]).toHaveLength(900);
    expect(messages[0].templateParams[2].startsWith('Hi Asha word word')).toBe(true);
    expect(messages[0].dedupeKey).toBe('k:1');
  });

  it('fills the automation values and carries the reference', () => {
    const { messages } = buildCampaignMessages(
      SHOP, [{ ...c(1, 'Asha', '9876543210'), refId: 42, friend: ' Ravi  Kumar ' }],
      '{name} {friend} {visits} {reward}', { visits: 5, reward: '₹50 off' },
    );
    expect(messages[0]).toMatchObject({ body: 'Asha Ravi 5 ₹50 off', refId: 42 });
  });
});

describe('the small texts', () => {
  it.each([
    [{ rewardKind: 'percent', rewardValue: 10 }, '10% off'],
    [{ rewardKind: 'flat', rewardValue: 5000 }, '₹50 off'],
    [{ rewardKind: 'flat', rewardValue: 1250 }, '₹12.50 off'],
    [{ rewardKind: '', rewardValue: 10 }, ''],
  ])('rewardText %j', (a, want) => expect(rewardText(a)).toBe(want));

  it('flattens line breaks and runs of white space', () => {
    expect(flattenBody('  a \n\n b\t\tc  ')).toBe('a b c');
  });

  it('picks the ready message by audience', () => {
    expect(['at_risk', 'lost', 'vip', 'regular', 'birthday', 'new', ''].map(readyFor))
      .toEqual(['missYou', 'missYou', 'thanks', 'thanks', 'birthday', 'offer', 'offer']);
  });

  const wa = (mode: string, dailyLimit: number) => {
    const p = { dailyLimit, stopFooter: true } as WaSettings['linked'];
    return { mode, linked: p, webjs: p, cloudLimits: p } as WaSettings;
  };
  it.each([
    ['linked', 0, 250, 'campPaceToday', undefined],
    ['linked', 100, 250, 'campPaceDays', { limit: 100, days: 3 }],
    ['linked', 100, 100, 'campPaceToday', undefined],
    ['cloud', 100, 250, 'campCloudCost', { n: 250 }],
    ['off', 100, 250, 'campWaOff', undefined],
  ])('pacing in %s at %i a day for %i messages', (mode, limit, n, key, values) => {
    expect(paceNote(wa(mode, limit), n)).toEqual(values ? { key, values } : { key });
  });
});
