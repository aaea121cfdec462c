import { describe, expect, it } from 'vitest';
import type { Automation } from '../core/contract';
import { auto } from './fixtures';
import { cardState, couponText, joinLink, joinNumber, joinWordText, posterPhone, typedMessage, worked } from './automation';

describe('an automation card\'s state', () => {
  const edited = (saved: Automation, patch: Partial<ReturnType<typeof cardState>>, edit: Partial<Automation> = {}) => {
    const s = cardState(saved);
    return worked({ ...s, ...patch, edit: { ...s.edit, ...edit } }, saved);
  };

  it('checks the timing against the kind\'s limits', () => {
    expect(edited(auto('win_back'), { timing: '5' }).timingValid).toBe(false);
    expect(edited(auto('win_back'), { timing: '14' })).toMatchObject({ timingValid: true, changed: true });
    expect(edited(auto('win_back'), { timing: '' }).timingValid).toBe(false);
  });

  it.each([
    ['', '10', false, 10],
    ['percent', '0', false, 0],
    ['flat', '0.5', false, 50],
    ['flat', '1', true, 100],
    ['percent', '100', true, 100],
    ['percent', '101', false, 101],
  ])('a stamps reward of kind %j and value %s: valid %s, %i saved', (kind, value, valid, saved) => {
    const w = edited(auto('stamps', { days: 5 }), { reward: value }, { rewardKind: kind });
    expect(w.rewardValid).toBe(valid);
    expect(w.toSave.rewardValue).toBe(saved);
  });

  it('keeps referral days at 0 and reads back a saved reward and minimum', () => {
    const saved = auto('referral', { days: 0, rewardKind: 'flat', rewardValue: 5000, minBillPaise: 20000 });
    const s = cardState(saved);
    expect(s).toMatchObject({ reward: '50', minBill: '200' });
    expect(worked({ ...s, timing: '9' }, saved)).toMatchObject({ timingValid: true, changed: false, toSave: { days: 0, rewardValue: 5000, minBillPaise: 20000 } });
  });

  it('stores the standard text left as it is as empty', () => {
    expect(typedMessage('Hi {name}', 'Hi {name}')).toBe('');
    expect(typedMessage('Hi {name}!', 'Hi {name}')).toBe('Hi {name}!');
  });
});

describe('the join pieces', () => {
  it('cleans the typed words', () => {
    expect(couponText('bday 10')).toBe('BDAY10');
    expect(joinWordText('join-2024!')).toBe('JOIN2024');
    expect(joinWordText('abcdefghijklmnopqrs')).toBe('ABCDEFGHIJKLMNO');
  });

  it.each([
    ['919876543210', '', '919876543210'],
    ['', '09876543210', null],
    ['', '9876543210', '919876543210'],
    ['', '919876543210', '919876543210'],
    ['', '5876543210', null],
  ])('linked %j with shop phone %j gives %j', (me, phone, want) => expect(joinNumber(me, phone)).toBe(want));

  it('shows and links the number', () => {
    expect(posterPhone('919876543210')).toBe('+91 9876543210');
    expect(joinLink('919876543210', 'JOIN', ' Gupta Store ')).toBe('https://wa.me/919876543210?text=JOIN%20Gupta%20Store');
  });
});
