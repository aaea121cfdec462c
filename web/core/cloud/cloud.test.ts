// @vitest-environment jsdom
import { beforeEach, describe, expect, it } from 'vitest';
import { installBackend } from '../api';
import { CloudTime, DOC_ID, type CollectionSnap } from './adapter';
import { browserStore, coreStore, createLocalCloud } from './local';
import { pbkdf2, sha256, toHex } from './sha256';
import { readCloudAmounts } from '../../support/support';

const bytes = (s: string) => new TextEncoder().encode(s);

describe('hashing', () => {
  it('matches the published SHA-256 and PBKDF2-HMAC-SHA256 vectors', () => {
    expect(toHex(sha256(bytes('abc')))).toBe('ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad');
    expect(toHex(sha256(bytes('')))).toBe('e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855');
    expect(toHex(sha256(bytes('a'.repeat(1000))))).toBe('41edece42d63e8d9bf515a9ba6932e1c20cbc9f5a5d134645adb5db1b9737ea3');
    expect(toHex(pbkdf2(bytes('passwd'), bytes('salt'), 1))).toBe('55ac046e56e3089fec1691c22544b605f94185216dde0465e68b9d57c20dacbc');
    expect(toHex(pbkdf2(bytes('password'), bytes('salt'), 4096))).toBe('c5e478d59288c841aa530db6845c4c8d962893a001ce4e11a4963873aa98134a');
  });
});

/** A phone sign-up as the local phone-code page leaves it, then a password. */
async function signUp(cloud: ReturnType<typeof createLocalCloud>, phone: string, email: string, password: string) {
  localStorage.setItem('tv.cloud.codes', JSON.stringify({ v: { phone, code: '123456', at: Date.now() } }));
  const user = await cloud.confirmPhoneCode('v', '123456');
  await cloud.linkPassword(email, password);
  return user;
}

describe('local cloud', () => {
  beforeEach(() => localStorage.clear());

  it('signs up, keeps no password in the clear, and signs in again only with the right password', async () => {
    const cloud = createLocalCloud();
    const seen: (string | null)[] = [];
    cloud.onAuthChange((u) => seen.push(u?.uid ?? null));
    await Promise.resolve();
    const user = await signUp(cloud, '+919876543210', '919876543210@x', 'counter1');
    expect(localStorage.getItem('tv.cloud.accounts')).not.toContain('counter1');
    await expect(cloud.linkPassword('919876543210@x', 'again12')).rejects.toMatchObject({ code: 'auth/provider-already-linked' });
    await cloud.signOut();
    await expect(cloud.signIn('919876543210@x', 'counter2')).rejects.toMatchObject({ code: 'auth/invalid-credential' });
    await expect(cloud.signIn('910000000000@x', 'counter1')).rejects.toMatchObject({ code: 'auth/invalid-credential' });
    expect((await cloud.signIn('919876543210@x', 'counter1')).uid).toBe(user.uid);
    await cloud.signOut();
    await expect(signUp(cloud, '+919000000000', '919876543210@x', 'other12')).rejects.toMatchObject({ code: 'auth/email-already-in-use' });
    expect(seen.slice(0, 5)).toEqual([null, user.uid, user.uid, null, user.uid]);
  });

  it('takes a phone code once, and only the right one', async () => {
    const cloud = createLocalCloud();
    localStorage.setItem('tv.cloud.codes', JSON.stringify({ v: { phone: '+919876543210', code: '123456', at: Date.now() } }));
    await expect(cloud.confirmPhoneCode('v', '654321')).rejects.toMatchObject({ code: 'auth/invalid-verification-code' });
    const user = await cloud.confirmPhoneCode('v', '123456');
    expect(user.phoneNumber).toBe('+919876543210');
    await expect(cloud.confirmPhoneCode('v', '123456')).rejects.toMatchObject({ code: 'auth/invalid-verification-id' });
  });

  it('keeps the sign-in across a reload of the page', async () => {
    await signUp(createLocalCloud(), '+919876543210', '919876543210@x', 'counter1');
    const again = createLocalCloud();
    const uid = await new Promise((r) => again.onAuthChange((u) => r(u?.uid ?? null)));
    expect(uid).not.toBeNull();
  });

  it('reads the documents of one collection from a time on, by number only', async () => {
    const cloud = createLocalCloud();
    await cloud.writeBatch([
      { kind: 'set', path: 'users/u1/bills/old', data: { timestamp: 999 } },
      { kind: 'set', path: 'users/u1/bills/edge', data: { timestamp: 1000 } },
      { kind: 'set', path: 'users/u1/bills/new', data: { timestamp: 5000 } },
      { kind: 'set', path: 'users/u1/bills/text', data: { timestamp: '5000' } },
      { kind: 'set', path: 'users/u1/bills/none', data: {} },
      { kind: 'set', path: 'users/u1/bills/new/lines/1', data: { timestamp: 5000 } },
      { kind: 'set', path: 'users/u2/bills/other', data: { timestamp: 5000 } },
    ]);
    const got = await readCloudAmounts('u1', 'bills', 1000, 'totalAmount', cloud);
    expect([...got.keys()].sort()).toEqual(['edge', 'new']);
  });

  it('reads past a page of the data check', async () => {
    const cloud = createLocalCloud();
    await cloud.writeBatch(Array.from({ length: 1001 }, (_, i) => ({
      kind: 'set' as const, path: `users/u1/bills/b${i}`, data: { timestamp: 2000 + (i % 3), totalAmount: 1 },
    })));
    expect((await readCloudAmounts('u1', 'bills', 1000, 'totalAmount', cloud)).size).toBe(1001);
  });
});

describe('local cloud kept in the data folder', () => {
  beforeEach(() => localStorage.clear());

  /** The core's file: what local_cloud_save merged, as local_cloud_load answers it. */
  function dataFolder() {
    const folder = { accounts: {} as Record<string, Record<string, unknown>>, docs: {} as Record<string, unknown> };
    installBackend({
      localCloudLoad: async () => structuredClone(folder),
      localCloudSave: async (accounts, docs, merges) => {
        Object.assign(folder.accounts, accounts);
        for (const [path, d] of Object.entries(docs as Record<string, Record<string, unknown> | null>)) {
          if (d === null) delete folder.docs[path];
          else folder.docs[path] = d;
        }
        for (const [path, fields] of Object.entries((merges ?? {}) as Record<string, Record<string, unknown>>)) {
          folder.docs[path] = { ...((folder.docs[path] as Record<string, unknown>) ?? {}), ...fields };
        }
        return null;
      },
    });
    return folder;
  }

  it('sees what another page wrote at the next re-read, and tells its listeners of it and of its own writes', async () => {
    const folder = dataFolder();
    const cloud = createLocalCloud(coreStore());
    const snaps: CollectionSnap[] = [];
    const docs: unknown[] = [];
    cloud.listenCollection('users/u1/bills', { field: 'syncedAt', from: new CloudTime(100) }, (s) => snaps.push(s), () => {});
    cloud.listenDoc('users/u1/owner/profile', (s) => docs.push(s.data), () => {});
    await cloud.mergeDoc('users/u1/bills/b1', { syncedAt: new CloudTime(150) });
    await cloud.mergeDoc('users/u1/bills/old', { syncedAt: new CloudTime(50) });
    folder.docs['users/u1/bills/bill_P1_7'] = { total: 5, syncedAt: { $time: 200 } };
    folder.docs['users/u1/owner/profile'] = { shopName: 'Phone' };
    expect(await cloud.getDoc('users/u1/bills/bill_P1_7')).toBeNull();
    await cloud.refresh();
    expect(await cloud.getDoc('users/u1/bills/bill_P1_7')).toEqual({ total: 5, syncedAt: new CloudTime(200) });
    expect(snaps.map((s) => [s.size, s.changes.map((c) => c.id)])).toEqual([[0, []], [1, ['b1']], [2, ['bill_P1_7']]]);
    expect(snaps.every((s) => !s.fromCache && !s.hasPendingWrites)).toBe(true);
    expect(docs).toEqual([null, { shopName: 'Phone' }]);
    await cloud.writeBatch([{ kind: 'delete', path: 'users/u1/bills/b1' }]);
    expect(snaps).toHaveLength(3);
  });

  it("merges into the stored document, so another page's later fields stay", async () => {
    const folder = dataFolder();
    const first = createLocalCloud(coreStore());
    const second = createLocalCloud(coreStore());
    await first.mergeDoc('users/u1/customers/c1', { name: 'Sunita', phone: '1', totalUdhaar: 5 });
    await second.refresh();
    await first.mergeDoc('users/u1/customers/c1', { phone: '2' });
    await second.mergeDoc('users/u1/customers/c1', { totalUdhaar: 7 });
    expect(folder.docs['users/u1/customers/c1']).toEqual({ name: 'Sunita', phone: '2', totalUdhaar: 7 });
  });

  it('signs in from another port or browser to the account made on the first', async () => {
    const folder = dataFolder();
    const first = createLocalCloud(coreStore());
    const user = await signUp(first, '+919876543210', '919876543210@x', 'counter1');
    await first.mergeDoc(`users/${user.uid}`, { shopName: 'Sharma' });
    expect(localStorage.getItem('tv.cloud.accounts')).toBeNull();
    expect(JSON.stringify(folder)).not.toContain('counter1');

    localStorage.clear();  // another origin: nothing of the first page's storage
    const again = createLocalCloud(coreStore());
    expect(await new Promise((r) => again.onAuthChange((u) => r(u)))).toBeNull();
    await expect(again.signIn('919876543210@x', 'counter2')).rejects.toMatchObject({ code: 'auth/invalid-credential' });
    expect((await again.signIn('919876543210@x', 'counter1')).uid).toBe(user.uid);
    expect(await again.getDoc(`users/${user.uid}`)).toEqual({ shopName: 'Sharma' });
  });

  it('keeps them in this browser when the core has no store', async () => {
    installBackend({});
    const cloud = createLocalCloud(coreStore());
    const user = await signUp(cloud, '+919876543210', '919876543210@x', 'counter1');
    expect(JSON.parse(localStorage.getItem('tv.cloud.accounts')!)[user.uid].email).toBe('919876543210@x');
  });
});

describe('local cloud pages', () => {
  beforeEach(() => localStorage.clear());

  it('orders by id or by a field, starts at a value and after the last document, ties broken by id', async () => {
    const cloud = createLocalCloud(browserStore());
    const at = { a: 30, b: 10, c: 20, d: 20, e: 'text' as unknown, f: undefined as unknown };
    await cloud.writeBatch(Object.entries(at).map(([id, t]) => ({
      kind: 'set' as const, path: `users/u1/x/${id}`, data: t === undefined ? {} : { t: typeof t === 'number' ? new CloudTime(t) : t },
    })));
    const ids = (docs: { id: string }[]) => docs.map((d) => d.id);
    const byId = await cloud.queryPage('users/u1/x', { orderBy: DOC_ID, limit: 4 });
    expect(ids(byId)).toEqual(['a', 'b', 'c', 'd']);
    expect(ids(await cloud.queryPage('users/u1/x', { orderBy: DOC_ID, after: byId[3], limit: 4 }))).toEqual(['e', 'f']);
    const first = await cloud.queryPage('users/u1/x', { orderBy: 't', from: new CloudTime(15), limit: 2 });
    expect(ids(first)).toEqual(['c', 'd']);
    expect(ids(await cloud.queryPage('users/u1/x', { orderBy: 't', from: new CloudTime(15), after: first[0], limit: 5 }))).toEqual(['d', 'a']);
    expect(await cloud.newestValue('users/u1/x', 't')).toBe('text');
    expect(await cloud.newestValue('users/u1/none', 't')).toBeNull();
  });
});
