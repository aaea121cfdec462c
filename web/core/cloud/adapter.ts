// The one interface through which the front end reaches the cloud sign-in and
// document service. The local implementation is the default; the hosted one
// is chosen when a cloud project configuration is supplied.

export interface CloudUser {
  uid: string;
  email: string | null;
  phoneNumber: string | null;
}

/** Failures carry the sign-in service's error codes (`auth/...`). */
export interface CloudError {
  code: string;
  message: string;
}

/** A point in time as the document service keeps it. */
export class CloudTime {
  constructor(readonly ms: number) {}
}

/** Stands for the service's own clock in a written document. */
export const SERVER_TIME = Object.freeze({ serverTime: true });

export type DocData = Record<string, unknown>;

export interface DocSnap {
  id: string;
  data: DocData;
}

/** Orders a page by the document id in place of a field. */
export const DOC_ID = Object.freeze({ documentId: true });

/**
 * A page of a collection: ordered by `orderBy` (a field, or DOC_ID), only
 * documents whose value is at or after `from` (of the same kind: a CloudTime
 * matches times only), starting after the document `after` of the previous
 * page, at most `limit`. Documents without the field are left out.
 */
export interface PageQuery {
  orderBy: string | typeof DOC_ID;
  descending?: boolean;
  from?: unknown;
  after?: DocSnap;
  limit: number;
}

/** What a collection listener passes on: the documents that changed, removed ones left out. */
export interface CollectionSnap {
  fromCache: boolean;
  hasPendingWrites: boolean;
  /** Documents the whole snapshot holds. */
  size: number;
  changes: (DocSnap & { hasPendingWrites: boolean })[];
}

export interface DocWatchSnap {
  /** Null while the document does not exist. */
  data: DocData | null;
  fromCache: boolean;
  hasPendingWrites: boolean;
}

/** A live listener's filter: the documents whose `field` is at or after `from`, in its order. */
export interface ListenQuery {
  field: string;
  from: unknown;
}

/** One write of an all-or-nothing batch: a whole replacement, a merge, or a removal. */
export type BatchWrite =
  | { kind: 'set'; path: string; data: DocData }
  | { kind: 'merge'; path: string; data: DocData }
  | { kind: 'delete'; path: string };

/**
 * A read-then-write transaction: its reads come before its writes, and the
 * writes land together or not at all.
 */
export interface CloudTx {
  get(path: string): Promise<DocData | null>;
  merge(path: string, data: DocData): void;
  /** A new document in the collection under an id the service chooses; answers that id. */
  add(collectionPath: string, data: DocData): string;
}

/** The answer to a phone code request: confirm signs the number in. */
export interface CodeConfirmation {
  verificationId: string;
  confirm(code: string): Promise<CloudUser>;
}

/** Where the phone-code page comes from: a hosted address, or a local page. */
export interface PhoneCodePage {
  src?: string;
  srcdoc?: string;
  /** The target origin for messages to the page. */
  origin: string;
}

export interface CloudAdapter {
  readonly kind: 'local' | 'firebase';
  /** Follows the signed-in account; called once soon with the current state. */
  onAuthChange(cb: (user: CloudUser | null) => void): () => void;
  currentUser(): CloudUser | null;
  signIn(email: string, password: string): Promise<CloudUser>;
  signOut(): Promise<void>;
  /** The signed-in account's ID token. */
  idToken(forceRefresh?: boolean): Promise<string>;
  /** The custom claims of that token. */
  claims(): Promise<Record<string, unknown>>;
  /** Gives the signed-in account an e-mail and password login too. */
  linkPassword(email: string, password: string): Promise<void>;
  /** Signs in with a code sent for the verification id of the phone-code page. */
  confirmPhoneCode(verificationId: string, code: string): Promise<CloudUser>;
  /** The service's own phone sign-in with an invisible check in the element. */
  phoneSignIn(phone: string, recaptchaElementId: string): Promise<CodeConfirmation>;
  phoneCodePage(): PhoneCodePage;
  getDoc(path: string): Promise<DocData | null>;
  /** Merges the keys into the document (SERVER_TIME for the service's clock). */
  mergeDoc(path: string, data: DocData): Promise<void>;
  listDocs(collectionPath: string): Promise<DocSnap[]>;
  /** Several writes that land together or not at all. */
  writeBatch(writes: BatchWrite[]): Promise<void>;
  runTransaction(body: (tx: CloudTx) => Promise<void>): Promise<void>;
  /** The documents whose `field` equals `value`, at most `limit`. */
  queryEq(collectionPath: string, field: string, value: unknown, limit: number): Promise<DocSnap[]>;
  /** Follows one document; null while it does not exist. */
  watchDoc(path: string, cb: (data: DocData | null) => void): () => void;
  queryPage(collectionPath: string, query: PageQuery): Promise<DocSnap[]>;
  /** The largest value of the field in the collection; null when no document has one. */
  newestValue(collectionPath: string, field: string): Promise<unknown>;
  /** Follows a collection (all of it without a query); answers the function that stops it. */
  listenCollection(
    collectionPath: string, query: ListenQuery | null, cb: (snap: CollectionSnap) => void, onError: (e: unknown) => void,
  ): () => void;
  listenDoc(path: string, cb: (snap: DocWatchSnap) => void, onError: (e: unknown) => void): () => void;
  /**
   * Reads the documents again where other writers can change them unseen
   * (the local store in the data folder); the hosted service is live already.
   */
  refresh(): Promise<void>;
}

/** The error code of a failure, or the empty text. */
export function errorCode(e: unknown): string {
  return e && typeof e === 'object' && 'code' in e && typeof (e as { code: unknown }).code === 'string'
    ? (e as { code: string }).code
    : '';
}
