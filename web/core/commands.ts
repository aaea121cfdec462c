// The command table of the facade: each command's name and its argument keys
// in parameter order. The facade method is the name in lower camel case,
// except `shop`, which calls `shop_info`. Each command's result is typed in
// `CommandResults` below.
import type {
  AccountStatus, AppInfo, AuditEntry, CounterUser, DeviceInfo, DeviceRegistration, OpenShift, Perms, SalesSummary,
  SessionInfo, ShopOnPc, ShopProfile, SyncStatus, ThisPcInfo, WaStatus,
} from './records';

export const COMMANDS = {
  // application, shop display and support
  app_ready: [],
  app_info: [],
  log_problem: ['text'],
  set_display_on_start: ['on'],
  open_customer_display: [],
  close_customer_display: [],
  display_update: ['payload'],
  // cloud account and this PC
  account_status: [],
  link_account: ['uid', 'phone'],
  register_device: ['idToken'],
  remove_device: ['idToken', 'installId'],
  device_removed: [],
  device_info: [],
  restore_needed: ['uid'],
  take_pending_switch: ['uid'],
  switch_shop: ['uid', 'phone'],
  sync_status: [],
  staff_save: ['idToken', 'form'],
  staff_remove: ['idToken', 'phone'],
  staff_sync: ['staff'],
  // the local cloud stand-in's accounts and documents, kept in the data folder
  local_cloud_load: [],
  local_cloud_save: ['accounts', 'docs'],
  // counter users and login
  this_pc: [],
  pc_shops: [],
  session_info: [],
  audit_log: ['limit', 'offset'],
  unlock_counter: ['id', 'pin'],
  lock_counter: [],
  list_users: [],
  save_user: ['form'],
  user_presets: [],
  // shop setup, shifts and GST
  shop_info: [],
  set_business_type: ['kind'],
  set_business_profile: ['kind', 'modulesOn', 'modulesOff'],
  finish_setup: [],
  gst_parties: ['query'],
  set_daily_target: ['paise'],
  set_upi_id: ['upiId'],
  upi_qr: ['amountPaise'],
  bill_invoice: ['billId'],
  set_invoice_buyer: ['billId', 'name', 'gstin'],
  gst_summary: ['fromMs', 'toMs'],
  current_shift: [],
  open_shift: ['openingPaise'],
  cash_move: ['kind', 'amountPaise', 'note'],
  close_shift: ['countedPaise', 'note'],
  recent_shifts: [],
  shop_logo: [],
  update_shop: ['form'],
  set_shop_logo: ['dataUrl'],
  list_salesmen: ['includeInactive'],
  save_salesman: ['salesman'],
  salesman_report: ['fromMs', 'toMs'],
  // catalog and stock
  find_by_barcode: ['code'],
  search_products: ['query', 'limit'],
  favourites: [],
  quick_items: ['tab', 'category', 'offset', 'limit'],
  set_favourite: ['id', 'on'],
  order_favourites: ['ids'],
  list_products: ['filter'],
  product_categories: [],
  get_product: ['id'],
  save_product: ['product'],
  delete_product: ['id'],
  adjust_stock: ['change'],
  next_barcode: [],
  assign_barcodes: ['ids'],
  list_styles: ['query'],
  style_products: ['styleId'],
  get_style: ['id'],
  save_style: ['style'],
  delete_style: ['id'],
  style_stock_in: ['cells', 'note'],
  read_sheet: [],
  import_products: ['rows', 'updateExisting'],
  save_import_sample: ['sizes'],
  export_products: [],
  stock_history: ['itemId'],
  size_report: ['fromMs', 'toMs'],
  // billing
  save_bill: ['draft'],
  bills_since: ['fromMs'],
  list_sales: [],
  list_schemes: [],
  running_schemes: [],
  save_scheme: ['scheme'],
  delete_scheme: ['id'],
  verify_bills: [],
  save_sale: ['sale'],
  delete_sale: ['id'],
  list_bills: ['filter'],
  get_bill: ['id'],
  bill_summary: ['filter', 'prevFrom', 'prevTo'],
  bill_edit_check: ['id'],
  update_bill: ['id', 'draft'],
  delete_bill: ['id'],
  bill_versions: ['id'],
  set_bill_edit_lock: ['minutes'],
  find_return_bill: ['label'],
  save_return: ['input'],
  find_credit_note: ['number'],
  load_held: [],
  save_held: ['json'],
  // printing and devices
  scale_settings: [],
  save_scale_settings: ['settings'],
  list_printers: [],
  print_settings: [],
  save_print_settings: ['settings'],
  print_bill_text: ['billId', 'openDrawer'],
  print_picture: [],
  test_print: [],
  open_drawer: [],
  label_settings: [],
  save_label_settings: ['settings'],
  print_labels: ['jobs'],
  test_label: [],
  // customers and khata
  search_customers: ['query'],
  add_customer: ['name', 'phone'],
  crm_dashboard: [],
  crm_customers: ['filter'],
  crm_profile: ['id'],
  list_customers: ['filter'],
  customer_ledger: ['id'],
  add_ledger_entry: ['entry'],
  khata_book: ['filter'],
  mark_reminded: ['customerId'],
  add_customer_full: ['name', 'phone', 'address', 'openingPaise', 'openingNote'],
  delete_customer: ['id'],
  edit_ledger_entry: ['id', 'amountPaise', 'note', 'timestamp'],
  delete_ledger_entry: ['id'],
  ledger_count_before: ['customerId', 'cutoff'],
  clean_ledger: ['customerId', 'cutoff', 'expected', 'carryNote'],
  update_customer: ['id', 'name', 'phone', 'address'],
  // loyalty
  loyalty_settings: [],
  save_loyalty_settings: ['settings'],
  customer_points: ['customerId'],
  redeem_points: ['customerId', 'points', 'billPaise'],
  loyalty_otp_info: [],
  loyalty_otp_send: ['customerId', 'points', 'billPaise'],
  redeem_points_otp: ['customerId', 'points', 'billPaise', 'challengeId', 'code'],
  loyalty_unredeem: ['creditNoteId'],
  customer_loyalty: ['customerId'],
  loyalty_members: ['filter'],
  loyalty_summary: [],
  loyalty_expiring: [],
  loyalty_set_member: ['customerId', 'status', 'birthday', 'tierId'],
  loyalty_adjust: ['customerId', 'points', 'reason'],
  loyalty_tiers: [],
  loyalty_save_tier: ['tier'],
  loyalty_delete_tier: ['id'],
  loyalty_offers: [],
  loyalty_save_offer: ['offer'],
  loyalty_delete_offer: ['id'],
  coupon_list: ['filter'],
  coupon_save: ['coupon'],
  coupon_delete: ['id'],
  coupon_new_code: ['prefix'],
  coupon_check: ['code', 'customerId', 'subtotalPaise', 'billId'],
  loyalty_issue_reward: ['customerId', 'rewardId'],
  // WhatsApp
  wa_settings: [],
  wa_save_settings: ['settings'],
  wa_enqueue: ['messages'],
  wa_queue: ['status', 'limit'],
  wa_queue_action: ['id', 'action'],
  wa_message: ['id'],
  wa_status: [],
  wa_pause: ['paused'],
  wa_link_start: [],
  wa_link_pair: ['phone'],
  wa_link_logout: [],
  wa_optout: ['phone', 'out'],
  wa_cloud_verify: [],
  // suppliers and purchases
  list_suppliers: ['query'],
  save_supplier: ['supplier'],
  update_purchase: ['id', 'form'],
  delete_purchase: ['id', 'reverseStock'],
  purchase_detail: ['id'],
  set_purchase_photo: ['id', 'dataUrl'],
  purchase_photo: ['id'],
  supplier_upi_qr: ['supplierId', 'amountPaise'],
  supplier_report: ['fromMs', 'toMs'],
  export_supplier_csv: ['fromMs', 'toMs'],
  supplier_ledger: ['id'],
  save_purchase: ['purchase'],
  pay_supplier: ['supplierId', 'purchaseId', 'amountPaise', 'mode', 'reference', 'note'],
  // reports
  profit_report: ['fromMs', 'toMs'],
  stock_value: [],
  export_reports: ['fromMs', 'toMs'],
  profit_and_loss: ['fromMs', 'toMs'],
  export_profit_csv: ['fromMs', 'toMs'],
  stock_profit: [],
  set_item_prices: ['itemId', 'costPaise', 'pricePaise'],
  report_summary: ['fromMs', 'toMs'],
  // growth
  campaign_send: ['campaign', 'messages'],
  campaign_list: [],
  campaign_detail: ['id'],
  automations_get: [],
  automation_save: ['automation'],
  automations_due: [],
  grow_settings: [],
  grow_save_settings: ['settings'],
  feedback_list: ['filter'],
  feedback_handled: ['id', 'handled'],
  customer_set_referrer: ['id', 'referrer'],
  grow_qr: ['link'],
  business_tips: [],
  poster_data: [],
  save_poster: ['dataUrl'],
  apply_tip_discount: ['itemId', 'pct'],
} as const;

export type CommandName = keyof typeof COMMANDS;

type Camel<S extends string> = S extends `${infer H}_${infer T}` ? `${H}${Capitalize<Camel<T>>}` : S;
type MethodName<C extends string> = C extends 'shop_info' ? 'shop' : Camel<C>;
type Params<K extends readonly string[]> = { [I in keyof K]?: unknown };

/**
 * The result of each command. A command missing here answers `unknown`, which
 * its caller narrows; a screen group adds its commands' records from its own
 * folder instead of editing this file:
 *
 *   declare module '../core/commands' {
 *     interface CommandResults { save_bill: SavedBill }
 *   }
 */
export interface CommandResults {
  app_ready: null;
  app_info: AppInfo;
  log_problem: null;
  set_display_on_start: null;
  open_customer_display: null;
  close_customer_display: null;
  display_update: null;
  account_status: AccountStatus;
  link_account: AccountStatus;
  register_device: DeviceRegistration;
  remove_device: null;
  device_removed: AccountStatus;
  device_info: DeviceInfo;
  restore_needed: boolean;
  take_pending_switch: string | null;
  switch_shop: null;
  sync_status: SyncStatus;
  local_cloud_load: { accounts: Record<string, Record<string, unknown>>; docs: Record<string, Record<string, unknown>> };
  local_cloud_save: null;
  this_pc: ThisPcInfo;
  pc_shops: ShopOnPc[];
  session_info: SessionInfo;
  audit_log: AuditEntry[];
  unlock_counter: SessionInfo;
  lock_counter: null;
  list_users: CounterUser[];
  save_user: CounterUser;
  user_presets: Perms[];
  shop_info: ShopProfile;
  update_shop: ShopProfile;
  finish_setup: null;
  set_daily_target: null;
  shop_logo: string;
  set_shop_logo: null;
  current_shift: OpenShift | null;
  verify_bills: number | null;
  report_summary: SalesSummary;
  wa_status: WaStatus;
}

export type ResultOf<C extends string> = C extends keyof CommandResults ? CommandResults[C] : unknown;

export type CommandMethods = {
  [C in CommandName as MethodName<C>]: (...args: Params<(typeof COMMANDS)[C]>) => Promise<ResultOf<C>>;
};

export interface Api extends Omit<CommandMethods, 'readSheet' | 'printPicture' | 'loyaltySetMember'> {
  readSheet(file: File | Blob & { name?: string }): Promise<ResultOf<'read_sheet'>>;
  printPicture(bytes: Uint8Array, widthBytes: number, drawer: boolean): Promise<ResultOf<'print_picture'>>;
  loyaltySetMember(
    customerId: unknown, member?: { status?: unknown; birthday?: unknown; tierId?: unknown },
  ): Promise<ResultOf<'loyalty_set_member'>>;
  openWhatsApp(url: string): Promise<void>;
}

export function methodName(command: string): string {
  if (command === 'shop_info') return 'shop';
  return command.replace(/_([a-z0-9])/g, (_m, c: string) => c.toUpperCase());
}
