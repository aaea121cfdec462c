// The hosted cloud on the firebase SDK: sign-in, its ID token and claims,
// phone codes and the document database. The SDK is imported only when this
// adapter is made, which happens only with a cloud project configuration.
import {
  CloudTime, DOC_ID, SERVER_TIME, type CloudAdapter, type CloudTx, type CloudUser, type CodeConfirmation, type DocData,
  type PageQuery,
} from './adapter';
import { SITE_URL, type CloudProjectConfig } from './config';

type Sdk = Awaited<ReturnType<typeof loadSdk>>;

async function loadSdk(config: CloudProjectConfig) {
  const [app, auth, store] = await Promise.all([
    import('firebase/app'), import('firebase/auth'), import('firebase/firestore'),
  ]);
  const fbApp = app.initializeApp(config);
  const fbAuth = auth.initializeAuth(fbApp, { persistence: auth.indexedDBLocalPersistence });
  const db = store.getFirestore(fbApp);
  return { auth, store, fbAuth, db };
}

function userOf(u: { uid: string; email: string | null; phoneNumber: string | null }): CloudUser {
  return { uid: u.uid, email: u.email, phoneNumber: u.phoneNumber };
}

export function createFirebaseCloud(config: CloudProjectConfig): CloudAdapter {
  let sdkPromise: Promise<Sdk> | null = null;
  const sdk = () => (sdkPromise ??= loadSdk(config));
  let cached: CloudUser | null = null;
  let verifier: { clear(): void } | null = null;

  const fromStore = (s: Sdk, v: unknown): unknown => {
    if (v instanceof s.store.Timestamp) return new CloudTime(v.toMillis());
    if (Array.isArray(v)) return v.map((x) => fromStore(s, x));
    if (v && typeof v === 'object' && Object.getPrototypeOf(v) === Object.prototype) {
      return Object.fromEntries(Object.entries(v).map(([k, x]) => [k, fromStore(s, x)]));
    }
    return v;
  };
  const toStore = (s: Sdk, v: unknown): unknown => {
    if (v === SERVER_TIME) return s.store.serverTimestamp();
    if (v instanceof CloudTime) return s.store.Timestamp.fromMillis(v.ms);
    if (Array.isArray(v)) return v.map((x) => toStore(s, x));
    if (v && typeof v === 'object') return Object.fromEntries(Object.entries(v).map(([k, x]) => [k, toStore(s, x)]));
    return v;
  };
  // A listener made once the SDK has loaded; stopping it before then cancels it.
  const listening = (open: (s: Sdk) => () => void) => {
    let stop: (() => void) | null = null;
    let stopped = false;
    void sdk().then((s) => {
      if (!stopped) stop = open(s);
    });
    return () => {
      stopped = true;
      stop?.();
    };
  };
  const pageQuery = (s: Sdk, path: string, q: PageQuery) => {
    const st = s.store;
    const dir = q.descending ? 'desc' : 'asc';
    const byId = q.orderBy === DOC_ID;
    const field = byId ? st.documentId() : (q.orderBy as string);
    const parts = [];
    if (q.from !== undefined) parts.push(st.where(field, '>=', toStore(s, q.from)));
    parts.push(st.orderBy(field, dir));
    // The id breaks ties, so that a page starts right after the last one.
    if (!byId) parts.push(st.orderBy(st.documentId(), dir));
    if (q.after) {
      parts.push(byId ? st.startAfter(q.after.id) : st.startAfter(toStore(s, q.after.data[q.orderBy as string]), q.after.id));
    }
    parts.push(st.limit(q.limit));
    return st.query(st.collection(s.db, path), ...parts);
  };
  const snapsOf = (s: Sdk, snap: { docs: { id: string; data(): unknown }[] }) =>
    snap.docs.map((d) => ({ id: d.id, data: fromStore(s, d.data()) as DocData }));
  const signedIn = async () => {
    const s = await sdk();
    const u = s.fbAuth.currentUser;
    if (!u) throw { code: 'auth/no-current-user', message: 'nobody is signed in' };
    return { s, u };
  };

  return {
    kind: 'firebase',
    onAuthChange(cb) {
      let stop: (() => void) | null = null;
      let stopped = false;
      void sdk().then((s) => {
        if (stopped) return;
        stop = s.auth.onAuthStateChanged(s.fbAuth, (u) => {
          cached = u ? userOf(u) : null;
          cb(cached);
        });
      });
      return () => {
        stopped = true;
        stop?.();
      };
    },
    currentUser: () => cached,
    async signIn(email, password) {
      const s = await sdk();
      const cred = await s.auth.signInWithEmailAndPassword(s.fbAuth, email, password);
      return (cached = userOf(cred.user));
    },
    async signOut() {
      const s = await sdk();
      await s.auth.signOut(s.fbAuth);
      cached = null;
    },
    async idToken(forceRefresh) {
      const { u } = await signedIn();
      return u.getIdToken(forceRefresh === true);
    },
    async claims() {
      const { u } = await signedIn();
      return (await u.getIdTokenResult()).claims as Record<string, unknown>;
    },
    async linkPassword(email, password) {
      const { s, u } = await signedIn();
      await s.auth.linkWithCredential(u, s.auth.EmailAuthProvider.credential(email, password));
    },
    async confirmPhoneCode(verificationId, code) {
      const s = await sdk();
      const cred = await s.auth.signInWithCredential(s.fbAuth, s.auth.PhoneAuthProvider.credential(verificationId, code));
      return (cached = userOf(cred.user));
    },
    async phoneSignIn(phone, elementId): Promise<CodeConfirmation> {
      const s = await sdk();
      verifier?.clear();
      const v = new s.auth.RecaptchaVerifier(s.fbAuth, elementId, { size: 'invisible' });
      verifier = v;
      const result = await s.auth.signInWithPhoneNumber(s.fbAuth, phone, v);
      return {
        verificationId: result.verificationId,
        confirm: async (code) => (cached = userOf((await result.confirm(code)).user)),
      };
    },
    phoneCodePage: () => ({ src: `${SITE_URL}/desktop/otp.html`, origin: new URL(SITE_URL).origin }),
    async getDoc(path) {
      const s = await sdk();
      const snap = await s.store.getDoc(s.store.doc(s.db, path));
      return snap.exists() ? (fromStore(s, snap.data()) as DocData) : null;
    },
    async mergeDoc(path, data) {
      const s = await sdk();
      await s.store.setDoc(s.store.doc(s.db, path), toStore(s, data) as DocData, { merge: true });
    },
    async writeBatch(writes) {
      const s = await sdk();
      const batch = s.store.writeBatch(s.db);
      for (const w of writes) {
        const ref = s.store.doc(s.db, w.path);
        if (w.kind === 'delete') batch.delete(ref);
        else if (w.kind === 'set') batch.set(ref, toStore(s, w.data) as DocData);
        else batch.set(ref, toStore(s, w.data) as DocData, { merge: true });
      }
      await batch.commit();
    },
    async runTransaction(body) {
      const s = await sdk();
      await s.store.runTransaction(s.db, async (t) => {
        const tx: CloudTx = {
          async get(path) {
            const snap = await t.get(s.store.doc(s.db, path));
            return snap.exists() ? (fromStore(s, snap.data()) as DocData) : null;
          },
          merge(path, data) {
            t.set(s.store.doc(s.db, path), toStore(s, data) as DocData, { merge: true });
          },
          add(collectionPath, data) {
            const ref = s.store.doc(s.store.collection(s.db, collectionPath));
            t.set(ref, toStore(s, data) as DocData);
            return ref.id;
          },
        };
        await body(tx);
      });
    },
    async listDocs(collectionPath) {
      const s = await sdk();
      return snapsOf(s, await s.store.getDocs(s.store.collection(s.db, collectionPath)));
    },
    async queryEq(collectionPath, field, value, limit) {
      const s = await sdk();
      const q = s.store.query(s.store.collection(s.db, collectionPath), s.store.where(field, '==', value), s.store.limit(limit));
      return snapsOf(s, await s.store.getDocs(q));
    },
    watchDoc(path, cb) {
      return listening((s) => s.store.onSnapshot(
        s.store.doc(s.db, path),
        (snap) => cb(snap.exists() ? (fromStore(s, snap.data()) as DocData) : null),
        () => {},
      ));
    },
    async queryPage(collectionPath, query) {
      const s = await sdk();
      return snapsOf(s, await s.store.getDocs(pageQuery(s, collectionPath, query)));
    },
    async newestValue(collectionPath, field) {
      const [top] = await this.queryPage(collectionPath, { orderBy: field, descending: true, limit: 1 });
      return top ? top.data[field] : null;
    },
    listenCollection(collectionPath, query, cb, onError) {
      return listening((s) => {
        const st = s.store;
        const ref = st.collection(s.db, collectionPath);
        const q = query ? st.query(ref, st.where(query.field, '>=', toStore(s, query.from)), st.orderBy(query.field)) : ref;
        return st.onSnapshot(q, (snap) => cb({
          fromCache: snap.metadata.fromCache,
          hasPendingWrites: snap.metadata.hasPendingWrites,
          size: snap.size,
          changes: snap.docChanges().filter((c) => c.type !== 'removed').map((c) => ({
            id: c.doc.id, data: fromStore(s, c.doc.data()) as DocData, hasPendingWrites: c.doc.metadata.hasPendingWrites,
          })),
        }), onError);
      });
    },
    listenDoc(path, cb, onError) {
      return listening((s) => s.store.onSnapshot(s.store.doc(s.db, path), (snap) => cb({
        data: snap.exists() ? (fromStore(s, snap.data()) as DocData) : null,
        fromCache: snap.metadata.fromCache,
        hasPendingWrites: snap.metadata.hasPendingWrites,
      }), onError));
    },
    async refresh() {},
  };
}
