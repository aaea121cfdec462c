// The upload of the shop's records to the cloud copy: the core hands out
// batches of documents, this loop writes each under the account's path and
// tells the core which went through and which were refused.
import { api, errorText } from '../core/api';
import { cloud, CloudTime, errorCode, SERVER_TIME, type CloudAdapter, type DocData } from '../core/cloud';
import type { PushBatch } from '../core/contract';

export const BATCH_SIZE = 50;
export const MAX_ROUNDS = 20;
/** Codes the service gives for a document it will not take as it is: asking again soon won't help. */
export const REFUSED_CODES: ReadonlySet<string> = new Set([
  'permission-denied', 'invalid-argument', 'failed-precondition', 'out-of-range', 'not-found',
]);

export type { PushBatch };
/** One document of a batch, as the core's contract writes it. */
export type PushDoc = PushBatch['docs'][number];

export interface PushRunResult {
  sent: number;
  refused: number;
  held: number;
  waiting: string;
}

/** The three commands of the core the loop uses; tests give their own. */
export interface PushCore {
  prepare(uid: string, limit: number, skip: string[]): Promise<PushBatch>;
  done(key: string): Promise<unknown>;
  failed(key: string, error: string): Promise<unknown>;
}

export const corePush: PushCore = {
  prepare: (uid, limit, skip) => api.pushPrepare(uid, limit, skip),
  done: (key) => api.pushDone(key),
  failed: (key, error) => api.pushFailed(key, error),
};

const text = (v: unknown) => (v === undefined || v === null ? '' : String(v).trim());
const num = (v: unknown) => (typeof v === 'number' && Number.isFinite(v) ? v : 0);
const money = (v: unknown) => num(v).toFixed(2);

const MONEY_KEYS = ['totalAmount', 'amountPaid', 'balance', 'discountGiven', 'returnAmount', 'prevDue', 'prevDuePaid'];
const TEXT_KEYS = ['paymentMode', 'customerCloudId', 'note', 'gstInvoiceNo'];

function linesText(v: unknown): string {
  if (!Array.isArray(v)) return '';
  return v
    .filter((l): l is Record<string, unknown> => !!l && typeof l === 'object' && !Array.isArray(l))
    .map((l) => `${text(l.itemName)}|${Math.trunc(num(l.quantity))}|${money(l.price)}|${money(l.subtotal)}`)
    .sort()
    .join('\n');
}

// What of a bill counts as a new version: a quantity's fraction or a paise
// of rounding is not a change the shopkeeper made.
function billShape(d: DocData): string {
  return JSON.stringify([
    MONEY_KEYS.map((k) => money(d[k])),
    TEXT_KEYS.map((k) => text(d[k])),
    d.isDeleted === true,
    Math.trunc(num(d.timestamp)),
    linesText(d.lines),
  ]);
}

/** Whether the pushed data makes a bill different from the stored one; a missing one never is. */
export function billChanged(stored: DocData | null, pushed: DocData): boolean {
  if (!stored) return false;
  return billShape(stored) !== billShape({ ...stored, ...pushed });
}

type FieldStamp = { value: unknown; at: number };

const same = (a: unknown, b: unknown) => (a ?? null) === (b ?? null);
const ms = (v: unknown) => (v instanceof CloudTime ? v.ms : num(v));

/**
 * What a PC's whole profile writes over the stored customer or item, over
 * the fields its base names. A field this PC left as it last synced keeps
 * the stored value; one it changed keeps the stored value when another
 * device changed it too, later in the copy's time. A field a PC wrote is stamped with its edit's time in
 * `profileFields`; one changed since without a stamp (the phone writes
 * none) counts as late as the stored document's last write.
 */
export function mergeProfile(stored: DocData | null, pushed: DocData): DocData {
  const { profileBase, ...data } = pushed;
  if (!stored || !profileBase || typeof profileBase !== 'object') return data;
  const base = profileBase as DocData;
  const editedAt = num(data.profileEditedAt);
  const stamps = { ...((stored.profileFields ?? {}) as Record<string, FieldStamp>) };
  for (const key of Object.keys(base)) {
    if (!(key in data)) continue;
    const stamp = stamps[key];
    const storedAt = stamp && same(stamp.value, stored[key]) ? num(stamp.at) : ms(stored.syncedAt);
    const theirs = key in stored && !same(stored[key], base[key]) && !same(stored[key], data[key]);
    if (same(data[key], base[key]) || (theirs && storedAt > editedAt)) {
      delete data[key];
      // The stored value stays with the time it was made.
      if (key in stored) stamps[key] = { value: stored[key] ?? null, at: storedAt };
    } else {
      stamps[key] = { value: data[key] ?? null, at: editedAt };
    }
  }
  return { ...data, profileFields: stamps };
}

/** Writes one document under the account's path, as its op says. */
export async function writePushDoc(uid: string, doc: PushDoc, adapter: CloudAdapter = cloud): Promise<void> {
  const base = `users/${uid}`;
  const data: DocData = { ...doc.data, syncedAt: SERVER_TIME };
  const own = `${base}/${doc.collection}/${doc.docId}`;
  if (doc.op === 'delete_txn') {
    await adapter.writeBatch([
      { kind: 'delete', path: `${base}/transactions/${doc.docId}` },
      { kind: 'set', path: `${base}/deleted_txns/${doc.docId}`, data },
    ]);
  } else if (doc.op === 'delete_mark') {
    const collection = text(doc.data.collection);
    const id = text(doc.data.cloudId);
    await adapter.writeBatch([
      ...(collection && id ? [{ kind: 'delete' as const, path: `${base}/${collection}/${id}` }] : []),
      { kind: 'set', path: own, data },
    ]);
  } else if (doc.op === 'bill') {
    const path = `${base}/bills/${doc.docId}`;
    await adapter.runTransaction(async (tx) => {
      const stored = await tx.get(path);
      if (stored && billChanged(stored, doc.data)) {
        tx.add(`${base}/bill_history`, {
          billCloudId: doc.docId,
          version: stored,
          replacedAt: SERVER_TIME,
          replacedBy: adapter.currentUser()?.uid ?? uid,
          replacedByName: doc.historyBy ?? '',
          replacedByDevice: text(doc.data.uploadDevice),
        });
      }
      // An edit made without knowledge of a deletion elsewhere never undoes it.
      const { isDeleted, ...rest } = data;
      tx.merge(path, stored?.isDeleted === true && isDeleted !== true ? rest : data);
    });
  } else if (doc.data.profileBase !== undefined) {
    await adapter.runTransaction(async (tx) => {
      tx.merge(own, mergeProfile(await tx.get(own), data));
    });
  } else {
    await adapter.mergeDoc(own, data);
  }
}

/**
 * Uploads what the core has waiting, at most MAX_ROUNDS batches. A document
 * the service refuses is skipped for the rest of the run, and the core is
 * told so, so that it does not keep the documents behind it waiting.
 */
export async function pushAll(uid: string, core: PushCore = corePush, adapter: CloudAdapter = cloud): Promise<PushRunResult> {
  const result: PushRunResult = { sent: 0, refused: 0, held: 0, waiting: '' };
  const skipped = new Set<string>();
  for (let round = 0; round < MAX_ROUNDS; round++) {
    const batch = await core.prepare(uid, BATCH_SIZE, [...skipped]);
    result.held = batch.held;
    result.waiting = batch.waiting;
    const docs = batch.docs.filter((d) => !skipped.has(d.key));
    if (!docs.length) break;
    for (const doc of docs) {
      try {
        await writePushDoc(uid, doc, adapter);
      } catch (e) {
        const message = errorText(e);
        await core.failed(doc.key, message).catch(() => {});
        if (!REFUSED_CODES.has(errorCode(e))) throw new Error(`upload ${doc.collection}/${doc.docId}: ${message}`);
        skipped.add(doc.key);
        result.refused += 1;
        continue;
      }
      await core.done(doc.key);
      result.sent += 1;
    }
  }
  return result;
}
