// The command facade: one method per core command. Inside the shell each
// method calls the core. Outside it (a plain browser) every method answers
// that the shell is not available, until a development build installs the
// browser-only mock in its place (see main.tsx); production bundles never
// hold the mock. The choice is made once, at load.
import {
  COMMAND_KEYS, methodName, type Api, type Backend, type BuiltCommand, type CommandArgs, type CommandName, type ResultOf,
} from './commands';
import { inShell, invoke } from './shell';
import { t } from './i18n';
import { coreMessage } from './notes';

export { inShell } from './shell';
export type { Api, Backend, CommandArgs, CommandParams, CommandResults, ResultOf } from './commands';

const NOT_AVAILABLE = 'not available in this version: ';

/** The refusal of a command that this build does not have. */
export function notAvailable(cmd: string): { code: 'invalid'; message: string } {
  return { code: 'invalid', message: NOT_AVAILABLE + cmd };
}

/** Whether a failure is the answer of a command (or part) that this build does not have. */
export function isNotAvailable(failure: unknown): boolean {
  return errorText(failure).startsWith(NOT_AVAILABLE);
}

/** Opens a URL through the shell's opener (its permissions admit only WhatsApp links). */
export function openUrl(url: string, _with?: string): Promise<void> {
  const s = typeof window !== 'undefined' ? window.__TAVRELON_SHELL__ : undefined;
  if (!s) return Promise.reject({ code: 'invalid', message: 'the desktop shell is not available' });
  return s.open(url);
}

function argsOf(keys: readonly string[], values: unknown[]): Record<string, unknown> {
  const out: Record<string, unknown> = {};
  keys.forEach((k, i) => {
    out[k] = values[i];
  });
  return out;
}

// The commands after which the drawer's cash may be another amount.
const DRAWER_COMMANDS: ReadonlySet<string> = new Set([
  'save_bill', 'update_bill', 'delete_bill', 'save_return', 'add_ledger_entry', 'edit_ledger_entry',
  'delete_ledger_entry', 'cash_move', 'open_shift', 'close_shift',
]);
const drawerWatchers = new Set<() => void>();

/** Calls `fn` after each command that may change the drawer's cash; answers the way to stop. */
export function watchDrawer(fn: () => void): () => void {
  drawerWatchers.add(fn);
  return () => {
    drawerWatchers.delete(fn);
  };
}

function drawerMoved(cmd: string): void {
  if (DRAWER_COMMANDS.has(cmd)) for (const fn of drawerWatchers) fn();
}

export function createShellApi(call: typeof invoke = invoke, opener: (url: string) => Promise<void> = openUrl): Api {
  // A command that answered "not available" is not asked again in this page
  // load: its subsystem is not in this build, so polling it only adds noise.
  const missing = new Map<string, unknown>();
  const send = (cmd: CommandName, payload: object | Uint8Array, headers?: Record<string, string>) => {
    if (missing.has(cmd)) return Promise.reject(missing.get(cmd));
    return call(cmd, payload, headers).then((answer) => {
      drawerMoved(cmd);
      return answer;
    }, (e: unknown) => {
      if (isNotAvailable(e)) missing.set(cmd, e);
      throw e;
    });
  };
  // The core answers in the contract's shapes: the answer is typed, not
  // checked. The arguments are typed by key, so a renamed key does not build.
  const ask = <C extends BuiltCommand>(cmd: C, payload: CommandArgs[C], headers?: Record<string, string>) =>
    send(cmd, payload, headers) as Promise<ResultOf<C>>;
  const methods: Record<string, unknown> = {};
  for (const cmd of Object.keys(COMMAND_KEYS) as CommandName[]) {
    const keys: readonly string[] = COMMAND_KEYS[cmd];
    methods[methodName(cmd)] = (...values: unknown[]) => send(cmd, argsOf(keys, values));
  }
  const special: Partial<Api> = {
    searchProducts: (query, limit) => ask('search_products', { query, limit: limit ?? 8 }),
    importProducts: (rows, updateExisting) => ask('import_products', { rows, updateExisting: updateExisting ?? true }),
    saveImportSample: (sizes) => ask('save_import_sample', { sizes: sizes ?? false }),
    redeemPoints: (customerId, points, billPaise) => ask('redeem_points', { customerId, points, billPaise: billPaise ?? null }),
    loyaltyOtpSend: (customerId, points, billPaise) =>
      ask('loyalty_otp_send', { customerId, points, billPaise: billPaise ?? null }),
    redeemPointsOtp: (customerId, points, billPaise, challengeId, code) =>
      ask('redeem_points_otp', { customerId, points, billPaise: billPaise ?? null, challengeId, code }),
    couponCheck: (code, customerId, subtotalPaise, billId) =>
      ask('coupon_check', { code, customerId, subtotalPaise, billId: billId ?? null }),
    loyaltySetMember: (customerId, member = {}) =>
      ask('loyalty_set_member', {
        customerId,
        status: member.status ?? null,
        birthday: member.birthday ?? null,
        tierId: member.tierId ?? null,
      }),
    readSheet: async (file) => {
      const bytes = new Uint8Array(await file.arrayBuffer());
      return ask('read_sheet', bytes, { 'file-name': encodeURIComponent((file as File).name ?? '') });
    },
    printPicture: (bytes, widthBytes, drawer) =>
      ask('print_picture', bytes, { 'width-bytes': String(widthBytes), drawer: drawer ? '1' : '0' }),
    openWhatsApp: (url) => opener(url),
  };
  return Object.assign(methods, special) as unknown as Api;
}

/** Every method answers with `refusal(command)`. */
function refusingApi(refusal: (cmd: string) => unknown): Api {
  const methods: Record<string, unknown> = {};
  for (const cmd of Object.keys(COMMAND_KEYS)) methods[methodName(cmd)] = () => Promise.reject(refusal(cmd));
  methods.openWhatsApp = () => Promise.reject(refusal('open'));
  return methods as unknown as Api;
}

export const api: Api = inShell
  ? createShellApi()
  : refusingApi(() => ({ code: 'invalid', message: 'the desktop shell is not available' }));

/**
 * Answers the facade from a stand-in backend (the browser-only mock of a
 * development build, or a test's); methods it lacks answer "not available".
 */
export function installBackend(backend: Backend): void {
  Object.assign(api, refusingApi(notAvailable), backend);
}

/** The text that screens show for a failure. */
export function errorText(failure: unknown): string {
  const text = failure && typeof failure === 'object' && 'message' in failure
    ? String((failure as { message: unknown }).message) : String(failure);
  return coreMessage(t, text);
}
