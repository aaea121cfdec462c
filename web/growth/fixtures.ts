// A saved automation for the tests.
import type { Automation } from '../core/contract';

export const auto = (kind: string, patch: Partial<Automation> = {}): Automation => ({
  kind, enabled: false, days: 30, message: '', offer: '', couponCode: '', results: null, sent30: 0, campaignId: 0,
  rewardKind: '', rewardValue: 0, rewardDays: 0, minBillPaise: 0, startedAt: 0, ...patch,
});
