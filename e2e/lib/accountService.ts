// A loopback account service for the end-to-end tests: it registers PCs and
// keeps the staff list, answering as the real service does. An account's
// first PC is its main one ("M1"); the next ones are "C2", "C3", …
import { createServer, type Server } from 'node:http';
import type { AddressInfo } from 'node:net';
import { afterAll, beforeAll } from 'vitest';

export interface AccountService {
  url: string;
  /** Every request's path, in order. */
  requests: string[];
  /** The device codes given, by install id. */
  devices: Map<string, string>;
  close: () => Promise<void>;
}

/** The account a token of the local stand-in names ('' when it names none). */
function tokenUid(auth: string): string {
  const token = auth.startsWith('Bearer ') ? auth.slice(7) : '';
  const middle = token.split('.')[1] ?? '';
  try {
    const uid = (JSON.parse(Buffer.from(middle, 'base64').toString('utf8')) as { uid?: unknown }).uid;
    return typeof uid === 'string' ? uid : '';
  } catch {
    return '';
  }
}

export async function startAccountService(): Promise<AccountService> {
  const requests: string[] = [];
  const devices = new Map<string, string>();
  const perAccount = new Map<string, number>();
  const staff = new Map<string, unknown>();
  const server: Server = createServer((req, res) => {
    let body = '';
    req.on('data', (c: Buffer) => { body += c.toString('utf8'); });
    req.on('end', () => {
      const path = req.url ?? '';
      requests.push(path);
      const send = (status: number, out: unknown) => res.writeHead(status, { 'content-type': 'application/json' }).end(JSON.stringify(out));
      const uid = tokenUid(req.headers.authorization ?? '');
      if (req.method !== 'POST' || !uid) return send(401, { error: 'unauthenticated' });
      let data: Record<string, unknown> = {};
      try {
        data = JSON.parse(body || '{}') as Record<string, unknown>;
      } catch {
        return send(400, { error: 'bad_request' });
      }
      const text = (k: string) => (typeof data[k] === 'string' ? (data[k] as string) : '');
      if (path === '/api/devices/register') {
        const id = text('installId');
        if (!id) return send(400, { error: 'bad_request' });
        let code = devices.get(id);
        if (!code) {
          const n = (perAccount.get(uid) ?? 0) + 1;
          perAccount.set(uid, n);
          code = n === 1 ? 'M1' : `C${n}`;
          devices.set(id, code);
        }
        return send(200, { deviceCode: code });
      }
      if (path === '/api/devices/remove') return devices.delete(text('installId')) ? send(200, {}) : send(404, { error: 'not_found' });
      if (path === '/api/staff/upsert') {
        const phone = text('phone');
        if (phone.length < 8 || !phone.startsWith('+')) return send(409, { error: 'bad_phone' });
        staff.set(phone, data);
        return send(200, {});
      }
      if (path === '/api/staff/remove') return staff.delete(text('phone')) ? send(200, {}) : send(404, { error: 'not_found' });
      return send(404, { error: 'no_such_path' });
    });
  });
  await new Promise<void>((resolve) => server.listen(0, '127.0.0.1', resolve));
  const url = `http://127.0.0.1:${(server.address() as AddressInfo).port}`;
  return {
    url, requests, devices,
    close: () => new Promise<void>((resolve) => server.close(() => resolve())),
  };
}

/**
 * The service for the tests of one describe group, started before the cores
 * that `env` is given to (call it first), and stopped after them.
 */
export function withAccountService(): { env: Record<string, string>; readonly service: AccountService } {
  const env: Record<string, string> = {};
  let running: AccountService | null = null;
  beforeAll(async () => {
    running = await startAccountService();
    env.TAVRELON_ACCOUNT_URL = running.url;
  });
  afterAll(async () => {
    await running?.close();
  });
  return {
    env,
    get service() {
      if (!running) throw new Error('the account service is not running');
      return running;
    },
  };
}
