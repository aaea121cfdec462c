// A loopback stand-in for the WhatsApp Business Cloud API for the core in
// serve mode (through TAVRELON_WA_CLOUD_URL): the number's profile read, and
// the message send and picture upload answered as the Graph API does.
import { createServer, type IncomingMessage, type Server } from 'node:http';
import type { AddressInfo } from 'node:net';

export interface FakeCloud {
  url: string;
  /** Method and path of every request, in order. */
  requests: string[];
  close: () => Promise<void>;
}

const PROFILE = {
  verified_name: 'Sharma Kirana Store', display_phone_number: '+91 98765 43210', quality_rating: 'GREEN',
  messaging_limit_tier: 'TIER_1K', id: '106540352242922',
};

const drain = (req: IncomingMessage) => new Promise<string>((resolve) => {
  let body = '';
  req.on('data', (c: Buffer) => { body += c.toString('latin1'); });
  req.on('end', () => resolve(body));
});

export async function startFakeCloud(): Promise<FakeCloud> {
  const requests: string[] = [];
  let sent = 0;
  let uploaded = 0;
  const server: Server = createServer(async (req, res) => {
    const path = (req.url ?? '').split('?')[0];
    requests.push(`${req.method} ${path}`);
    const body = await drain(req);
    const reply = (status: number, json: unknown) => {
      res.writeHead(status, { 'Content-Type': 'application/json' });
      res.end(JSON.stringify(json));
    };
    if (req.method === 'GET') return reply(200, PROFILE);
    if (path.endsWith('/media')) return reply(200, { id: `media-${++uploaded}` });
    if (path.endsWith('/messages')) {
      let to = '';
      try {
        to = String(JSON.parse(body).to ?? '');
      } catch {
        to = '';
      }
      return reply(200, { messaging_product: 'whatsapp', contacts: [{ input: to, wa_id: to }], messages: [{ id: `wamid.${++sent}` }] });
    }
    return reply(404, { error: { message: `Unknown path components: ${path}`, code: 2500 } });
  });
  await new Promise<void>((resolve) => server.listen(0, '127.0.0.1', resolve));
  const { port } = server.address() as AddressInfo;
  return {
    url: `http://127.0.0.1:${port}`,
    requests,
    close: () => new Promise((resolve) => server.close(() => resolve())),
  };
}
