// The command facade: one method per core command. Inside the shell each
// method calls the core; in a plain browser the same methods are answered by
// the browser-only mock. The choice is made once, at load.
import { COMMANDS, methodName, type Api, type CommandName } from './commands';
import { inShell, invoke } from './shell';
import { mockApi } from './mock';

export { inShell } from './shell';
export type { Api } from './commands';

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

export function createShellApi(call: typeof invoke = invoke, opener: (url: string) => Promise<void> = openUrl): Api {
  const methods: Record<string, unknown> = {};
  for (const cmd of Object.keys(COMMANDS) as CommandName[]) {
    const keys = COMMANDS[cmd];
    methods[methodName(cmd)] = (...values: unknown[]) => call(cmd, argsOf(keys, values));
  }
  const special: Partial<Api> = {
    searchProducts: (query, limit) => call('search_products', { query, limit: limit ?? 8 }),
    importProducts: (rows, updateExisting) => call('import_products', { rows, updateExisting: updateExisting ?? true }),
    saveImportSample: (sizes) => call('save_import_sample', { sizes: sizes ?? false }),
    redeemPoints: (customerId, points, billPaise) => call('redeem_points', { customerId, points, billPaise: billPaise ?? null }),
    loyaltyOtpSend: (customerId, points, billPaise) =>
      call('loyalty_otp_send', { customerId, points, billPaise: billPaise ?? null }),
    redeemPointsOtp: (customerId, points, billPaise, challengeId, code) =>
      call('redeem_points_otp', { customerId, points, billPaise: billPaise ?? null, challengeId, code }),
    couponCheck: (code, customerId, subtotalPaise, billId) =>
      call('coupon_check', { code, customerId, subtotalPaise, billId: billId ?? null }),
    loyaltySetMember: (customerId, member = {}) =>
      call('loyalty_set_member', {
        customerId,
        status: member.status ?? null,
        birthday: member.birthday ?? null,
        tierId: member.tierId ?? null,
      }),
    readSheet: async (file) => {
      const bytes = new Uint8Array(await file.arrayBuffer());
      return call('read_sheet', bytes, { 'file-name': encodeURIComponent((file as File).name ?? '') });
    },
    printPicture: (bytes, widthBytes, drawer) =>
      call('print_picture', bytes, { 'width-bytes': String(widthBytes), drawer: drawer ? '1' : '0' }),
    openWhatsApp: (url) => opener(url),
  };
  return Object.assign(methods, special) as unknown as Api;
}

export const api: Api = inShell ? createShellApi() : mockApi;

/** The text that screens show for a failure. */
export function errorText(failure: unknown): string {
  if (failure && typeof failure === 'object' && 'message' in failure) {
    return String((failure as { message: unknown }).message);
  }
  return String(failure);
}
