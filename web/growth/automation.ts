// The automation cards' rules: the kinds with their limits, the edited state
// of one card and what it saves.
import type { LucideIcon } from 'lucide-react';
import { Cake, Gift, MessageSquareHeart, PartyPopper, Repeat2, Stamp } from 'lucide-react';
import type { Automation } from '../core/contract';

export interface Kind {
  kind: string;
  icon: LucideIcon;
  tone: 'accent' | 'danger' | 'brand' | 'info';
  title: string;
  text: string;
  /** The timing field's label; '' for a kind without one. */
  timing: string;
  min: number;
  max: number;
  vars: string;
  reward: boolean;
}

const k = (kind: string, icon: LucideIcon, tone: Kind['tone'], name: string, timing: string, min: number, max: number, vars: string, reward = false): Kind => ({
  kind, icon, tone, title: `auto${name}`, text: `auto${name}Text`, timing, min, max, vars, reward,
});

export const KINDS: Record<string, Kind> = Object.fromEntries([
  k('birthday', Cake, 'accent', 'Birthday', 'autoBirthdayDays', 0, 7, '{name} {shop} {offer} {code}'),
  k('win_back', Repeat2, 'danger', 'WinBack', 'autoWinBackDays', 14, 180, '{name} {shop} {offer} {code}'),
  k('welcome', PartyPopper, 'brand', 'Welcome', 'autoWelcomeDays', 0, 30, '{name} {shop} {offer} {code}'),
  k('feedback', MessageSquareHeart, 'info', 'Feedback', 'autoFeedbackHours', 0, 48, '{name} {shop}'),
  k('stamps', Stamp, 'accent', 'Stamps', 'autoStampsVisits', 2, 50, '{name} {shop} {visits} {reward} {code}', true),
  k('referral', Gift, 'brand', 'Referral', '', 0, 0, '{name} {shop} {friend} {reward} {code}', true),
].map((x) => [x.kind, x]));

export const SECTIONS: { title: string; text: string; kinds: string[]; join?: boolean }[] = [
  { title: 'autoSecTouch', text: 'autoSecTouchText', kinds: ['birthday', 'win_back', 'welcome'] },
  { title: 'autoSecRewards', text: 'autoSecRewardsText', kinds: ['stamps', 'referral'] },
  { title: 'autoSecFeedback', text: 'autoSecFeedbackText', kinds: ['feedback'], join: true },
];

export const OFFER_KINDS = new Set(['birthday', 'win_back', 'welcome']);

export interface CardState {
  edit: Automation;
  timing: string;
  reward: string;
  minBill: string;
}

export function cardState(saved: Automation): CardState {
  const reward = saved.rewardKind === '' || saved.rewardValue === 0 ? ''
    : saved.rewardKind === 'flat' ? String(saved.rewardValue / 100) : String(saved.rewardValue);
  return { edit: saved, timing: String(saved.days), reward, minBill: saved.minBillPaise ? String(saved.minBillPaise / 100) : '' };
}

const number = (text: string) => (text.trim() === '' ? NaN : Number(text));

export function worked(state: CardState, saved: Automation) {
  const kind = KINDS[saved.kind];
  const timing = number(state.timing);
  const timingValid = !kind?.timing || (Number.isInteger(timing) && timing >= kind.min && timing <= kind.max);
  const raw = number(state.reward);
  const rewardValue = Number.isNaN(raw) ? 0 : state.edit.rewardKind === 'flat' ? Math.round(raw * 100) : Math.round(raw);
  const rewardValid = !kind?.reward
    || (state.edit.rewardKind === 'percent' && rewardValue >= 1 && rewardValue <= 100)
    || (state.edit.rewardKind === 'flat' && rewardValue >= 100);
  const minBill = number(state.minBill);
  const toSave: Automation = {
    ...state.edit,
    days: kind?.timing ? (Number.isNaN(timing) ? 0 : timing) : 0,
    rewardValue: kind?.reward ? rewardValue : 0,
    minBillPaise: Number.isNaN(minBill) ? 0 : Math.round(minBill * 100),
  };
  const fields = ['message', 'offer', 'couponCode', 'days', 'rewardKind', 'rewardValue', 'rewardDays', 'minBillPaise'] as const;
  const changed = fields.some((f) => toSave[f] !== saved[f]);
  return { kind, timingValid, rewardValid, toSave, changed };
}

/** The text box shows the standard text when the message is empty; keeping it as it is stays ''. */
export const typedMessage = (typed: string, standard: string) => (typed === standard ? '' : typed);

export const couponText = (typed: string) => typed.toUpperCase().replace(/\s+/g, '').slice(0, 30);
export const joinWordText = (typed: string) => typed.toUpperCase().replace(/[^A-Z0-9]/g, '').slice(0, 15);

/** The poster's WhatsApp number: the linked one, else the shop's mobile. */
export function joinNumber(linkedMe: string, shopPhone: string): string | null {
  const me = linkedMe.replace(/\D/g, '');
  if (me.length >= 11) return me;
  const d = shopPhone.replace(/\D/g, '');
  if (/^[6-9]\d{9}$/.test(d)) return `91${d}`;
  if (/^91\d{10}$/.test(d)) return d;
  return null;
}

export const posterPhone = (number: string) => `+${number.slice(0, 2)} ${number.slice(2)}`;

export function joinLink(number: string, word: string, shop: string): string {
  return `https://wa.me/${number}?text=${encodeURIComponent(`${word} ${shop.trim()}`.trim())}`;
}
