// Generated from the core's command definitions by tools/gen_contract. Do not edit: run `cmake --build build --target contract`.

/** Records as the core writes them: every key present, an absent value is null. */
export interface AccountStatus {
  uid: string;
  phone: string;
  deviceCode: string;
  deviceStatus: string;
  installId: string;
}

export interface AppInfo {
  version: string;
  schema: number;
  encrypted: boolean;
  shopsRebuilt: boolean;
}

export interface AuditEntry {
  id: number;
  timestamp: number;
  action: string;
  entity: string;
  entityId: number | null;
  detail: string;
  user: string;
}

export interface BillLine {
  productId: number;
  name: string;
  variant: string;
  pricePaise: number;
  qty: number;
  discount: number;
  discountType: string;
  totalPaise: number;
}

export interface BillPage {
  rows: BillRow[];
  total: number;
  totalPaise: number;
  byMode: ModeTotal[];
}

export interface BillRow {
  id: number;
  label: string;
  timestamp: number;
  customerName: string;
  itemCount: number;
  totalPaise: number;
  paymentMode: string;
  kind: string;
  balancePaise: number;
  paidPaise: number;
  edited: boolean;
}

export interface BillSummary {
  bills: number;
  netPaise: number;
  collectedPaise: number;
  duePaise: number;
  dueBills: number;
  avgPaise: number;
  discountPaise: number;
  returnsPaise: number;
  itemsSold: number;
  customers: number;
  biggestId: number;
  biggestLabel: string;
  biggestPaise: number;
  topItems: ItemQtyTotal[];
  prevPaise: number | null;
}

export interface BillVersion {
  at: number;
  kind: string;
  byName: string;
  before: SavedBill;
  reason: string;
}

export interface CashMove {
  id: number;
  at: number;
  kind: string;
  amountPaise: number;
  note: string;
}

export interface CatalogItem {
  id: number;
  name: string;
  variant: string;
  category: string;
  barcode: string;
  pricePaise: number;
  mrpPaise: number;
  gstRate: number | null;
  unit: string;
  loose: boolean;
  stock: number;
  trackStock: boolean;
  discount: number;
  discountType: string;
  favourite: boolean;
  styleId: number | null;
  size: string;
  color: string;
  brand: string;
  sale: string;
  scanQty: number | null;
}

export interface CloudConfig {
  phoneNumberId: string;
  businessAccountId: string;
  accessToken: string;
  apiVersion: string;
  bill: Template;
  receipt: Template;
  reminder: Template;
  loyalty: Template;
  otp: Template;
}

export interface CounterUser {
  id: number | null;
  name: string;
  perms: Perms;
  isActive: boolean;
  staffPhone: string;
}

export interface CreditNote {
  id: number;
  number: string;
  customerId: number | null;
  amountPaise: number;
  usedPaise: number;
  createdAt: number;
}

export interface Customer {
  id: number;
  name: string;
  phone: string;
  udhaarPaise: number;
}

export interface CustomerLedger {
  customer: KhataParty;
  address: string;
  openingPaise: number;
  entries: LedgerEntry[];
  lastPaidAt: number;
  dueSince: number;
  paysEveryDays: number | null;
}

export interface CustomerPage {
  rows: KhataParty[];
  total: number;
  dueCount: number;
  duePaise: number;
}

export interface DeletedBill {
  id: number;
  label: string;
  invoiceNo: string;
  timestamp: number;
  customerName: string;
  totalPaise: number;
  deletedAt: number;
  byName: string;
  reason: string;
}

export interface DeviceInfo {
  model: string;
  osVersion: string;
  appVersion: string;
}

export interface DeviceRegistration {
  status: string;
  deviceCode: string;
}

export interface EnqueueResult {
  id: number;
  outcome: string;
}

export interface GstInvoice {
  bill: SavedBill;
  invoiceNo: string;
  gstType: string;
  shopGstin: string;
  buyerName: string;
  buyerGstin: string;
  lines: HsnLine[];
  totals: GstTotals;
}

export interface GstParty {
  name: string;
  gstin: string;
}

export interface GstRateRow {
  rate: number;
  taxablePaise: number;
  taxPaise: number;
}

export interface GstSummary {
  rows: GstRateRow[];
  billsWithoutDetail: number;
}

export interface GstTotals {
  taxablePaise: number;
  cgstPaise: number;
  sgstPaise: number;
  igstPaise: number;
}

export interface HsnLine {
  rate: number;
  hsn: string;
  taxablePaise: number;
  taxPaise: number;
}

export interface ImportResult {
  added: number;
  updated: number;
  skipped: ImportSkip[];
}

export interface ImportSkip {
  row: number;
  reason: string;
}

export interface ItemQtyTotal {
  name: string;
  qty: number;
  totalPaise: number;
}

export interface KhataBook {
  rows: KhataRow[];
  duePaise: number;
  dueCount: number;
  overduePaise: number;
  overdueCount: number;
  advancePaise: number;
  advanceCount: number;
  collectedMonthPaise: number;
  givenMonthPaise: number;
  buckets: number[];
}

export interface KhataParty {
  id: number;
  name: string;
  phone: string;
  balancePaise: number;
  lastVisit: number;
  billCount: number;
}

export interface KhataRow {
  id: number;
  name: string;
  phone: string;
  balancePaise: number;
  lastVisit: number;
  days: number;
  bucket: string;
  overdue: boolean;
  remindedAt: number;
}

export interface LabelPrintResult {
  labels: number;
  skipped: number;
}

export interface LabelSettings {
  printer: string;
  language: string;
  size: string;
  columns: number;
  gapMm: number;
  showShop: boolean;
  showMrp: boolean;
}

export interface LedgerEntry {
  id: number;
  timestamp: number;
  kind: string;
  amountPaise: number;
  note: string;
  billId: number | null;
  billLabel: string;
  balanceAfterPaise: number;
}

export interface LinkState {
  status: string;
  qrSvg: string;
  pairingCode: string;
  me: string;
  detail: string;
}

export interface LocalCloud {
  accounts: Record<string, unknown>;
  docs: Record<string, unknown>;
}

export interface ModeTotal {
  mode: string;
  count: number;
  totalPaise: number;
}

export interface Perms {
  role: string;
  modes: string[];
  maxDisc: number;
  returns: boolean;
  reports: boolean;
  cost: boolean;
  inventory: boolean;
  udhaar: boolean;
  edits: string;
  editMin: number;
}

export interface PrintSettings {
  printer: string;
  paperMm: number;
  mode: string;
  autoPrint: boolean;
  drawerOnCash: boolean;
  copies: number;
  language: string;
  showLogo: boolean;
  showQr: boolean;
  showMrp: boolean;
  footerNote: string;
  exchangeDays: number;
}

export interface PrinterInfo {
  name: string;
  isDefault: boolean;
}

export interface ProductForm {
  id: number | null;
  name: string;
  variant: string;
  category: string;
  barcode: string;
  sku: string;
  unit: string;
  pricePaise: number;
  mrpPaise: number;
  purchasePricePaise: number;
  gstRate: number | null;
  hsn: string;
  loose: boolean;
  trackStock: boolean;
  stock: number;
  minStockAlert: number;
  discount: number;
  quickItem: boolean;
  size: string;
  color: string;
  brand: string;
  season: string;
}

export interface ProductPage {
  rows: ProductRow[];
  total: number;
  lowStockCount: number;
}

export interface ProductRow {
  id: number;
  name: string;
  variant: string;
  category: string;
  barcode: string;
  unit: string;
  pricePaise: number;
  mrpPaise: number;
  stock: number;
  minStockAlert: number;
  trackStock: boolean;
  loose: boolean;
  quickItem: boolean;
}

export interface Protection {
  dailyLimit: number;
  warmup: boolean;
  minGapSecs: number;
  maxGapSecs: number;
  perMinute: number;
  perCustomerDaily: number;
  quietFrom: number;
  quietTo: number;
  knownCustomersOnly: boolean;
  stopFooter: boolean;
  pauseAfterFailures: number;
}

export interface QueueStats {
  queued: number;
  failed: number;
  sentToday: number;
  dailyLimit: number;
  nextAt: number;
}

export interface QueuedMessage {
  id: number;
  channel: string;
  phone: string;
  customerName: string;
  kind: string;
  body: string;
  hasImage: boolean;
  status: string;
  attempts: number;
  lastError: string;
  notBefore: number;
  createdAt: number;
  sentAt: number;
  urgent: boolean;
}

export interface QuickItems {
  items: CatalogItem[];
  total: number;
}

export interface ReturnResult {
  bill: SavedBill;
  creditNote: CreditNote | null;
}

export interface ReturnSource {
  billId: number;
  label: string;
  timestamp: number;
  customer: Customer | null;
  subtotalPaise: number;
  totalPaise: number;
  refundedPaise: number;
  lines: ReturnSourceLine[];
}

export interface ReturnSourceLine {
  itemId: number;
  productId: number;
  name: string;
  variant: string;
  qty: number;
  returnedQty: number;
  totalPaise: number;
}

export interface SaleRule {
  id: number | null;
  name: string;
  pct: number;
  category: string;
  brand: string;
  startsAt: number;
  endsAt: number;
  isActive: boolean;
}

export interface Salesman {
  id: number | null;
  code: string;
  name: string;
  commissionPct: number;
  isActive: boolean;
}

export interface SalesmanReportRow {
  id: number;
  code: string;
  name: string;
  commissionPct: number;
  bills: number;
  salesPaise: number;
  commissionPaise: number;
}

export interface SavedBill {
  id: number;
  cloudId: string;
  label: string;
  timestamp: number;
  customer: Customer | null;
  lines: BillLine[];
  subtotalPaise: number;
  discountPaise: number;
  taxPaise: number;
  roundOffPaise: number;
  totalPaise: number;
  paymentMode: string;
  cashGivenPaise: number;
  salesman: string;
  kind: string;
  creditNote: string;
  creditPaise: number;
  extra: SavedExtras;
}

export interface SavedExtras {
  paidNowPaise: number;
  prevDueBeforePaise: number;
  prevDuePaidPaise: number;
  buyerName: string;
  buyerGstin: string;
  backDated: boolean;
  madeBy: string;
  deleted: boolean;
  lineMrps: number[];
  couponCode: string;
  couponDiscountPaise: number;
  pointsEarned: number;
  pointsBalance: number | null;
}

export interface ScaleSettings {
  enabled: boolean;
  mode: string;
}

export interface Scheme {
  id: number | null;
  name: string;
  kind: string;
  x: number;
  y: number;
  pricePaise: number;
  productId: number | null;
  category: string;
  startsAt: number;
  endsAt: number;
  isActive: boolean;
}

export interface SessionInfo {
  usersEnabled: boolean;
  locked: boolean;
  user: CounterUser | null;
  perms: Perms;
}

export interface SheetData {
  sheet: string;
  headers: string[];
  rows: string[][];
  totalRows: number;
}

export interface ShiftSummary {
  id: number;
  openedAt: number;
  closedAt: number | null;
  openedBy: string;
  openingPaise: number;
  bills: number;
  salesPaise: number;
  cashSalesPaise: number;
  upiCardPaise: number;
  udhaarGivenPaise: number;
  creditNotePaise: number;
  cashRefundsPaise: number;
  udhaarReceivedPaise: number;
  cashInPaise: number;
  cashOutPaise: number;
  expectedPaise: number;
  countedPaise: number | null;
  note: string;
  moves: CashMove[];
}

export interface ShopEntry {
  folder: string;
  uid: string;
  phone: string;
  shopName: string;
  bills: number;
  lastUsed: number;
  open: boolean;
}

export interface ShopProfile {
  name: string;
  address: string;
  phone: string;
  gstin: string;
  deviceCode: string;
  counter: string;
  cashier: string;
  gstEnabled: boolean;
  gstComposition: boolean;
  gstExclusive: boolean;
  gstDefaultRate: number;
  roundOff: boolean;
  businessType: string;
  businessKind: string;
  businessKindSet: boolean;
  modulesOn: string[];
  modulesOff: string[];
  setupDone: boolean;
  upiId: string;
  displayOnStart: boolean;
  dailyTargetPaise: number;
  billEditLockMin: number;
}

export interface SizeReportCell {
  productId: number;
  size: string;
  color: string;
  stock: number;
  sold: number;
}

export interface SizeReportStyle {
  styleId: number | null;
  name: string;
  designNo: string;
  stock: number;
  sold: number;
  cells: SizeReportCell[];
}

export interface StockEntry {
  timestamp: number;
  reason: string;
  change: number;
  balanceAfter: number;
  note: string;
  billLabel: string;
}

export interface StyleDetail {
  style: StyleForm;
  variants: StyleVariant[];
}

export interface StyleForm {
  id: number | null;
  name: string;
  designNo: string;
  brand: string;
  category: string;
  season: string;
  sizes: string[];
  colors: string[];
  pricePaise: number;
  mrpPaise: number;
  purchasePricePaise: number;
  gstRate: number | null;
  hsn: string;
}

export interface StyleRow {
  id: number;
  name: string;
  designNo: string;
  brand: string;
  category: string;
  pricePaise: number;
  mrpPaise: number;
  variantCount: number;
  stock: number;
}

export interface StyleVariant {
  itemId: number;
  size: string;
  color: string;
  barcode: string;
  stock: number;
}

export interface Template {
  name: string;
  lang: string;
  imageHeader: boolean;
}

export interface ThisPcInfo {
  phone: string;
  shopName: string;
  deviceCode: string;
  bills: number;
  lastBillAt: number;
  linkedAt: number;
}

export interface WaSettings {
  mode: string;
  autoBills: boolean;
  autoReceipts: boolean;
  linked: Protection;
  webjs: Protection;
  cloudLimits: Protection;
  cloud: CloudConfig;
  linkedSince: number;
  paused: boolean;
  pauseReason: string;
  autoReminders: boolean;
  remindEveryDays: number;
  remindMinDuePaise: number;
}

export interface WaStatus {
  mode: string;
  paused: boolean;
  pauseReason: string;
  link: LinkState;
  stats: QueueStats;
  limitToday: number;
}

/** Records as the core reads them (only records used in arguments get one): `Args` suffix. */
export interface BillDraftArgs {
  customerId?: number | null;
  lines: BillLineArgs[];
  subtotalPaise: number;
  discountPaise: number;
  taxPaise: number;
  addedTaxPaise: number;
  roundOffPaise: number;
  totalPaise: number;
  paymentMode: string;
  cashGivenPaise: number;
  salesmanId?: number | null;
  creditNoteId?: number | null;
  creditPaise?: number;
  gstLines?: GstLineInArgs[];
  gstTotals?: GstTotalsArgs | null;
  extra?: BillExtrasArgs;
}

export interface BillExtrasArgs {
  paidNowPaise: number;
  prevDuePaise: number;
  billDate?: number | null;
  gstOff: boolean;
  buyerName: string;
  buyerGstin: string;
  note?: string;
  couponCode?: string;
  couponDiscountPaise?: number;
}

export interface BillFilterArgs {
  fromMs?: number;
  toMs?: number;
  query?: string;
  mode?: string;
  offset: number;
  limit: number;
  status?: string;
  minPaise?: number;
  maxPaise?: number;
  withDiscount?: boolean;
  withReturn?: boolean;
  sort?: string;
}

export interface BillLineArgs {
  productId: number;
  name: string;
  variant: string;
  pricePaise: number;
  qty: number;
  discount: number;
  discountType: string;
  totalPaise: number;
}

export interface BookFilterArgs {
  query: string;
  filter: string;
  sort: string;
}

export interface CloudConfigArgs {
  phoneNumberId?: string;
  businessAccountId?: string;
  accessToken?: string;
  apiVersion?: string;
  bill?: TemplateArgs;
  receipt?: TemplateArgs;
  reminder?: TemplateArgs;
  loyalty?: TemplateArgs;
  otp?: TemplateArgs;
}

export interface CloudStaffArgs {
  phone: string;
  name: string;
  status: string;
  perms: unknown;
  hasPassword?: boolean;
}

export interface CounterUserArgs {
  id?: number | null;
  name: string;
  perms: PermsArgs;
  isActive: boolean;
  staffPhone?: string;
}

export interface CustomerFilterArgs {
  query: string;
  onlyDue: boolean;
  offset: number;
  limit: number;
}

export interface GridQtyArgs {
  itemId: number;
  qty: number;
}

export interface GstLineInArgs {
  rate: number;
  taxablePaise: number;
  taxPaise: number;
}

export interface GstTotalsArgs {
  taxablePaise: number;
  cgstPaise: number;
  sgstPaise: number;
  igstPaise: number;
}

export interface ImportRowArgs {
  row: number;
  name: string;
  variant: string;
  category: string;
  barcode: string;
  unit: string;
  pricePaise: number;
  mrpPaise: number;
  purchasePricePaise: number;
  gstRate?: number | null;
  hsn: string;
  stock?: number | null;
  sku?: string;
}

export interface LabelImageArgs {
  widthBytes: number;
  height: number;
  data: number[];
}

export interface LabelJobArgs {
  productId: number;
  copies: number;
  textImage?: LabelImageArgs | null;
}

export interface LabelSettingsArgs {
  printer: string;
  language: string;
  size: string;
  columns: number;
  gapMm: number;
  showShop: boolean;
  showMrp: boolean;
}

export interface LedgerInputArgs {
  customerId: number;
  kind: string;
  amountPaise: number;
  note: string;
  mode?: string;
  timestamp?: number | null;
}

export interface NewMessageArgs {
  phone?: string;
  customerId?: number | null;
  kind?: string;
  refId?: number | null;
  body?: string;
  image?: string;
  templateParams?: string[];
  dedupeKey?: string;
  urgent?: boolean;
}

export interface PermsArgs {
  role: string;
  modes: string[];
  maxDisc: number;
  returns: boolean;
  reports: boolean;
  cost: boolean;
  inventory: boolean;
  udhaar: boolean;
  edits?: string;
  editMin?: number;
}

export interface PrintSettingsArgs {
  printer: string;
  paperMm: number;
  mode: string;
  autoPrint: boolean;
  drawerOnCash: boolean;
  copies?: number;
  language?: string;
  showLogo?: boolean;
  showQr?: boolean;
  showMrp?: boolean;
  footerNote?: string;
  exchangeDays?: number;
}

export interface ProductFilterArgs {
  query: string;
  category: string;
  lowStock: boolean;
  offset: number;
  limit: number;
  sort?: string;
}

export interface ProductFormArgs {
  id?: number | null;
  name: string;
  variant: string;
  category: string;
  barcode: string;
  sku: string;
  unit: string;
  pricePaise: number;
  mrpPaise: number;
  purchasePricePaise: number;
  gstRate?: number | null;
  hsn: string;
  loose: boolean;
  trackStock: boolean;
  stock: number;
  minStockAlert: number;
  discount: number;
  quickItem: boolean;
  size?: string;
  color?: string;
  brand?: string;
  season?: string;
}

export interface ProtectionArgs {
  dailyLimit?: number;
  warmup?: boolean;
  minGapSecs?: number;
  maxGapSecs?: number;
  perMinute?: number;
  perCustomerDaily?: number;
  quietFrom?: number;
  quietTo?: number;
  knownCustomersOnly?: boolean;
  stopFooter?: boolean;
  pauseAfterFailures?: number;
}

export interface ReturnInputArgs {
  billId: number;
  lines: ReturnQtyArgs[];
  mode: string;
}

export interface ReturnQtyArgs {
  itemId: number;
  qty: number;
}

export interface SaleRuleArgs {
  id?: number | null;
  name: string;
  pct: number;
  category: string;
  brand: string;
  startsAt: number;
  endsAt: number;
  isActive: boolean;
}

export interface SalesmanArgs {
  id?: number | null;
  code: string;
  name: string;
  commissionPct: number;
  isActive: boolean;
}

export interface ScaleSettingsArgs {
  enabled: boolean;
  mode: string;
}

export interface SchemeArgs {
  id?: number | null;
  name: string;
  kind: string;
  x: number;
  y: number;
  pricePaise: number;
  productId?: number | null;
  category: string;
  startsAt: number;
  endsAt: number;
  isActive: boolean;
}

export interface ShopFormArgs {
  name: string;
  address: string;
  phone: string;
  gstin: string;
  gstType: string;
  gstExclusive: boolean;
  gstDefaultRate: number;
  roundOff: boolean;
}

export interface StaffFormArgs {
  user: CounterUserArgs;
  pin?: string | null;
  password?: string | null;
}

export interface StockChangeArgs {
  productId: number;
  mode: string;
  qty: number;
  note: string;
}

export interface StyleFormArgs {
  id?: number | null;
  name: string;
  designNo: string;
  brand: string;
  category: string;
  season: string;
  sizes: string[];
  colors: string[];
  pricePaise: number;
  mrpPaise: number;
  purchasePricePaise: number;
  gstRate?: number | null;
  hsn: string;
}

export interface TemplateArgs {
  name?: string;
  lang?: string;
  imageHeader?: boolean;
}

export interface UserFormArgs {
  user: CounterUserArgs;
  pin?: string | null;
}

export interface WaSettingsArgs {
  mode?: string;
  autoBills?: boolean;
  autoReceipts?: boolean;
  linked?: ProtectionArgs;
  webjs?: ProtectionArgs;
  cloudLimits?: ProtectionArgs;
  cloud?: CloudConfigArgs;
  linkedSince?: number;
  paused?: boolean;
  pauseReason?: string;
  autoReminders?: boolean;
  remindEveryDays?: number;
  remindMinDuePaise?: number;
}

/** Every command the core knows, with its argument keys in parameter order ([] for a command with no body in this build). */
export const COMMAND_KEYS = {
  account_status: [],
  add_customer: ['name', 'phone'],
  add_customer_full: ['name', 'phone', 'address', 'openingPaise', 'openingNote'],
  add_ledger_entry: ['entry'],
  adjust_stock: ['change'],
  app_info: [],
  app_ready: [],
  apply_tip_discount: [],
  assign_barcodes: ['ids'],
  audit_log: ['limit', 'offset'],
  automation_save: [],
  automations_due: [],
  automations_get: [],
  bill_edit_check: ['id'],
  bill_invoice: ['billId'],
  bill_summary: ['filter', 'prevFrom', 'prevTo'],
  bill_versions: ['id'],
  bills_since: ['fromMs'],
  business_tips: [],
  campaign_detail: [],
  campaign_list: [],
  campaign_send: [],
  cash_move: ['kind', 'amountPaise', 'note'],
  clean_ledger: ['customerId', 'cutoff', 'expected', 'carryNote'],
  clear_problems: [],
  close_customer_display: [],
  close_shift: ['countedPaise', 'note'],
  coupon_check: [],
  coupon_delete: [],
  coupon_list: [],
  coupon_new_code: [],
  coupon_save: [],
  crm_customers: [],
  crm_dashboard: [],
  crm_profile: [],
  current_shift: [],
  customer_ledger: ['id'],
  customer_loyalty: [],
  customer_points: [],
  customer_set_referrer: [],
  delete_bill: ['id', 'reason'],
  delete_customer: ['id'],
  delete_ledger_entry: ['id'],
  delete_product: ['id'],
  delete_purchase: [],
  delete_sale: ['id'],
  delete_scheme: ['id'],
  delete_style: ['id'],
  deleted_bills: ['fromMs', 'toMs'],
  device_info: [],
  device_removed: [],
  display_update: ['payload'],
  edit_ledger_entry: ['id', 'amountPaise', 'note', 'timestamp'],
  export_products: [],
  export_profit_csv: [],
  export_reports: [],
  export_supplier_csv: [],
  favourites: [],
  feedback_handled: [],
  feedback_list: [],
  find_by_barcode: ['code'],
  find_credit_note: ['number'],
  find_return_bill: ['label'],
  finish_setup: [],
  get_bill: ['id'],
  get_product: ['id'],
  get_style: ['id'],
  grow_qr: [],
  grow_save_settings: [],
  grow_settings: [],
  gst_parties: ['query'],
  gst_summary: ['fromMs', 'toMs'],
  import_products: ['rows', 'updateExisting'],
  khata_book: ['filter'],
  label_settings: [],
  ledger_count_before: ['customerId', 'cutoff'],
  link_account: ['uid', 'phone'],
  list_bills: ['filter'],
  list_customers: ['filter'],
  list_printers: [],
  list_products: ['filter'],
  list_sales: [],
  list_salesmen: ['includeInactive'],
  list_schemes: [],
  list_styles: ['query'],
  list_suppliers: [],
  list_users: [],
  load_held: [],
  load_open_cart: [],
  local_cloud_load: [],
  local_cloud_save: ['accounts', 'docs'],
  local_records: [],
  lock_counter: [],
  log_problem: ['text'],
  loyalty_adjust: [],
  loyalty_delete_offer: [],
  loyalty_delete_tier: [],
  loyalty_expiring: [],
  loyalty_issue_reward: [],
  loyalty_members: [],
  loyalty_offers: [],
  loyalty_otp_info: [],
  loyalty_otp_send: [],
  loyalty_save_offer: [],
  loyalty_save_tier: [],
  loyalty_set_member: [],
  loyalty_settings: [],
  loyalty_summary: [],
  loyalty_tiers: [],
  loyalty_unredeem: [],
  mark_reminded: ['customerId'],
  next_barcode: [],
  open_customer_display: [],
  open_drawer: [],
  open_shift: ['openingPaise'],
  order_favourites: ['ids'],
  pay_supplier: [],
  pc_shops: [],
  poster_data: [],
  print_bill_text: ['billId', 'openDrawer'],
  print_labels: ['jobs'],
  print_picture: [],
  print_settings: [],
  product_categories: [],
  profit_and_loss: [],
  profit_report: [],
  pull_apply: [],
  pull_missing: [],
  pull_shop: [],
  purchase_detail: [],
  purchase_lines: [],
  purchase_photo: [],
  push_done: [],
  push_failed: [],
  push_prepare: [],
  quick_items: ['tab', 'category', 'offset', 'limit'],
  read_sheet: [],
  recent_shifts: [],
  redeem_points: [],
  redeem_points_otp: [],
  register_device: ['idToken'],
  remove_device: ['idToken', 'installId'],
  report_summary: [],
  restore_apply: [],
  restore_begin: [],
  restore_finish: [],
  restore_needed: [],
  return_source: ['billId'],
  running_schemes: [],
  salesman_report: ['fromMs', 'toMs'],
  save_bill: ['draft'],
  save_held: ['json'],
  save_import_sample: ['sizes'],
  save_label_settings: ['settings'],
  save_loyalty_settings: [],
  save_open_cart: ['json'],
  save_poster: [],
  save_print_settings: ['settings'],
  save_product: ['product'],
  save_purchase: [],
  save_return: ['input'],
  save_sale: ['sale'],
  save_salesman: ['salesman'],
  save_scale_settings: ['settings'],
  save_scheme: ['scheme'],
  save_style: ['style'],
  save_supplier: [],
  save_user: ['form'],
  scale_settings: [],
  search_customers: ['query'],
  search_products: ['query', 'limit'],
  session_info: [],
  set_bill_edit_lock: ['minutes'],
  set_business_profile: ['kind', 'modulesOn', 'modulesOff'],
  set_business_type: ['kind'],
  set_daily_target: ['paise'],
  set_display_on_start: ['on'],
  set_favourite: ['id', 'on'],
  set_invoice_buyer: ['billId', 'name', 'gstin'],
  set_item_prices: [],
  set_purchase_photo: [],
  set_shop_logo: ['dataUrl'],
  set_update_channel: [],
  set_upi_id: ['upiId'],
  shop_info: [],
  shop_logo: [],
  size_report: ['fromMs', 'toMs'],
  staff_remove: ['idToken', 'phone'],
  staff_save: ['idToken', 'form'],
  staff_sync: ['staff'],
  stock_history: ['itemId'],
  stock_profit: [],
  stock_value: [],
  style_products: ['styleId'],
  style_stock_in: ['cells', 'note'],
  supplier_ledger: [],
  supplier_report: [],
  supplier_upi_qr: [],
  support_problems: [],
  switch_shop: ['uid', 'phone'],
  sync_cursors: [],
  sync_pending: [],
  sync_status: [],
  take_pending_switch: ['uid'],
  test_label: [],
  test_print: [],
  this_pc: [],
  unlock_counter: ['id', 'pin'],
  update_bill: ['id', 'draft'],
  update_channel: [],
  update_check: [],
  update_customer: ['id', 'name', 'phone', 'address'],
  update_download: [],
  update_install: [],
  update_purchase: [],
  update_shop: ['form'],
  upi_qr: ['amountPaise'],
  user_presets: [],
  verify_bills: [],
  wa_cloud_verify: [],
  wa_enqueue: ['messages'],
  wa_link_logout: [],
  wa_link_pair: [],
  wa_link_start: [],
  wa_message: ['id'],
  wa_optout: ['phone', 'out'],
  wa_pause: ['paused'],
  wa_queue: ['status', 'limit'],
  wa_queue_action: ['id', 'action'],
  wa_save_settings: ['settings'],
  wa_settings: [],
  wa_status: [],
} as const;

export type CommandName = keyof typeof COMMAND_KEYS;

/** Positional parameters of each built command, in key order. Trailing std::optional arguments are optional elements. */
export interface CommandParams {
  account_status: [];
  add_customer: [name: string, phone: string];
  add_customer_full: [name: string, phone: string, address: string, openingPaise: number, openingNote: string];
  add_ledger_entry: [entry: LedgerInputArgs];
  adjust_stock: [change: StockChangeArgs];
  app_info: [];
  app_ready: [];
  assign_barcodes: [ids: number[]];
  audit_log: [limit: number, offset: number];
  bill_edit_check: [id: number];
  bill_invoice: [billId: number];
  bill_summary: [filter: BillFilterArgs, prevFrom: number, prevTo: number];
  bill_versions: [id: number];
  bills_since: [fromMs: number];
  cash_move: [kind: string, amountPaise: number, note: string];
  clean_ledger: [customerId: number, cutoff: number, expected: number, carryNote: string];
  close_customer_display: [];
  close_shift: [countedPaise: number, note: string];
  current_shift: [];
  customer_ledger: [id: number];
  delete_bill: [id: number, reason?: string | null];
  delete_customer: [id: number];
  delete_ledger_entry: [id: number];
  delete_product: [id: number];
  delete_sale: [id: number];
  delete_scheme: [id: number];
  delete_style: [id: number];
  deleted_bills: [fromMs: number, toMs: number];
  device_info: [];
  device_removed: [];
  display_update: [payload: unknown];
  edit_ledger_entry: [id: number, amountPaise: number, note: string, timestamp: number];
  export_products: [];
  favourites: [];
  find_by_barcode: [code: string];
  find_credit_note: [number: string];
  find_return_bill: [label: string];
  finish_setup: [];
  get_bill: [id: number];
  get_product: [id: number];
  get_style: [id: number];
  gst_parties: [query: string];
  gst_summary: [fromMs: number, toMs: number];
  import_products: [rows: ImportRowArgs[], updateExisting?: boolean | null];
  khata_book: [filter: BookFilterArgs];
  label_settings: [];
  ledger_count_before: [customerId: number, cutoff: number];
  link_account: [uid: string, phone: string];
  list_bills: [filter: BillFilterArgs];
  list_customers: [filter: CustomerFilterArgs];
  list_printers: [];
  list_products: [filter: ProductFilterArgs];
  list_sales: [];
  list_salesmen: [includeInactive: boolean];
  list_schemes: [];
  list_styles: [query: string];
  list_users: [];
  load_held: [];
  load_open_cart: [];
  local_cloud_load: [];
  local_cloud_save: [accounts: unknown, docs: unknown];
  lock_counter: [];
  log_problem: [text: string];
  mark_reminded: [customerId: number];
  next_barcode: [];
  open_customer_display: [];
  open_drawer: [];
  open_shift: [openingPaise: number];
  order_favourites: [ids: number[]];
  pc_shops: [];
  print_bill_text: [billId: number, openDrawer: boolean];
  print_labels: [jobs: LabelJobArgs[]];
  print_picture: [payload: Uint8Array];
  print_settings: [];
  product_categories: [];
  quick_items: [tab: string, category: string, offset: number, limit: number];
  read_sheet: [payload: Uint8Array];
  recent_shifts: [];
  register_device: [idToken: string];
  remove_device: [idToken: string, installId: string];
  return_source: [billId: number];
  running_schemes: [];
  salesman_report: [fromMs: number, toMs: number];
  save_bill: [draft: BillDraftArgs];
  save_held: [json: string];
  save_import_sample: [sizes: boolean];
  save_label_settings: [settings: LabelSettingsArgs];
  save_open_cart: [json: string];
  save_print_settings: [settings: PrintSettingsArgs];
  save_product: [product: ProductFormArgs];
  save_return: [input: ReturnInputArgs];
  save_sale: [sale: SaleRuleArgs];
  save_salesman: [salesman: SalesmanArgs];
  save_scale_settings: [settings: ScaleSettingsArgs];
  save_scheme: [scheme: SchemeArgs];
  save_style: [style: StyleFormArgs];
  save_user: [form: UserFormArgs];
  scale_settings: [];
  search_customers: [query: string];
  search_products: [query: string, limit?: number | null];
  session_info: [];
  set_bill_edit_lock: [minutes: number];
  set_business_profile: [kind: string, modulesOn: string[], modulesOff: string[]];
  set_business_type: [kind: string];
  set_daily_target: [paise: number];
  set_display_on_start: [on: boolean];
  set_favourite: [id: number, on: boolean];
  set_invoice_buyer: [billId: number, name: string, gstin: string];
  set_shop_logo: [dataUrl: string];
  set_upi_id: [upiId: string];
  shop_info: [];
  shop_logo: [];
  size_report: [fromMs: number, toMs: number];
  staff_remove: [idToken: string, phone: string];
  staff_save: [idToken: string, form: StaffFormArgs];
  staff_sync: [staff: CloudStaffArgs[]];
  stock_history: [itemId: number];
  style_products: [styleId: number];
  style_stock_in: [cells: GridQtyArgs[], note: string];
  switch_shop: [uid: string, phone: string];
  take_pending_switch: [uid: string];
  test_label: [];
  test_print: [];
  this_pc: [];
  unlock_counter: [id: number, pin: string];
  update_bill: [id: number, draft: BillDraftArgs];
  update_customer: [id: number, name: string, phone: string, address: string];
  update_shop: [form: ShopFormArgs];
  upi_qr: [amountPaise: number];
  user_presets: [];
  verify_bills: [];
  wa_enqueue: [messages: NewMessageArgs[]];
  wa_message: [id: number];
  wa_optout: [phone: string, out: boolean];
  wa_pause: [paused: boolean];
  wa_queue: [status: string, limit: number];
  wa_queue_action: [id: number, action: string];
  wa_save_settings: [settings: WaSettingsArgs];
  wa_settings: [];
  wa_status: [];
}

/** The result of each built command (Status / Result<void> -> null). */
export interface CommandResults {
  account_status: AccountStatus;
  add_customer: Customer;
  add_customer_full: CustomerLedger;
  add_ledger_entry: CustomerLedger;
  adjust_stock: number;
  app_info: AppInfo;
  app_ready: null;
  assign_barcodes: [number, string][];
  audit_log: AuditEntry[];
  bill_edit_check: string | null;
  bill_invoice: GstInvoice;
  bill_summary: BillSummary;
  bill_versions: BillVersion[];
  bills_since: SavedBill[];
  cash_move: ShiftSummary;
  clean_ledger: CustomerLedger;
  close_customer_display: null;
  close_shift: ShiftSummary;
  current_shift: ShiftSummary | null;
  customer_ledger: CustomerLedger;
  delete_bill: null;
  delete_customer: null;
  delete_ledger_entry: CustomerLedger;
  delete_product: null;
  delete_sale: null;
  delete_scheme: null;
  delete_style: null;
  deleted_bills: DeletedBill[];
  device_info: DeviceInfo;
  device_removed: AccountStatus;
  display_update: null;
  edit_ledger_entry: CustomerLedger;
  export_products: string;
  favourites: CatalogItem[];
  find_by_barcode: CatalogItem | null;
  find_credit_note: CreditNote | null;
  find_return_bill: ReturnSource | null;
  finish_setup: null;
  get_bill: SavedBill;
  get_product: ProductForm;
  get_style: StyleDetail;
  gst_parties: GstParty[];
  gst_summary: GstSummary;
  import_products: ImportResult;
  khata_book: KhataBook;
  label_settings: LabelSettings;
  ledger_count_before: [number, number];
  link_account: AccountStatus;
  list_bills: BillPage;
  list_customers: CustomerPage;
  list_printers: PrinterInfo[];
  list_products: ProductPage;
  list_sales: SaleRule[];
  list_salesmen: Salesman[];
  list_schemes: Scheme[];
  list_styles: StyleRow[];
  list_users: CounterUser[];
  load_held: string;
  load_open_cart: string;
  local_cloud_load: LocalCloud;
  local_cloud_save: null;
  lock_counter: null;
  log_problem: null;
  mark_reminded: null;
  next_barcode: string;
  open_customer_display: null;
  open_drawer: null;
  open_shift: ShiftSummary;
  order_favourites: null;
  pc_shops: ShopEntry[];
  print_bill_text: null;
  print_labels: LabelPrintResult;
  print_picture: null;
  print_settings: PrintSettings;
  product_categories: string[];
  quick_items: QuickItems;
  read_sheet: SheetData;
  recent_shifts: ShiftSummary[];
  register_device: DeviceRegistration;
  remove_device: null;
  return_source: ReturnSource;
  running_schemes: Scheme[];
  salesman_report: SalesmanReportRow[];
  save_bill: SavedBill;
  save_held: null;
  save_import_sample: string;
  save_label_settings: LabelSettings;
  save_open_cart: null;
  save_print_settings: PrintSettings;
  save_product: ProductForm;
  save_return: ReturnResult;
  save_sale: SaleRule;
  save_salesman: Salesman;
  save_scale_settings: ScaleSettings;
  save_scheme: Scheme;
  save_style: StyleDetail;
  save_user: CounterUser;
  scale_settings: ScaleSettings;
  search_customers: Customer[];
  search_products: CatalogItem[];
  session_info: SessionInfo;
  set_bill_edit_lock: null;
  set_business_profile: null;
  set_business_type: null;
  set_daily_target: null;
  set_display_on_start: null;
  set_favourite: null;
  set_invoice_buyer: GstInvoice;
  set_shop_logo: null;
  set_upi_id: null;
  shop_info: ShopProfile;
  shop_logo: string;
  size_report: SizeReportStyle[];
  staff_remove: null;
  staff_save: CounterUser | null;
  staff_sync: boolean;
  stock_history: StockEntry[];
  style_products: CatalogItem[];
  style_stock_in: number;
  switch_shop: null;
  take_pending_switch: string | null;
  test_label: null;
  test_print: null;
  this_pc: ThisPcInfo;
  unlock_counter: SessionInfo;
  update_bill: SavedBill;
  update_customer: CustomerLedger;
  update_shop: ShopProfile;
  upi_qr: string;
  user_presets: Perms[];
  verify_bills: number | null;
  wa_enqueue: EnqueueResult[];
  wa_message: QueuedMessage | null;
  wa_optout: null;
  wa_pause: null;
  wa_queue: QueuedMessage[];
  wa_queue_action: null;
  wa_save_settings: WaSettings;
  wa_settings: WaSettings;
  wa_status: WaStatus;
}

/** Known commands that have no body in this build: they answer "not available in this version: <command>". */
export const NOT_BUILT = [
  'apply_tip_discount',
  'automation_save',
  'automations_due',
  'automations_get',
  'business_tips',
  'campaign_detail',
  'campaign_list',
  'campaign_send',
  'clear_problems',
  'coupon_check',
  'coupon_delete',
  'coupon_list',
  'coupon_new_code',
  'coupon_save',
  'crm_customers',
  'crm_dashboard',
  'crm_profile',
  'customer_loyalty',
  'customer_points',
  'customer_set_referrer',
  'delete_purchase',
  'export_profit_csv',
  'export_reports',
  'export_supplier_csv',
  'feedback_handled',
  'feedback_list',
  'grow_qr',
  'grow_save_settings',
  'grow_settings',
  'list_suppliers',
  'local_records',
  'loyalty_adjust',
  'loyalty_delete_offer',
  'loyalty_delete_tier',
  'loyalty_expiring',
  'loyalty_issue_reward',
  'loyalty_members',
  'loyalty_offers',
  'loyalty_otp_info',
  'loyalty_otp_send',
  'loyalty_save_offer',
  'loyalty_save_tier',
  'loyalty_set_member',
  'loyalty_settings',
  'loyalty_summary',
  'loyalty_tiers',
  'loyalty_unredeem',
  'pay_supplier',
  'poster_data',
  'profit_and_loss',
  'profit_report',
  'pull_apply',
  'pull_missing',
  'pull_shop',
  'purchase_detail',
  'purchase_lines',
  'purchase_photo',
  'push_done',
  'push_failed',
  'push_prepare',
  'redeem_points',
  'redeem_points_otp',
  'report_summary',
  'restore_apply',
  'restore_begin',
  'restore_finish',
  'restore_needed',
  'save_loyalty_settings',
  'save_poster',
  'save_purchase',
  'save_supplier',
  'set_item_prices',
  'set_purchase_photo',
  'set_update_channel',
  'stock_profit',
  'stock_value',
  'supplier_ledger',
  'supplier_report',
  'supplier_upi_qr',
  'support_problems',
  'sync_cursors',
  'sync_pending',
  'sync_status',
  'update_channel',
  'update_check',
  'update_download',
  'update_install',
  'update_purchase',
  'wa_cloud_verify',
  'wa_link_logout',
  'wa_link_pair',
  'wa_link_start',
] as const;
export type NotBuiltCommand = (typeof NOT_BUILT)[number];

/** Commands whose body reads the raw call bytes and headers. */
export const RAW_COMMANDS = ['print_picture', 'read_sheet'] as const;
