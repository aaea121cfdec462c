// A CUPS of the test's own: a cupsd with its own folders and socket, and one
// raw queue `receipt` whose device is a file, so a print reaches a real
// spooler and its bytes can be read back.
import { spawn, spawnSync, type ChildProcess } from 'node:child_process';
import { chmodSync, mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { connect } from 'node:net';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { WAIT_MS } from './wait';

// A queue with a file device and no PPD reports raw jobs done but writes
// nothing; this one-filter PPD makes it write each job byte for byte.
const RAW_PPD = `*PPD-Adobe: "4.3"
*FormatVersion: "4.3"
*FileVersion: "1.0"
*LanguageVersion: English
*LanguageEncoding: ISOLatin1
*PCFileName: "RAW.PPD"
*Manufacturer: "Generic"
*Product: "(Raw)"
*ModelName: "Raw file queue"
*ShortNickName: "Raw file queue"
*NickName: "Raw file queue"
*PSVersion: "(3010.000) 0"
*LanguageLevel: "3"
*ColorDevice: False
*DefaultColorSpace: Gray
*FileSystem: False
*Throughput: "1"
*cupsVersion: 2.4
*cupsFilter: "application/vnd.cups-raw 0 gziptoany"
*OpenUI *PageSize: PickOne
*DefaultPageSize: X
*PageSize X: ""
*CloseUI: *PageSize
*DefaultImageableArea: X
*ImageableArea X: "0 0 100 100"
*DefaultPaperDimension: X
*PaperDimension X: "100 100"
`;

export interface PrivateCups {
  /** The server for `CUPS_SERVER`: the socket's path. */
  server: string;
  queue: string;
  /** The ids of the queue's jobs that are done. */
  doneJobs: () => string[];
  /** What the queue's device file holds now. */
  output: () => Buffer;
  stop: () => Promise<void>;
}

const accepts = (sock: string) => new Promise<boolean>((resolve) => {
  const c = connect(sock, () => {
    c.end();
    resolve(true);
  });
  c.on('error', () => resolve(false));
});

function run(cmd: string, args: string[]): void {
  const r = spawnSync(cmd, args, { encoding: 'utf8' });
  if (r.status !== 0) throw new Error(`${cmd} ${args.join(' ')}: ${r.stderr || r.stdout}`);
}

/** A folder for the spooler, and the server a program started before it names. */
export function cupsFolder(): { top: string; server: string } {
  const top = mkdtempSync(join(tmpdir(), 'tv-cups-'));
  return { top, server: join(top, 'cups', 'cups.sock') };
}

export async function startCups(top: string): Promise<PrivateCups> {
  const root = join(top, 'cups');
  for (const d of ['', 'spool', 'cache', 'state', 'tmp', 'log', 'out']) mkdirSync(join(root, d), { recursive: true });
  // Filters run as the `lp` user when cupsd runs as root: it must reach the spool.
  for (const p of [top, root, join(root, 'out')]) chmodSync(p, 0o755);
  const sock = join(root, 'cups.sock');
  writeFileSync(join(root, 'cupsd.conf'), `Listen ${sock}\nLogLevel warn\nBrowsing No\nWebInterface No\nDefaultAuthType None\n`
    + '<Location />\n  Order allow,deny\n  Allow all\n</Location>\n<Policy default>\n  <Limit All>\n    Order allow,deny\n    Allow all\n  </Limit>\n</Policy>\n');
  let files = `ServerRoot ${root}\nRequestRoot ${root}/spool\nCacheDir ${root}/cache\nStateDir ${root}/state\nTempDir ${root}/tmp\n`
    + `AccessLog ${root}/log/access_log\nErrorLog ${root}/log/error_log\nPageLog ${root}/log/page_log\nDataDir /usr/share/cups\n`
    + 'ServerBin /usr/lib/cups\nFileDevice Yes\n';
  if (process.getuid?.() === 0) files += 'User lp\nGroup lp\nSystemGroup root\n';
  writeFileSync(join(root, 'cups-files.conf'), files);
  writeFileSync(join(root, 'raw.ppd'), RAW_PPD);

  let ended: string | null = null;
  const daemon: ChildProcess = spawn('/usr/sbin/cupsd', ['-f', '-c', join(root, 'cupsd.conf'), '-s', join(root, 'cups-files.conf')], { stdio: 'ignore' });
  daemon.on('exit', (code) => { ended = `cupsd ended (${code})`; });
  const until = Date.now() + WAIT_MS;
  while (!(await accepts(sock))) {
    if (ended || Date.now() > until) {
      daemon.kill();
      let log = '';
      try {
        log = readFileSync(join(root, 'log', 'error_log'), 'utf8');
      } catch {
        // no log written
      }
      throw new Error(`${ended ?? 'cupsd did not answer'}: ${log}`);
    }
    await new Promise((r) => setTimeout(r, 50));
  }
  const queue = 'receipt';
  const out = join(root, 'out', `${queue}.bin`);
  run('/usr/sbin/lpadmin', ['-h', sock, '-p', queue, '-E', '-v', `file://${out}`, '-P', join(root, 'raw.ppd')]);
  return {
    server: sock,
    queue,
    doneJobs: () => {
      const r = spawnSync('/usr/bin/lpstat', ['-h', sock, '-W', 'completed', '-o', queue], { encoding: 'utf8' });
      return r.stdout.split('\n').filter(Boolean).map((l) => l.split(/\s+/)[0]);
    },
    output: () => {
      try {
        return readFileSync(out);
      } catch {
        return Buffer.alloc(0);
      }
    },
    stop: async () => {
      // Its folders are removed once it has stopped writing into them.
      if (!ended) await new Promise<void>((done) => { daemon.once('exit', () => done()); daemon.kill('SIGTERM'); });
      rmSync(top, { recursive: true, force: true });
    },
  };
}
