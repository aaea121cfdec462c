// The local cloud: accounts, their claims and documents kept in this
// browser's storage, so the program works with no network and tests are
// deterministic. Passwords are kept only as salted PBKDF2 hashes.
import type { CloudAdapter, CloudUser } from './adapter';
import { pbkdf2, toHex } from './sha256';

const ACCOUNTS_KEY = 'tv.cloud.accounts';
const SESSION_KEY = 'tv.cloud.session';
const DOCS_KEY = 'tv.cloud.docs';
const ITERATIONS = 2000;

interface Account {
  uid: string;
  salt: string;
  hash: string;
  claims: Record<string, unknown>;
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

export function createLocalCloud(): CloudAdapter {
  const listeners = new Set<(u: CloudUser | null) => void>();
  const accounts = () => readJson<Record<string, Account>>(ACCOUNTS_KEY, {});
  const current = (): CloudUser | null => {
    const s = readJson<{ uid?: string; email?: string }>(SESSION_KEY, {});
    return s.uid && s.email && accounts()[s.email]?.uid === s.uid ? { uid: s.uid, email: s.email } : null;
  };
  const emit = () => {
    const u = current();
    listeners.forEach((cb) => cb(u));
  };
  const enter = (email: string, uid: string): CloudUser => {
    writeJson(SESSION_KEY, { uid, email });
    emit();
    return { uid, email };
  };
  const docs = () => readJson<Record<string, Record<string, unknown>>>(DOCS_KEY, {});

  return {
    onAuthChange(cb) {
      listeners.add(cb);
      queueMicrotask(() => cb(current()));
      return () => listeners.delete(cb);
    },
    async signIn(email, password) {
      const acc = accounts()[email];
      if (!acc || hashPassword(password, acc.salt) !== acc.hash) fail('auth/invalid-credential', 'wrong login');
      return enter(email, acc.uid);
    },
    async signUp(email, password) {
      const all = accounts();
      if (all[email]) fail('auth/email-already-in-use', 'account exists');
      if (Array.from(password).length < 6) fail('auth/weak-password', 'weak password');
      const salt = randomHex(16);
      const uid = randomHex(14);
      all[email] = { uid, salt, hash: hashPassword(password, salt), claims: {} };
      writeJson(ACCOUNTS_KEY, all);
      return enter(email, uid);
    },
    async signOut() {
      try {
        localStorage.removeItem(SESSION_KEY);
      } catch {
        // nothing stored
      }
      emit();
    },
    async claims() {
      const u = current();
      return (u && accounts()[u.email]?.claims) || {};
    },
    async getDoc(path) {
      return docs()[path] ?? null;
    },
    async setDoc(path, data) {
      const all = docs();
      all[path] = data;
      writeJson(DOCS_KEY, all);
    },
  };
}
