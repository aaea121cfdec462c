// @vitest-environment jsdom
// The sign-in store against the local cloud and a scripted core.
import { beforeEach, describe, expect, it, vi } from 'vitest';

type Handler = (payload: Record<string, unknown>) => unknown;
let calls: { cmd: string; payload: Record<string, unknown> }[];
let answers: Record<string, Handler>;

async function load() {
  vi.resetModules();
  window.__TAVRELON_IN_SHELL__ = true;
  window.__TAVRELON_SHELL__ = {
    invoke: async (cmd: string, payload?: object | Uint8Array) => {
      const p = (payload ?? {}) as Record<string, unknown>;
      calls.push({ cmd, payload: p });
      const h = answers[cmd];
      if (!h) throw { code: 'invalid', message: `not available in this version: ${cmd}` };
      return h(p);
    },
    listen: async () => () => {},
    open: async () => {},
  };
  const auth = await import('./auth');
  const { cloud } = await import('./cloud');
  return { useAuth: auth.useAuth, cloud };
}

const status = (over: Partial<Record<string, string>> = {}) => ({
  uid: '', phone: '', deviceCode: '', deviceStatus: '', installId: 'feedc0de', ...over,
});

/** An account to make, as a finished sign-up leaves it, under a fixed uid. */
function seedAccount(uid: string, phone: string, password: string, claims: Record<string, unknown> = {}) {
  accountsToMake.push({ uid, phone, password, claims });
}
let accountsToMake: { uid: string; phone: string; password: string; claims: Record<string, unknown> }[];

async function makeAccounts(cloud: Awaited<ReturnType<typeof load>>['cloud']) {
  for (const a of accountsToMake) {
    localStorage.setItem('tv.cloud.codes', JSON.stringify({ v: { phone: `+${a.phone}`, code: '123456', at: Date.now() } }));
    const u = await cloud.confirmPhoneCode('v', '123456');
    await cloud.linkPassword(`${a.phone}@shops.tavrelon.app`, a.password);
    const all = JSON.parse(localStorage.getItem('tv.cloud.accounts')!);
    all[a.uid] = { ...all[u.uid], uid: a.uid, claims: a.claims };
    delete all[u.uid];
    localStorage.setItem('tv.cloud.accounts', JSON.stringify(all));
    await cloud.signOut();
  }
}

const until = async (check: () => boolean) => {
  for (let i = 0; i < 200 && !check(); i++) await new Promise((r) => setTimeout(r, 5));
  expect(check()).toBe(true);
};

beforeEach(() => {
  localStorage.clear();
  calls = [];
  accountsToMake = [];
  answers = {
    account_status: () => status(),
    link_account: (p) => status({ uid: String(p.uid), phone: String(p.phone) }),
    register_device: () => ({ status: 'active', deviceCode: 'K12' }),
    restore_needed: () => false,
    shop_info: () => ({ name: 'Shop', setupDone: false, displayOnStart: false }),
    take_pending_switch: () => null,
  };
});

describe('signIn', () => {
  it('links and registers the PC, and sends short passwords with the suffix', async () => {
    seedAccount('owner1', '919876543210', '12345#Tavrelon');
    const { useAuth, cloud } = await load();
    await makeAccounts(cloud);
    await useAuth.getState().signIn('98765 43210', '12345');
    const s = useAuth.getState();
    expect(s).toMatchObject({ uid: 'owner1', phone: '919876543210', deviceStatus: 'active', deviceCode: 'K12', restore: 'done', error: null, busy: false });
    expect(calls.find((c) => c.cmd === 'link_account')?.payload).toEqual({ uid: 'owner1', phone: '919876543210' });
    expect(String(calls.find((c) => c.cmd === 'register_device')?.payload.idToken).length).toBeGreaterThanOrEqual(20);
  });

  it('refuses a number that does not parse without asking anyone', async () => {
    const { useAuth } = await load();
    await useAuth.getState().signIn('12345', 'secret1');
    expect(useAuth.getState()).toMatchObject({ error: 'number', errorText: '', uid: null });
    // Only the local cloud's own load at start, which this stand-in shell does not answer.
    expect(calls.filter((c) => c.cmd !== 'local_cloud_load')).toEqual([]);
  });

  it('maps a wrong password and keeps nobody signed in', async () => {
    seedAccount('owner1', '919876543210', 'secret1');
    const { useAuth, cloud } = await load();
    await makeAccounts(cloud);
    await useAuth.getState().signIn('9876543210', 'secret2');
    expect(useAuth.getState()).toMatchObject({ error: 'wrong', errorText: 'auth/invalid-credential', uid: null });
  });

  it.each([
    [{ role: 'manager' }, 'staff'],
    [{ shop: 'someone-else' }, 'staff'],
    [{ role: 'owner', shop: 'owner1' }, null],
  ])('claims %j give %s', async (claims, error) => {
    seedAccount('owner1', '919876543210', 'secret1', claims);
    const { useAuth, cloud } = await load();
    await makeAccounts(cloud);
    await useAuth.getState().signIn('9876543210', 'secret1');
    expect(useAuth.getState().error).toBe(error);
    expect(cloud.currentUser() === null).toBe(error === 'staff');
    if (error) expect(calls.some((c) => c.cmd === 'link_account')).toBe(false);
  });

  it('offers the other shop on a conflict and signs out when the switch is cancelled', async () => {
    seedAccount('owner2', '919999999999', 'secret1');
    answers.link_account = () => {
      throw { code: 'conflict', message: "this computer already has another shop's bills; log in with that shop's number" };
    };
    const { useAuth, cloud } = await load();
    await makeAccounts(cloud);
    await useAuth.getState().signIn('9999999999', 'secret1');
    expect(useAuth.getState()).toMatchObject({ error: 'other_shop', otherShop: { uid: 'owner2', phone: '919999999999' }, uid: null });
    expect(cloud.currentUser()?.uid).toBe('owner2');
    answers.switch_shop = () => null;
    await useAuth.getState().switchShop();
    expect(calls.find((c) => c.cmd === 'switch_shop')?.payload).toEqual({ uid: 'owner2', phone: '919999999999' });
    await useAuth.getState().cancelSwitch();
    expect(useAuth.getState()).toMatchObject({ error: null, otherShop: null });
    expect(cloud.currentUser()).toBeNull();
  });

  it('signs out on any other link failure', async () => {
    seedAccount('owner1', '919876543210', 'secret1');
    answers.link_account = () => {
      throw { code: 'db', message: 'database: disk I/O error' };
    };
    const { useAuth, cloud } = await load();
    await makeAccounts(cloud);
    await useAuth.getState().signIn('9876543210', 'secret1');
    expect(useAuth.getState()).toMatchObject({ error: 'link', errorText: 'database: disk I/O error', uid: null });
    expect(cloud.currentUser()).toBeNull();
  });

  it('completes when the registration is offline, with what the PC has', async () => {
    seedAccount('owner1', '919876543210', 'secret1');
    answers.register_device = () => {
      throw { code: 'invalid', message: 'no internet: the computer could not reach Tavrelon' };
    };
    answers.account_status = () => status({ uid: 'owner1', deviceCode: 'K7', deviceStatus: 'removed' });
    const { useAuth, cloud } = await load();
    await makeAccounts(cloud);
    await useAuth.getState().signIn('9876543210', 'secret1');
    expect(useAuth.getState()).toMatchObject({ uid: 'owner1', deviceCode: 'K7', deviceStatus: 'removed', error: null });
  });
});

describe('start', () => {
  /** The account as a sign-in before the restart left it in the cloud's storage. */
  async function signedInBeforeRestart(uid: string, phone: string) {
    seedAccount(uid, phone, 'secret1');
    const first = await load();
    await makeAccounts(first.cloud);
    await first.cloud.signIn(`${phone}@shops.tavrelon.app`, 'secret1');
  }

  it('a restart with this database account and an active PC asks the service nothing', async () => {
    await signedInBeforeRestart('owner1', '919876543210');
    answers.account_status = () => status({ uid: 'owner1', phone: '919876543210', deviceCode: 'K12', deviceStatus: 'active' });
    const { useAuth } = await load();
    calls = [];
    useAuth.getState().start();
    await until(() => useAuth.getState().ready);
    expect(useAuth.getState()).toMatchObject({ uid: 'owner1', phone: '919876543210', deviceCode: 'K12', restore: 'done' });
    expect(calls.map((c) => c.cmd)).toEqual(['account_status', 'restore_needed']);
  });

  const restartWithRestoreAnswer = async (message: string) => {
    await signedInBeforeRestart('owner1', '919876543210');
    answers.account_status = () => status({ uid: 'owner1', phone: '919876543210', deviceCode: 'K12', deviceStatus: 'active' });
    answers.restore_needed = () => {
      throw { code: 'invalid', message };
    };
    const { useAuth } = await load();
    useAuth.getState().start();
    await until(() => useAuth.getState().ready);
    return useAuth;
  };

  it('a restart in a build without the cloud copy has nothing to restore', async () => {
    const useAuth = await restartWithRestoreAnswer('not available in this version: restore_needed');
    expect(useAuth.getState()).toMatchObject({ uid: 'owner1', restore: 'done', restoreError: '' });
  });

  it('a restart whose restore check fails says so, and a retry reads it again', async () => {
    const useAuth = await restartWithRestoreAnswer('database is busy, try again');
    expect(useAuth.getState()).toMatchObject({ uid: 'owner1', restore: 'failed', restoreError: 'database is busy, try again' });
    answers.restore_needed = () => true;
    await useAuth.getState().checkRestore();
    expect(useAuth.getState()).toMatchObject({ restore: 'needed', restoreError: '' });
  });

  it('a restart after a switch signs the new shop in with the pending phone', async () => {
    await signedInBeforeRestart('owner2', '919999999999');
    answers.account_status = () => status({ uid: '' });
    answers.take_pending_switch = (p) => (p.uid === 'owner2' ? '919999999999' : null);
    const { useAuth } = await load();
    useAuth.getState().start();
    await until(() => useAuth.getState().ready);
    expect(useAuth.getState()).toMatchObject({ uid: 'owner2', phone: '919999999999', deviceCode: 'K12' });
    expect(calls.find((c) => c.cmd === 'link_account')?.payload).toEqual({ uid: 'owner2', phone: '919999999999' });
  });

  it('a pending switch that fails after the cloud sign-in leaves nobody signed in', async () => {
    await signedInBeforeRestart('owner2', '919999999999');
    answers.account_status = () => status({ uid: '' });
    answers.take_pending_switch = () => '919999999999';
    const { useAuth, cloud } = await load();
    vi.spyOn(cloud, 'claims').mockRejectedValue({ code: 'auth/network-request-failed', message: 'offline' });
    useAuth.getState().start();
    await until(() => useAuth.getState().ready);
    expect(useAuth.getState()).toMatchObject({ uid: null, busy: false, error: 'link', errorText: 'offline' });
    expect(cloud.currentUser()).toBeNull();
  });

  it('a restart with another account and no pending switch signs out', async () => {
    await signedInBeforeRestart('owner2', '919999999999');
    answers.account_status = () => status({ uid: 'owner1' });
    const { useAuth, cloud } = await load();
    useAuth.getState().start();
    await until(() => useAuth.getState().ready);
    expect(useAuth.getState().uid).toBeNull();
    expect(cloud.currentUser()).toBeNull();
  });
});

describe('sign-up', () => {
  it('finishing without a verified code fails', async () => {
    const { useAuth } = await load();
    expect(await useAuth.getState().finishSignup('secret1', '919876543210')).toBe('signupFailed');
  });

  it('verifies the code, sets the password, writes the user document and signs in', async () => {
    const { useAuth, cloud } = await load();
    localStorage.setItem('tv.cloud.codes', JSON.stringify({ v1: { phone: '+919876543210', code: '654321', at: Date.now() } }));
    const confirmation = { verificationId: 'v1', confirm: (code: string) => cloud.confirmPhoneCode('v1', code) };
    expect(await useAuth.getState().verifySignupCode(confirmation, '111111')).toBe('signupWrongCode');
    expect(await useAuth.getState().verifySignupCode(confirmation, '654321')).toBeNull();
    expect(await useAuth.getState().finishSignup('secret1', '919876543210')).toBeNull();
    const uid = useAuth.getState().uid!;
    expect(uid).toBeTruthy();
    expect(await cloud.getDoc(`users/${uid}`)).toMatchObject({ uid, phone: '+919876543210' });
    await cloud.signOut();
    expect((await cloud.signIn('919876543210@shops.tavrelon.app', 'secret1')).uid).toBe(uid);
  });

  it('an expired code answers its own key', async () => {
    const { useAuth, cloud } = await load();
    localStorage.setItem('tv.cloud.codes', JSON.stringify({ v1: { phone: '+919876543210', code: '654321', at: Date.now() - 11 * 60_000 } }));
    const confirmation = { verificationId: 'v1', confirm: (code: string) => cloud.confirmPhoneCode('v1', code) };
    expect(await useAuth.getState().verifySignupCode(confirmation, '654321')).toBe('signupCodeExpired');
  });
});

describe('registerAgain', () => {
  it('keeps the old device code when the answer has none', async () => {
    seedAccount('owner1', '919876543210', 'secret1');
    const { useAuth, cloud } = await load();
    await makeAccounts(cloud);
    await useAuth.getState().signIn('9876543210', 'secret1');
    answers.register_device = () => ({ status: 'active', deviceCode: '' });
    useAuth.setState({ deviceStatus: 'removed' });
    expect(await useAuth.getState().registerAgain()).toBe('active');
    expect(useAuth.getState()).toMatchObject({ deviceStatus: 'active', deviceCode: 'K12' });
  });
});
