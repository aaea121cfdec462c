import { describe, expect, it, vi } from 'vitest';
import type { ShopProfile } from '../core/records';
import { effectiveModules, kindEntry, moduleLists, moduleOn } from './kinds';
import { looksScanned } from './scanner';
import { applyExchangeNote, canSave, normalisePhone, phoneTyped, saveShopStep, startingForm, type ShopStepForm } from './shopStep';

const SHOP: ShopProfile = {
  name: 'Gupta Stores', setupDone: false, displayOnStart: false, phone: '919812345678', address: 'Main Bazar',
  gstin: '', gstEnabled: false, upiId: '', businessType: 'retail', businessKind: 'kirana', businessKindSet: false,
  modulesOn: [], modulesOff: [], gstExclusive: true, gstDefaultRate: 5, roundOff: true,
};

describe('kinds and modules', () => {
  it('falls back to kirana for unknown and coming-soon kinds', () => {
    expect(['', 'salon', 'nope', undefined].map((k) => kindEntry(k).id)).toEqual(['kirana', 'kirana', 'kirana', 'kirana']);
    expect(kindEntry('bakery').id).toBe('bakery');
  });
  it('adds modulesOn and removes modulesOff from the kind defaults', () => {
    const shop = { businessKind: 'footwear', modulesOn: ['alterations'], modulesOff: ['salesmen'] };
    expect([...effectiveModules(shop)]).toEqual(['variants', 'alterations']);
    expect(moduleOn(null, 'scale')).toBe(false);
  });
  it('turns a wanted set back into the two lists', () => {
    expect(moduleLists('clothes', new Set(['salesmen', 'alterations']))).toEqual({ on: [], off: ['variants'] });
    expect(moduleLists('clothes', new Set(['variants', 'salesmen', 'alterations']))).toEqual({ on: [], off: [] });
    expect(moduleLists('kirana', new Set(['salesmen']))).toEqual({ on: ['salesmen'], off: ['scale'] });
  });
});

describe('shop step', () => {
  it.each([
    ['919812345678', '9812345678'], ['09812345678', '9812345678'], ['98 123-45678', '9812345678'], ['12345', '12345'],
  ])('normalises the phone %s', (typed, phone) => expect(normalisePhone(typed)).toBe(phone));

  it('keeps the first 10 digits of an 11-digit number typed with a leading 0', () => {
    expect(phoneTyped('09812345678')).toBe('0981234567');
    expect(canSave({ ...startingForm(SHOP, 'kirana'), phone: '0981234567' })).toBe(false);
  });

  it('starts a demo profile empty', () => {
    const demo = { ...SHOP, name: 'Demo Kirana Store', phone: '9876500000', gstin: '27ABCDE1234F1Z5', gstEnabled: true, address: '12 Market Road, Pune' };
    expect(startingForm(demo, null)).toMatchObject({ name: '', phone: '', gstin: '', address: '', gst: false, kind: null });
    expect(startingForm({ ...SHOP, businessType: 'fashion' }, null).kind).toBe('clothes');
    expect(startingForm({ ...SHOP, businessKindSet: true, businessKind: 'bakery' }, 'clothes').kind).toBe('bakery');
  });

  it('needs a kind, a name, a mobile, and when GST is on a 15-character GSTIN and a usual rate picked', () => {
    const good: ShopStepForm = { kind: 'kirana', name: 'AB', phone: '9812345678', address: '', upi: '', gst: false, gstin: '', gstRate: null };
    expect(canSave(good)).toBe(true);
    expect(canSave({ ...good, kind: null })).toBe(false);
    expect(canSave({ ...good, name: ' A ' })).toBe(false);
    expect(canSave({ ...good, phone: '5812345678' })).toBe(false);
    expect(canSave({ ...good, gst: true, gstin: '22AAAAA0000A1Z', gstRate: 5 })).toBe(false);
    expect(canSave({ ...good, gst: true, gstin: '22AAAAA0000A1Z5' })).toBe(false);
    expect(canSave({ ...good, gst: true, gstin: '22AAAAA0000A1Z5', gstRate: 0 })).toBe(true);
  });

  it('asks a GST shop its usual rate unless one other than 0 is stored, and saves the rate picked', async () => {
    const gstShop = { ...SHOP, gstEnabled: true, gstin: '22AAAAA0000A1Z5' };
    expect(startingForm({ ...gstShop, gstDefaultRate: 0 }, 'clothes').gstRate).toBeNull();
    expect(startingForm({ ...gstShop, gstDefaultRate: 12 }, 'clothes').gstRate).toBe(12);
    expect(startingForm(SHOP, 'clothes').gstRate).toBeNull();
    const f = fakeApi();
    await saveShopStep({ ...form, gst: true, gstin: '22aaaaa0000a1z5', gstRate: 12 }, SHOP, f.api);
    expect(f.api.updateShop.mock.calls[0][0]).toMatchObject({ gstType: 'REGULAR', gstin: '22AAAAA0000A1Z5', gstDefaultRate: 12 });
  });

  const fakeApi = (failAt?: string) => {
    const calls: string[] = [];
    const step = (name: string, answer: unknown = null) => vi.fn(async (...args: unknown[]) => {
      calls.push(name + (name === 'setBusinessProfile' ? JSON.stringify(args) : ''));
      if (name === failAt) throw { message: `${name} refused` };
      return answer;
    });
    return {
      calls,
      // eslint-disable-next-line @typescript-eslint/no-explicit-any
      api: {
        updateShop: step('updateShop'), setBusinessProfile: step('setBusinessProfile'), setUpiId: step('setUpiId'),
        printSettings: step('printSettings', { footerNote: '', exchangeDays: 0 }), savePrintSettings: step('savePrintSettings'),
      } as any,
    };
  };
  const form: ShopStepForm = { kind: 'clothes', name: ' Ram Cloth ', phone: '9812345678', address: '', upi: 'Ram@UPI', gst: false, gstin: '', gstRate: null };

  it('saves the shop, then the kind, then the UPI id', async () => {
    const f = fakeApi();
    await saveShopStep(form, SHOP, f.api);
    expect(f.calls).toEqual(['updateShop', 'setBusinessProfile["clothes",[],[]]', 'printSettings', 'savePrintSettings', 'setUpiId']);
    expect(f.api.updateShop.mock.calls[0][0]).toMatchObject({ name: 'Ram Cloth', gstType: '', gstExclusive: true, gstDefaultRate: 5, roundOff: true });
    expect(f.api.savePrintSettings.mock.calls[0][0]).toMatchObject({
      footerNote: 'Exchange within 7 days with tag and bill. No exchange on sale items.',
    });
  });

  it.each(['updateShop', 'setBusinessProfile'])('stops at a failing %s with its message', async (failAt) => {
    const f = fakeApi(failAt);
    await expect(saveShopStep(form, SHOP, f.api)).rejects.toEqual({ message: `${failAt} refused` });
    expect(f.api.setUpiId).not.toHaveBeenCalled();
  });

  it('keeps the module lists of a kind already set, and skips an unchanged UPI id', async () => {
    const f = fakeApi();
    const set = { ...SHOP, businessKindSet: true, businessKind: 'kirana', modulesOn: ['salesmen'], modulesOff: ['scale'], upiId: 'ram@upi' };
    await saveShopStep({ ...form, kind: 'kirana' }, set, f.api);
    expect(f.calls).toEqual(['updateShop', 'setBusinessProfile["kirana",["salesmen"],["scale"]]']);
  });

  it('leaves a footer note already present', async () => {
    const f = fakeApi();
    f.api.printSettings.mockResolvedValueOnce({ footerNote: 'No returns', exchangeDays: 3 });
    await applyExchangeNote('footwear', f.api);
    expect(f.api.savePrintSettings).not.toHaveBeenCalled();
  });
});

describe('scanner test', () => {
  const times = (n: number, gap: number) => Array.from({ length: n }, (_, i) => i * gap);
  it.each([
    ['123456', times(6, 20), true],
    ['123456', times(6, 60), false],
    ['12345', times(5, 10), false],
  ])('%s with its key times', (text, at, ok) => expect(looksScanned(text, at)).toBe(ok));
});
