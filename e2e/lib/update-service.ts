// A loopback update service for the end-to-end tests: the manifest and one
// package, signed in minisign's form with an Ed25519 key made per run, and
// modes for a tampered package, a dropped first try and a slow start.
import { createHash, generateKeyPairSync, randomBytes, sign } from 'node:crypto';
import { createServer, type Server } from 'node:http';
import type { AddressInfo } from 'node:net';

export type PackageMode = 'good' | 'tampered' | 'drop-first' | 'drop-all';

export interface UpdateService {
  url: string;
  /** The Base64 of the public-key file, as TAVRELON_UPDATE_PUBKEY takes it. */
  publicKey: string;
  offer: (version: string | null, notes?: string) => void;
  mode: (m: PackageMode, pauseAfterBytes?: number) => void;
  /** Lets a paused download go on. */
  resume: () => void;
  close: () => Promise<void>;
}

export function minisignKey() {
  const { publicKey, privateKey } = generateKeyPairSync('ed25519');
  const raw = Buffer.from((publicKey.export({ format: 'jwk' }) as { x: string }).x, 'base64url');
  const id = randomBytes(8);
  const file = `untrusted comment: minisign public key\n${Buffer.concat([Buffer.from('Ed'), id, raw]).toString('base64')}\n`;
  return {
    publicFile: file,
    signFile(data: Buffer): string {
      const digest = createHash('blake2b512').update(data).digest();
      const sig = sign(null, digest, privateKey);
      const trusted = `timestamp:${Math.floor(Date.now() / 1000)}\tfile:tavrelon.zip`;
      const global = sign(null, Buffer.concat([sig, Buffer.from(trusted)]), privateKey);
      return `untrusted comment: signature from minisign secret key\n${Buffer.concat([Buffer.from('ED'), id, sig]).toString('base64')}\n`
        + `trusted comment: ${trusted}\n${global.toString('base64')}\n`;
    },
  };
}

export async function startUpdateService(pkg: Buffer): Promise<UpdateService> {
  const key = minisignKey();
  const signature = Buffer.from(key.signFile(pkg)).toString('base64');
  const tampered = Buffer.from(pkg);
  tampered[Math.floor(tampered.length / 2)] ^= 1;
  let offered: { version: string; notes: string } | null = null;
  let mode: PackageMode = 'good';
  let pauseAt = 0;
  let packageRequests = 0;
  let resume: (() => void) | null = null;
  let url = '';
  const server: Server = createServer((req, res) => {
    if (req.url === '/latest.json') {
      if (!offered) {
        res.writeHead(204).end();
        return;
      }
      res.writeHead(200, { 'content-type': 'application/json' }).end(JSON.stringify({
        version: offered.version, notes: offered.notes, pub_date: '2026-12-01T10:00:00Z',
        platforms: { 'linux-x86_64': { url: `${url}/tavrelon.zip`, signature } },
      }));
      return;
    }
    if (req.url !== '/tavrelon.zip') {
      res.writeHead(404).end();
      return;
    }
    packageRequests += 1;
    if (mode === 'drop-all' || (mode === 'drop-first' && packageRequests === 1)) {
      req.socket.destroy();
      return;
    }
    const body = mode === 'tampered' ? tampered : pkg;
    res.writeHead(200, { 'content-type': 'application/octet-stream', 'content-length': String(body.length) });
    if (pauseAt > 0 && pauseAt < body.length) {
      res.write(body.subarray(0, pauseAt));
      resume = () => res.end(body.subarray(pauseAt));
      return;
    }
    res.end(body);
  });
  await new Promise<void>((resolve) => server.listen(0, '127.0.0.1', resolve));
  url = `http://127.0.0.1:${(server.address() as AddressInfo).port}`;
  return {
    url,
    publicKey: Buffer.from(key.publicFile).toString('base64'),
    offer: (version, notes = '') => {
      offered = version ? { version, notes } : null;
    },
    mode: (m, pause = 0) => {
      mode = m;
      pauseAt = pause;
      packageRequests = 0;
    },
    resume: () => {
      resume?.();
      resume = null;
      // A try that starts again after this one goes through whole.
      pauseAt = 0;
    },
    close: () => new Promise((resolve) => {
      resume?.();
      server.closeAllConnections();
      server.close(() => resolve());
    }),
  };
}
