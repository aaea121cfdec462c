// The local cloud: accounts, their claims and documents, so the program
// works with no network and tests are deterministic. Inside the shell they
// are kept in the shop's data folder through the core, so every port and
// browser that serves this PC signs in to the same accounts; in a plain
// browser (or a shell that lacks the store) in this browser's storage. Who is
// signed in stays with the browser. Passwords are kept only as salted PBKDF2
// hashes. Phone codes come from the local phone-code page (phone-page.ts),
// which shows the code on screen in place of an SMS.
import { api } from '../api';
import { inShell } from '../shell';
import {
  CloudTime, DOC_ID, SERVER_TIME, type BatchWrite, type CloudAdapter, type CloudTx, type CloudUser, type CollectionSnap,
  type DocData, type DocSnap, type ListenQuery, type PageQuery,
} from './adapter';
import { LOCAL_CODES_KEY, localPhonePage, type LocalCode } from './phone-page';
import { pbkdf2, toHex } from './sha256';

const ACCOUNTS_KEY = 'tv.cloud.accounts';
const SESSION_KEY = 'tv.cloud.session';
const DOCS_KEY = 'tv.cloud.docs';
const ITERATIONS = 2000;
/** How long a phone code may be used. */
const CODE_LIFE_MS = 10 * 60_000;

export interface LocalAccount {
  uid: string;
  email?: string;
  phone?: string;
  salt?: string;
  hash?: string;
  claims?: Record<string, unknown>;
}

function readJson<T>(key: string, fallback: T): T {
  try {
    const v: unknown = JSON.parse(localStorage.getItem(key) ?? 'null');
    return v && typeof v === 'object' ? (v as T) : fallback;
  } catch {
    return fallback;
  }
}

function writeJson(key: string, value: unknown): void {
  try {
    localStorage.setItem(key, JSON.stringify(value));
  } catch {
    // storage full or closed: the change lasts for this page load only
  }
}

function randomHex(bytes: number): string {
  const b = new Uint8Array(bytes);
  crypto.getRandomValues(b);
  return toHex(b);
}

function hashPassword(password: string, saltHex: string): string {
  const salt = new Uint8Array(saltHex.match(/../g)!.map((h) => parseInt(h, 16)));
  return toHex(pbkdf2(new TextEncoder().encode(password), salt, ITERATIONS));
}

function fail(code: string, message: string): never {
  throw { code, message };
}

// Times are kept as {"$time": ms} in storage and read back as CloudTime.
function toStored(v: unknown): unknown {
  if (v === SERVER_TIME) return { $time: Date.now() };
  if (v instanceof CloudTime) return { $time: v.ms };
  if (Array.isArray(v)) return v.map(toStored);
  if (v && typeof v === 'object') return Object.fromEntries(Object.entries(v).map(([k, x]) => [k, toStored(x)]));
  return v;
}

function fromStored(v: unknown): unknown {
  if (Array.isArray(v)) return v.map(fromStored);
  if (v && typeof v === 'object') {
    const o = v as Record<string, unknown>;
    if (Object.keys(o).length === 1 && typeof o.$time === 'number') return new CloudTime(o.$time);
    return Object.fromEntries(Object.entries(o).map(([k, x]) => [k, fromStored(x)]));
  }
  return v;
}

type Accounts = Record<string, LocalAccount>;
type Docs = Record<string, unknown>;

/** Where the accounts and documents live. */
export interface LocalCloudStore {
  /** Before the first read. */
  load(): Promise<void>;
  accounts(): Accounts;
  docs(): Docs;
  /**
   * Sets the given accounts and documents (null removes a document), then
   * merges `merges` field by field into the documents as they are stored, as
   * the service does: a page that read a document earlier never puts back
   * what another writer changed since. Reads see them at once.
   */
  save(accounts: Accounts, docs: Record<string, unknown | null>, merges?: Merges): Promise<void>;
  /** Reads the store again, after the writes of this page have landed; absent where reads are always fresh. */
  reload?(): Promise<void>;
}

type Merges = Record<string, Record<string, unknown>>;

function setDocs(all: Docs, docs: Record<string, unknown | null>, merges: Merges = {}): Docs {
  const out = { ...all };
  for (const [path, d] of Object.entries(docs)) {
    if (d === null) delete out[path];
    else out[path] = d;
  }
  for (const [path, fields] of Object.entries(merges)) {
    const was = out[path];
    out[path] = { ...(was && typeof was === 'object' ? (was as Record<string, unknown>) : {}), ...fields };
  }
  return out;
}

/** This browser's storage, read afresh each time. */
export function browserStore(): LocalCloudStore {
  return {
    async load() {},
    accounts: () => readJson<Accounts>(ACCOUNTS_KEY, {}),
    docs: () => readJson<Docs>(DOCS_KEY, {}),
    async save(accounts, docs, merges = {}) {
      if (Object.keys(accounts).length) writeJson(ACCOUNTS_KEY, { ...readJson<Accounts>(ACCOUNTS_KEY, {}), ...accounts });
      if (Object.keys(docs).length || Object.keys(merges).length) {
        writeJson(DOCS_KEY, setDocs(readJson<Docs>(DOCS_KEY, {}), docs, merges));
      }
    },
  };
}

/** The shop's data folder, through the core; writes reach it in the order they were made. */
export function coreStore(): LocalCloudStore {
  let accounts: Accounts = {};
  let docs: Docs = {};
  let writes: Promise<void> = Promise.resolve();
  const read = async () => {
    const got: unknown = await api.localCloudLoad();
    const o = got && typeof got === 'object' ? (got as Record<string, unknown>) : {};
    const isMap = (v: unknown) => !!v && typeof v === 'object' && !Array.isArray(v);
    if (!isMap(o.accounts) || !isMap(o.docs)) throw { code: 'invalid', message: 'no local cloud store' };
    return { accounts: o.accounts as Accounts, docs: o.docs as Docs };
  };
  return {
    async load() {
      ({ accounts, docs } = await read());
    },
    async reload() {
      // A write made while the store was being read would be lost from view: read again after it.
      for (let tries = 0; tries < 3; tries++) {
        const before = writes;
        await before;
        const got = await read();
        if (writes !== before) continue;
        ({ accounts, docs } = got);
        return;
      }
    },
    accounts: () => accounts,
    docs: () => docs,
    save(a, d, m = {}) {
      accounts = { ...accounts, ...a };
      docs = setDocs(docs, d, m);
      const next = writes.then(() => api.localCloudSave(a, d, m)).then(() => {});
      writes = next.catch(() => {});
      return next;
    },
  };
}

const parentOf = (path: string) => path.slice(0, path.lastIndexOf('/'));
const idOf = (path: string) => path.slice(path.lastIndexOf('/') + 1);

// The service's order of values of different kinds: null, booleans, numbers, times, texts, the rest.
function kindRank(v: unknown): number {
  if (v === null) return 0;
  if (typeof v === 'boolean') return 1;
  if (typeof v === 'number') return 2;
  if (v instanceof CloudTime) return 3;
  if (typeof v === 'string') return 4;
  return 5;
}

function compareValues(a: unknown, b: unknown): number {
  const ra = kindRank(a);
  const rb = kindRank(b);
  if (ra !== rb) return ra - rb;
  if (ra === 1 || ra === 2) return Number(a) - Number(b);
  if (ra === 3) return (a as CloudTime).ms - (b as CloudTime).ms;
  if (ra === 4) return a === b ? 0 : (a as string) < (b as string) ? -1 : 1;
  return 0;
}

const valueOf = (d: DocSnap, field: string | typeof DOC_ID): unknown => (field === DOC_ID ? d.id : d.data[field as string]);
const byOrder = (field: string | typeof DOC_ID) => (a: DocSnap, b: DocSnap) =>
  compareValues(valueOf(a, field), valueOf(b, field)) || compareValues(a.id, b.id);
const atOrAfter = (v: unknown, from: unknown) => kindRank(v) === kindRank(from) && compareValues(v, from) >= 0;

/** The documents of a page query, as the service answers it. */
export function pageOf(all: DocSnap[], q: PageQuery): DocSnap[] {
  const order = byOrder(q.orderBy);
  const sign = q.descending ? -1 : 1;
  let rows = all.filter((d) => valueOf(d, q.orderBy) !== undefined);
  if (q.from !== undefined) rows = rows.filter((d) => atOrAfter(valueOf(d, q.orderBy), q.from));
  rows.sort((a, b) => sign * order(a, b));
  const after = q.after;
  if (after) rows = rows.filter((d) => sign * order(d, after) > 0);
  return rows.slice(0, Math.max(0, q.limit));
}

const inListen = (d: DocSnap, q: ListenQuery | null) => !q || atOrAfter(d.data[q.field], q.from);

interface CollectionListener {
  path: string;
  query: ListenQuery | null;
  cb: (snap: CollectionSnap) => void;
}

export function createLocalCloud(preferred: LocalCloudStore = inShell ? coreStore() : browserStore()): CloudAdapter {
  const authListeners = new Set<(u: CloudUser | null) => void>();
  const docListeners = new Map<string, Set<(d: DocData | null) => void>>();
  const collectionListeners = new Set<CollectionListener>();
  let store = preferred;
  // A shell without the store (an older core, a test's stand-in shell) keeps
  // them in this browser, as before.
  const ready = store.load().catch(() => {
    store = browserStore();
  });
  const accounts = () => store.accounts();
  const saveAccount = (a: LocalAccount) => store.save({ [a.uid]: a }, {});
  const userOf = (a: LocalAccount): CloudUser => ({ uid: a.uid, email: a.email ?? null, phoneNumber: a.phone ?? null });
  const currentAccount = (): LocalAccount | null => {
    const s = readJson<{ uid?: string }>(SESSION_KEY, {});
    return (s.uid && accounts()[s.uid]) || null;
  };
  const current = (): CloudUser | null => {
    const a = currentAccount();
    return a ? userOf(a) : null;
  };
  const emit = () => {
    const u = current();
    authListeners.forEach((cb) => cb(u));
  };
  const enter = (a: LocalAccount): CloudUser => {
    writeJson(SESSION_KEY, { uid: a.uid });
    emit();
    return userOf(a);
  };
  const docs = () => store.docs();
  const docAt = (path: string): DocData | null => {
    const d = docs()[path];
    return d && typeof d === 'object' ? (fromStored(d) as DocData) : null;
  };
  const signedIn = (): LocalAccount => currentAccount() ?? fail('auth/no-current-user', 'nobody is signed in');
  const storedAt = (path: string, changed: Record<string, unknown | null>): Record<string, unknown> | null => {
    const d = path in changed ? changed[path] : docs()[path];
    return d && typeof d === 'object' ? (d as Record<string, unknown>) : null;
  };
  // Every write of a batch goes to the store in one save, so they land together or not at all.
  const commit = async (writes: BatchWrite[]) => {
    const changed: Record<string, unknown | null> = {};
    const merges: Merges = {};
    for (const w of writes) {
      if (!w.path || w.path.split('/').length % 2 !== 0) fail('invalid-argument', `not a document path: ${w.path}`);
      if (w.kind !== 'merge') {
        delete merges[w.path];
        changed[w.path] = w.kind === 'delete' ? null : toStored(w.data);
      } else if (w.path in changed) {
        changed[w.path] = { ...(storedAt(w.path, changed) ?? {}), ...(toStored(w.data) as Record<string, unknown>) };
      } else {
        // Merged where it is stored, so another writer's fields stay.
        merges[w.path] = { ...(merges[w.path] ?? {}), ...(toStored(w.data) as Record<string, unknown>) };
      }
    }
    const paths = [...Object.keys(changed), ...Object.keys(merges)];
    if (!paths.length) return;
    await store.save({}, changed, merges);
    known = docs();
    notify(paths);
  };
  const inCollection = (path: string): DocSnap[] => {
    const all = docs();
    const out: DocSnap[] = [];
    for (const [p, d] of Object.entries(all)) {
      if (parentOf(p) === path && d && typeof d === 'object') out.push({ id: idOf(p), data: fromStored(d) as DocData });
    }
    return out;
  };
  const snapOf = (l: CollectionListener, changes: DocSnap[]): CollectionSnap => ({
    fromCache: false,
    hasPendingWrites: false,
    size: inCollection(l.path).filter((d) => inListen(d, l.query)).length,
    changes: changes.map((d) => ({ ...d, hasPendingWrites: false })),
  });
  // Writes here are confirmed as they land, so listeners hear of them once, settled.
  const notify = (paths: string[]) => {
    for (const path of paths) {
      const d = docAt(path);
      docListeners.get(path)?.forEach((cb) => cb(d));
    }
    for (const l of collectionListeners) {
      const changes = paths
        .filter((p) => parentOf(p) === l.path)
        .flatMap((p) => {
          const data = docAt(p);
          return data ? [{ id: idOf(p), data }] : [];
        })
        .filter((d) => inListen(d, l.query));
      if (changes.length) l.cb(snapOf(l, changes));
    }
  };
  // What the listeners were last told of, to find what a re-read changed.
  let known: Docs = {};
  void ready.then(() => {
    known = docs();
  });

  return {
    kind: 'local',
    onAuthChange(cb) {
      authListeners.add(cb);
      void ready.then(() => {
        if (authListeners.has(cb)) cb(current());
      });
      return () => authListeners.delete(cb);
    },
    currentUser: current,
    async signIn(email, password) {
      await ready;
      const acc = Object.values(accounts()).find((a) => a.email === email);
      if (!acc?.salt || hashPassword(password, acc.salt) !== acc.hash) fail('auth/invalid-credential', 'wrong login');
      return enter(acc);
    },
    async signOut() {
      try {
        localStorage.removeItem(SESSION_KEY);
      } catch {
        // nothing stored
      }
      emit();
    },
    async idToken() {
      await ready;
      const a = signedIn();
      return `local.${btoa(JSON.stringify({ uid: a.uid, claims: a.claims ?? {} }))}.${randomHex(16)}`;
    },
    async claims() {
      await ready;
      return signedIn().claims ?? {};
    },
    async linkPassword(email, password) {
      await ready;
      const a = signedIn();
      if (a.hash) fail('auth/provider-already-linked', 'this account already has a password');
      if (Object.values(accounts()).some((o) => o.email === email && o.uid !== a.uid)) {
        fail('auth/email-already-in-use', 'another account has this login');
      }
      if (Array.from(password).length < 6) fail('auth/weak-password', 'weak password');
      const salt = randomHex(16);
      await saveAccount({ ...a, email, salt, hash: hashPassword(password, salt) });
      emit();
    },
    async confirmPhoneCode(verificationId, code) {
      await ready;
      if (!/^\d{6}$/.test(code)) fail('auth/invalid-verification-code', 'the code has six digits');
      const codes = readJson<Record<string, LocalCode>>(LOCAL_CODES_KEY, {});
      const sent = codes[verificationId];
      if (!sent) fail('auth/invalid-verification-id', 'no such code request');
      if (Date.now() - sent.at > CODE_LIFE_MS) fail('auth/code-expired', 'the code has expired');
      if (sent.code !== code) fail('auth/invalid-verification-code', 'wrong code');
      delete codes[verificationId];
      writeJson(LOCAL_CODES_KEY, codes);
      const known = Object.values(accounts()).find((a) => a.phone === sent.phone);
      const acc = known ?? { uid: randomHex(14), phone: sent.phone, claims: {} };
      if (!known) await saveAccount(acc);
      return enter(acc);
    },
    async phoneSignIn() {
      // The local page is always there; without it no code can be shown.
      fail('auth/operation-not-allowed', 'phone sign-in needs the phone-code page');
    },
    phoneCodePage: localPhonePage,
    async getDoc(path) {
      await ready;
      return docAt(path);
    },
    async mergeDoc(path, data) {
      await ready;
      await commit([{ kind: 'merge', path, data }]);
    },
    async writeBatch(writes) {
      await ready;
      await commit(writes);
    },
    async runTransaction(body) {
      await ready;
      const writes: BatchWrite[] = [];
      const tx: CloudTx = {
        async get(path) {
          if (writes.length) fail('failed-precondition', 'a transaction reads before it writes');
          return docAt(path);
        },
        merge(path, data) {
          writes.push({ kind: 'merge', path, data });
        },
        add(collectionPath, data) {
          const id = randomHex(10);
          writes.push({ kind: 'set', path: `${collectionPath}/${id}`, data });
          return id;
        },
      };
      await body(tx);
      await commit(writes);
    },
    async listDocs(collectionPath) {
      await ready;
      return inCollection(collectionPath);
    },
    async queryEq(collectionPath, field, value, limit) {
      const all = await this.listDocs(collectionPath);
      return all.filter((d) => d.data[field] === value).slice(0, limit);
    },
    watchDoc(path, cb) {
      if (!docListeners.has(path)) docListeners.set(path, new Set());
      docListeners.get(path)!.add(cb);
      void ready.then(() => cb(docAt(path)));
      return () => docListeners.get(path)?.delete(cb);
    },
    listenDoc(path, cb) {
      return this.watchDoc(path, (data) => cb({ data, fromCache: false, hasPendingWrites: false }));
    },
    listenCollection(collectionPath, query, cb) {
      const l: CollectionListener = { path: collectionPath, query, cb };
      collectionListeners.add(l);
      void ready.then(() => {
        if (!collectionListeners.has(l)) return;
        const all = inCollection(collectionPath).filter((d) => inListen(d, query));
        if (query) all.sort(byOrder(query.field));
        cb(snapOf(l, all));
      });
      return () => collectionListeners.delete(l);
    },
    async queryPage(collectionPath, query) {
      await ready;
      return pageOf(inCollection(collectionPath), query);
    },
    async newestValue(collectionPath, field) {
      const [top] = await this.queryPage(collectionPath, { orderBy: field, descending: true, limit: 1 });
      return top ? top.data[field] : null;
    },
    async refresh() {
      await ready;
      await store.reload?.();
      const before = known;
      const now = docs();
      known = now;
      const paths = new Set([...Object.keys(before), ...Object.keys(now)]);
      notify([...paths].filter((p) => before[p] !== now[p] && JSON.stringify(before[p]) !== JSON.stringify(now[p])));
    },
  };
}
