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

export interface AutoSend {
  earned: boolean;
  welcome: boolean;
  tier: boolean;
  reward: boolean;
}

export interface Automation {
  kind: string;
  enabled: boolean;
  days: number;
  message: string;
  offer: string;
  couponCode: string;
  results: unknown;
  sent30: number;
  campaignId: number;
  rewardKind: string;
  rewardValue: number;
  rewardDays: number;
  minBillPaise: number;
  startedAt: number;
}

export interface AutomationDue {
  automation: Automation;
  customers: (CrmCustomer & { refId: number; friend: string })[];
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

export interface BusinessTip {
  kind: string;
  itemId: number | null;
  customerId: number | null;
  data: Record<string, unknown>;
}

export interface CampaignDetail {
  campaign: CampaignView;
  recipients: CampaignRecipientRow[];
}

export interface CampaignRecipientRow {
  customerId: number;
  name: string;
  phone: string;
  outcome: string;
  status: string;
  sentAt: number;
  cameBackAt: number;
  spendPaise: number;
}

export interface CampaignStats {
  queued: number;
  sent: number;
  failed: number;
  skipped: number;
  cameBack: number;
  revenuePaise: number;
}

export interface CampaignView {
  id: number;
  kind: string;
  name: string;
  audience: string;
  message: string;
  offer: string;
  couponCode: string;
  windowDays: number;
  createdAt: number;
  results: CampaignStats;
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

export interface Coupon {
  id: number;
  code: string;
  title: string;
  kind: string;
  percent: number;
  flatPaise: number;
  maxDiscountPaise: number;
  minBillPaise: number;
  startsAt: number;
  endsAt: number;
  maxUses: number;
  perCustomer: number;
  customerId: number | null;
  customerName: string;
  membersOnly: boolean;
  minTierId: number;
  rewardPoints: number;
  validDays: number;
  parentId: number;
  source: string;
  active: boolean;
  createdAt: number;
  used: number;
  discountGivenPaise: number;
}

export interface CouponCheck {
  couponId: number;
  code: string;
  title: string;
  discountPaise: number;
  kind: string;
  percent: number;
  flatPaise: number;
  maxDiscountPaise: number;
  minBillPaise: number;
}

export interface CreditNote {
  id: number;
  number: string;
  customerId: number | null;
  amountPaise: number;
  usedPaise: number;
  createdAt: number;
}

export interface CrmAction {
  kind: string;
  count: number;
  valuePaise: number;
}

export interface CrmCustomer {
  id: number;
  name: string;
  phone: string;
  visits: number;
  spendPaise: number;
  avgBillPaise: number;
  firstVisit: number;
  lastVisit: number;
  daysSince: number;
  segment: 'vip' | 'new' | 'at_risk' | 'lost' | 'regular' | 'occasional' | 'no_visits';
  udhaarPaise: number;
  points: number | null;
  birthday: string;
  birthdaySoon: boolean;
}

export interface CrmDashboard {
  customers: number;
  active: number;
  new30: number;
  repeatRate: number;
  returningRevenuePaise: number;
  newRevenuePaise: number;
  walkinRevenuePaise: number;
  walkinShare: number;
  segments: CrmSegmentCount[];
  actions: CrmAction[];
  loyaltyOn: boolean;
  members: number;
}

export interface CrmMonth {
  month: string;
  spendPaise: number;
  visits: number;
}

export interface CrmProfile {
  customer: CrmCustomer;
  address: string;
  createdAt: number;
  visitGapDays: number;
  topItems: CrmTopItem[];
  months: CrmMonth[];
  recentBills: CrmRecentBill[];
  loyaltyOn: boolean;
  member: boolean;
  tier: string;
  lifetimePoints: number;
  referredById: number | null;
  referredByName: string;
  referrals: number;
  stamps: [number, number] | null;
}

export interface CrmRecentBill {
  id: number;
  timestamp: number;
  totalPaise: number;
  paymentMode: string;
  items: number;
}

export interface CrmSegmentCount {
  segment: 'vip' | 'new' | 'at_risk' | 'lost' | 'regular' | 'occasional' | 'no_visits';
  count: number;
  spendPaise: number;
}

export interface CrmTopItem {
  name: string;
  qty: number;
  spendPaise: number;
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

export interface CustomerLoyalty {
  member: LoyaltyMember;
  history: LoyaltyTxn[];
  coupons: Coupon[];
  rewards: Coupon[];
}

export interface CustomerPage {
  rows: KhataParty[];
  total: number;
  dueCount: number;
  duePaise: number;
}

export interface CustomerPoints {
  balance: number;
  valuePaise: number;
  canRedeem: boolean;
  status: string;
  tier: string;
}

export interface DayTotal {
  day: string;
  bills: number;
  totalPaise: number;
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

export interface FeedbackList {
  asked: number;
  answered: number;
  average10: number;
  happy: number;
  unhappy: number;
  open: number;
  rows: FeedbackRow[];
}

export interface FeedbackRow {
  id: number;
  customerId: number | null;
  name: string;
  phone: string;
  billId: number;
  rating: number;
  comment: string;
  askedAt: number;
  answeredAt: number;
  handled: boolean;
}

export interface GrowSettings {
  googleReviewLink: string;
  thanksMessage: string;
  sorryMessage: string;
  joinEnabled: boolean;
  joinWord: string;
  joinMessage: string;
  joinLoyalty: boolean;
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
  duePaise: number;
}

export interface GstParty {
  name: string;
  gstin: string;
}

export interface GstRateRow {
  rate: number;
  taxablePaise: number;
  taxPaise: number;
  igstPaise: number;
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

export interface ItemSales {
  name: string;
  variant: string;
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

export interface LocalRecord {
  cloudId: string;
  paise: number;
  deleted: boolean;
  kind: string;
}

export interface LocalRecords {
  bills: LocalRecord[];
  entries: LocalRecord[];
}

export interface LowStockItem {
  id: number;
  name: string;
  variant: string;
  stock: number;
  unit: string;
}

export interface LoyaltyMember {
  customerId: number;
  name: string;
  phone: string;
  status: string;
  joinedAt: number;
  birthday: string;
  balance: number;
  valuePaise: number;
  spendPaise: number;
  tier: Tier | null;
  nextTier: Tier | null;
  toNextPaise: number;
  manualTier: boolean;
  expiring: number;
  canRedeem: boolean;
  lastActivity: number;
  lifetimePoints: number;
}

export interface LoyaltySettings {
  enabled: boolean;
  rupeesPerPoint: number;
  pointValuePaise: number;
  minRedeem: number;
  autoEnroll: boolean;
  earnOnUdhaar: boolean;
  maxRedeemPct: number;
  expiryMonths: number;
  welcomePoints: number;
  birthdayPoints: number;
  tiersOn: boolean;
  tierWindowDays: number;
  autoSend: AutoSend;
  messages: Messages;
  otpWhatsapp: boolean;
  otpApi: boolean;
}

export interface LoyaltySummary {
  members: number;
  optedOut: number;
  pointsOut: number;
  liabilityPaise: number;
  earned30d: number;
  used30d: number;
  expiring30d: number;
  couponUses30d: number;
  couponDiscount30d: number;
  tiers: [string, number][];
  top: LoyaltyMember[];
}

export interface LoyaltyTxn {
  id: number;
  billId: number | null;
  points: number;
  spendPaise: number;
  at: number;
  kind: string;
  reason: string;
  byUser: string;
}

export interface MemberSet {
  member: LoyaltyMember;
  welcomePoints: number;
}

export interface Messages {
  welcome: string;
  earned: string;
  redeemed: string;
  tier: string;
  reward: string;
  coupon: string;
  expiry: string;
  statement: string;
}

export interface ModeTotal {
  mode: string;
  count: number;
  totalPaise: number;
}

export interface Offer {
  id: number;
  name: string;
  kind: string;
  value: number;
  minBillPaise: number;
  days: number;
  startsAt: number;
  endsAt: number;
  minTierId: number;
  active: boolean;
}

export interface OtpChallenge {
  challengeId: string;
  expiresAt: number;
  phone: string;
  ways: OtpWay[];
}

export interface OtpInfo {
  required: boolean;
  whatsapp: boolean;
  api: boolean;
  apiMissingSetup: boolean;
}

export interface OtpWay {
  way: string;
  ok: boolean;
  detail: string;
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

export interface PnlGroup {
  key: string;
  label: string;
  count: number;
  salesPaise: number;
  costPaise: number;
  profitPaise: number | null;
  marginPct: number | null;
  uncostedPaise: number;
}

export interface PosterData {
  items: PosterItem[];
  combos: number[][];
}

export interface PosterItem {
  id: number;
  name: string;
  category: string;
  pricePaise: number;
  stock: number;
  minStock: number;
  unit: string;
  useCount: number;
  soldRecent: number;
  soldMonth: boolean;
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

export interface PrinterList {
  service: boolean;
  printers: PrinterInfo[];
}

export interface Problem {
  at: number;
  text: string;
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

export interface ProfitAndLoss {
  grossPaise: number;
  itemDiscountPaise: number;
  billDiscountPaise: number;
  returnsPaise: number;
  gstPaise: number;
  otherPaise: number;
  netPaise: number;
  uncostedPaise: number;
  costPaise: number;
  profitPaise: number;
  marginPct: number | null;
  estimatedProfitPaise: number;
  coveragePct: number;
  collectedPaise: number;
  duePaise: number;
  bills: number;
  avgBillPaise: number;
  itemsSold: number;
  dateUnit: string;
  byItem: PnlGroup[];
  byCategory: PnlGroup[];
  byMode: PnlGroup[];
  byDate: PnlGroup[];
  lossItems: PnlGroup[];
  missingCost: PnlGroup[];
}

export interface ProfitReport {
  salesPaise: number;
  gstPaise: number;
  costPaise: number;
  profitPaise: number;
  linesWithoutCost: number;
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

export interface PullResult {
  applied: number;
  skipped: number;
  newestSyncedAt: number;
  deletedBills: string[];
}

export interface PurchaseBillRow {
  id: number;
  billNumber: string;
  billDate: number;
  dueDate: number;
  totalPaise: number;
  paidPaise: number;
  duePaise: number;
  status: string;
  overdueDays: number;
}

export interface PurchaseDetail {
  form: PurchaseForm;
  hasPhoto: boolean;
}

export interface PurchaseForm {
  supplierId: number;
  kind: string;
  billNumber: string;
  billDate: number;
  lines: PurchaseLineIn[];
  discountPaise: number;
  otherChargesPaise: number;
  note: string;
}

export interface PurchaseLineIn {
  itemId: number | null;
  itemName: string;
  unit: string;
  qty: number;
  ratePaise: number;
  taxPct: number;
  sellingPricePaise: number;
}

export interface PurchaseLineRow {
  itemName: string;
  unit: string;
  qty: number;
  ratePaise: number;
  taxPct: number;
  lineTotalPaise: number;
}

export interface PurchaseMonth {
  month: string;
  purchasesPaise: number;
  paidPaise: number;
}

export interface PushBatch {
  docs: { key: string; collection: string; docId: string; op: string; data: Record<string, unknown>; historyBy?: string }[];
  held: number;
  waiting: string;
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

export interface RateRise {
  name: string;
  prevRatePaise: number;
  lastRatePaise: number;
  changePct: number;
}

export interface RestoreResult {
  saved: number;
  skipped: number;
  newestSyncedAt: number;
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

export interface SalesSummary {
  bills: number;
  salesPaise: number;
  averagePaise: number;
  discountPaise: number;
  taxPaise: number;
  byMode: ModeTotal[];
  udhaarGivenPaise: number;
  udhaarCollectedPaise: number;
  topItems: ItemSales[];
  daily: DayTotal[];
  lowStock: LowStockItem[];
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

export interface SendResult {
  campaignId: number;
  queued: number;
  duplicate: number;
  optedOut: number;
  notCustomer: number;
  invalid: number;
}

export interface SessionInfo {
  usersEnabled: boolean;
  locked: boolean;
  user: CounterUser | null;
  perms: Perms;
}

export interface SheetCellRef {
  row: number;
  col: number;
}

export interface SheetData {
  sheet: string;
  headers: string[];
  rows: string[][];
  totalRows: number;
  unvaluedCells: SheetCellRef[];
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

export interface StockProfit {
  valuePaise: number;
  saleValuePaise: number;
  expectedProfitPaise: number;
  noCostSaleValuePaise: number;
  itemsInStock: number;
  byCategory: [category: string, valuePaise: number, items: number][];
  rows: StockProfitRow[];
  avgMarginPct: number | null;
}

export interface StockProfitRow {
  id: number;
  name: string;
  category: string;
  unit: string;
  stock: number;
  trackStock: boolean;
  pricePaise: number;
  costPaise: number;
  mrpPaise: number;
  marginPct: number | null;
  markupPct: number | null;
  status: string;
  idleDays: number | null;
}

export interface StockValue {
  items: number;
  units: number;
  costPaise: number;
  salePaise: number;
  withoutCost: number;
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

export interface Supplier {
  id: number | null;
  name: string;
  contactPerson: string;
  phone: string;
  gstin: string;
  address: string;
  category: string;
  creditDays: number;
  openingPaise: number;
  notes: string;
  createdAt: number;
  upiId: string;
}

export interface SupplierLedger {
  supplier: Supplier;
  entries: SupplierLedgerEntry[];
  bills: PurchaseBillRow[];
  balancePaise: number;
  totalPurchasedPaise: number;
  totalReturnedPaise: number;
  totalPaidPaise: number;
  openingDuePaise: number;
  overduePaise: number;
  ageing: number[];
  lastActivity: number;
  nextDueDate: number;
}

export interface SupplierLedgerEntry {
  kind: string;
  date: number;
  debitPaise: number;
  creditPaise: number;
  balancePaise: number;
  label: string;
  refId: number | null;
}

export interface SupplierReport {
  purchasesPaise: number;
  returnsPaise: number;
  netPaise: number;
  paidPaise: number;
  taxPaise: number;
  billCount: number;
  outstandingPaise: number;
  advancePaise: number;
  overduePaise: number;
  ageing: number[];
  trend: PurchaseMonth[];
  topSuppliers: SupplierReportRow[];
  topItems: SupplierReportRow[];
  rateUp: RateRise[];
  payModes: SupplierReportRow[];
}

export interface SupplierReportRow {
  name: string;
  amountPaise: number;
  qty: number;
  extra: number;
  minRatePaise: number;
  lastRatePaise: number;
}

export interface SupplierRow {
  supplier: Supplier;
  balancePaise: number;
  overduePaise: number;
  lastActivity: number;
  nextDueDate: number;
}

export interface SupportProblems {
  crashes: [at: number, version: string, text: string][];
  problems: Problem[];
}

export interface SyncStatus {
  blocked: string;
  waiting: SyncWaitingEntry[];
  total: number;
}

export interface SyncWaitingEntry {
  kind: string;
  count: number;
  oldestMs: number;
  attempts: number;
  lastError: string;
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

export interface Tier {
  id: number;
  name: string;
  minSpendPaise: number;
  multiplier: number;
  perks: string;
  color: string;
}

export interface UpdateInfo {
  version: string;
  current: string;
  notes: string;
  date: number;
  downloaded: boolean;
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
export interface AutoSendArgs {
  earned?: boolean;
  welcome?: boolean;
  tier?: boolean;
  reward?: boolean;
}

export interface AutomationArgs {
  kind?: string;
  enabled?: boolean;
  days?: number;
  message?: string;
  offer?: string;
  couponCode?: string;
  rewardKind?: string;
  rewardValue?: number;
  rewardDays?: number;
  minBillPaise?: number;
}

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

export interface CampaignMessageArgs {
  customerId: number;
  phone: string;
  body: string;
  templateParams?: string[];
  dedupeKey?: string;
  refId?: number;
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

export interface CloudDocArgs {
  id: string;
  data: unknown;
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

export interface CouponArgs {
  id?: number;
  code?: string;
  title?: string;
  kind?: string;
  percent?: number;
  flatPaise?: number;
  maxDiscountPaise?: number;
  minBillPaise?: number;
  startsAt?: number;
  endsAt?: number;
  maxUses?: number;
  perCustomer?: number;
  customerId?: number | null;
  customerName?: string;
  membersOnly?: boolean;
  minTierId?: number;
  rewardPoints?: number;
  validDays?: number;
  parentId?: number;
  source?: string;
  active?: boolean;
  createdAt?: number;
  used?: number;
  discountGivenPaise?: number;
}

export interface CrmFilterArgs {
  segment?: string;
  search?: string;
  sort?: string;
  limit?: number;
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

export interface GrowSettingsArgs {
  googleReviewLink?: string;
  thanksMessage?: string;
  sorryMessage?: string;
  joinEnabled?: boolean;
  joinWord?: string;
  joinMessage?: string;
  joinLoyalty?: boolean;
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

export interface LoyaltySettingsArgs {
  enabled?: boolean;
  rupeesPerPoint?: number;
  pointValuePaise?: number;
  minRedeem?: number;
  autoEnroll?: boolean;
  earnOnUdhaar?: boolean;
  maxRedeemPct?: number;
  expiryMonths?: number;
  welcomePoints?: number;
  birthdayPoints?: number;
  tiersOn?: boolean;
  tierWindowDays?: number;
  autoSend?: AutoSendArgs;
  messages?: MessagesArgs;
  otpWhatsapp?: boolean;
  otpApi?: boolean;
}

export interface MemberFilterArgs {
  query?: string;
  status?: string;
  tierId?: number;
  limit?: number;
}

export interface MessagesArgs {
  welcome?: string;
  earned?: string;
  redeemed?: string;
  tier?: string;
  reward?: string;
  coupon?: string;
  expiry?: string;
  statement?: string;
}

export interface NewCampaignArgs {
  kind?: string;
  name?: string;
  audience?: string;
  message?: string;
  offer?: string;
  couponCode?: string;
  windowDays?: number;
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

export interface OfferArgs {
  id: number;
  name: string;
  kind: string;
  value: number;
  minBillPaise: number;
  days: number;
  startsAt: number;
  endsAt: number;
  minTierId: number;
  active: boolean;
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

export interface PurchaseFormArgs {
  supplierId: number;
  kind: string;
  billNumber: string;
  billDate: number;
  lines: PurchaseLineInArgs[];
  discountPaise: number;
  otherChargesPaise: number;
  note: string;
}

export interface PurchaseLineInArgs {
  itemId?: number | null;
  itemName: string;
  unit: string;
  qty: number;
  ratePaise: number;
  taxPct: number;
  sellingPricePaise: number;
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

export interface SupplierArgs {
  id?: number | null;
  name: string;
  contactPerson: string;
  phone: string;
  gstin: string;
  address: string;
  category: string;
  creditDays: number;
  openingPaise: number;
  notes: string;
  createdAt?: number;
  upiId?: string;
}

export interface TemplateArgs {
  name?: string;
  lang?: string;
  imageHeader?: boolean;
}

export interface TierArgs {
  id: number;
  name: string;
  minSpendPaise: number;
  multiplier: number;
  perks: string;
  color: string;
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
  apply_tip_discount: ['itemId', 'pct'],
  assign_barcodes: ['ids'],
  audit_log: ['limit', 'offset'],
  automation_save: ['automation'],
  automations_due: [],
  automations_get: [],
  bill_edit_check: ['id'],
  bill_invoice: ['billId'],
  bill_summary: ['filter', 'prevFrom', 'prevTo'],
  bill_versions: ['id'],
  bills_since: ['fromMs'],
  business_tips: [],
  campaign_detail: ['id'],
  campaign_list: [],
  campaign_send: ['campaign', 'messages'],
  cash_move: ['kind', 'amountPaise', 'note'],
  clean_ledger: ['customerId', 'cutoff', 'expected', 'carryNote'],
  clear_problems: [],
  close_customer_display: [],
  close_shift: ['countedPaise', 'note'],
  coupon_check: ['code', 'customerId', 'subtotalPaise', 'billId'],
  coupon_delete: ['id'],
  coupon_list: ['filter'],
  coupon_new_code: ['prefix'],
  coupon_save: ['coupon'],
  crm_customers: ['filter'],
  crm_dashboard: [],
  crm_profile: ['id'],
  current_shift: [],
  customer_ledger: ['id', 'fromMs'],
  customer_loyalty: ['customerId'],
  customer_points: ['customerId'],
  customer_set_referrer: ['id', 'referrer'],
  delete_bill: ['id', 'reason'],
  delete_customer: ['id'],
  delete_ledger_entry: ['id'],
  delete_product: ['id'],
  delete_purchase: ['id', 'reverseStock'],
  delete_sale: ['id'],
  delete_scheme: ['id'],
  delete_style: ['id'],
  deleted_bills: ['fromMs', 'toMs'],
  device_info: [],
  device_removed: [],
  display_update: ['payload'],
  edit_ledger_entry: ['id', 'amountPaise', 'note', 'timestamp'],
  export_products: [],
  export_profit_csv: ['fromMs', 'toMs'],
  export_reports: ['fromMs', 'toMs'],
  export_supplier_csv: ['fromMs', 'toMs'],
  favourites: [],
  feedback_handled: ['id', 'handled'],
  feedback_list: ['filter'],
  find_by_barcode: ['code'],
  find_credit_note: ['number'],
  find_return_bill: ['label'],
  finish_setup: [],
  get_bill: ['id'],
  get_product: ['id'],
  get_style: ['id'],
  grow_qr: ['link'],
  grow_save_settings: ['settings'],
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
  list_suppliers: ['query'],
  list_users: [],
  load_held: [],
  load_open_cart: [],
  local_cloud_load: [],
  local_cloud_save: ['accounts', 'docs', 'merges'],
  local_records: ['sinceMs'],
  lock_counter: [],
  log_problem: ['text'],
  loyalty_adjust: ['customerId', 'points', 'reason'],
  loyalty_delete_offer: ['id'],
  loyalty_delete_tier: ['id'],
  loyalty_expiring: [],
  loyalty_issue_reward: ['customerId', 'rewardId', 'challengeId', 'code'],
  loyalty_members: ['filter'],
  loyalty_offers: [],
  loyalty_otp_info: [],
  loyalty_otp_send: ['customerId', 'points', 'billPaise'],
  loyalty_reward_otp_send: ['customerId', 'rewardId'],
  loyalty_save_offer: ['offer'],
  loyalty_save_tier: ['tier'],
  loyalty_set_member: ['customerId', 'status', 'birthday', 'tierId'],
  loyalty_settings: [],
  loyalty_summary: [],
  loyalty_tiers: [],
  loyalty_unredeem: ['creditNoteId'],
  mark_reminded: ['customerId'],
  next_barcode: [],
  open_customer_display: [],
  open_drawer: [],
  open_shift: ['openingPaise'],
  order_favourites: ['ids'],
  pay_supplier: ['supplierId', 'purchaseId', 'amountPaise', 'mode', 'reference', 'note'],
  pc_shops: [],
  poster_data: [],
  print_bill_text: ['billId', 'openDrawer'],
  print_labels: ['jobs'],
  print_picture: [],
  print_settings: [],
  product_categories: [],
  profit_and_loss: ['fromMs', 'toMs'],
  profit_report: ['fromMs', 'toMs'],
  pull_apply: ['kind', 'docs', 'moveCursor'],
  pull_missing: ['kind', 'docs'],
  pull_shop: ['profile', 'settings'],
  purchase_detail: ['id'],
  purchase_lines: ['purchaseId'],
  purchase_photo: ['id'],
  push_done: ['key'],
  push_failed: ['key', 'error'],
  push_prepare: ['uid', 'limit', 'skip'],
  quick_items: ['tab', 'category', 'offset', 'limit'],
  read_sheet: [],
  recent_shifts: [],
  redeem_points: ['customerId', 'points', 'billPaise'],
  redeem_points_otp: ['customerId', 'points', 'billPaise', 'challengeId', 'code'],
  register_device: ['idToken'],
  remove_device: ['idToken', 'installId'],
  report_summary: ['fromMs', 'toMs'],
  restore_apply: ['kind', 'docs'],
  restore_begin: [],
  restore_finish: ['uid', 'cursors'],
  restore_needed: ['uid'],
  return_source: ['billId'],
  running_schemes: [],
  salesman_report: ['fromMs', 'toMs'],
  save_bill: ['draft'],
  save_held: ['json'],
  save_import_sample: ['sizes'],
  save_label_settings: ['settings'],
  save_loyalty_settings: ['settings'],
  save_open_cart: ['json'],
  save_poster: ['dataUrl'],
  save_print_settings: ['settings'],
  save_product: ['product'],
  save_purchase: ['purchase'],
  save_return: ['input'],
  save_sale: ['sale'],
  save_salesman: ['salesman'],
  save_scale_settings: ['settings'],
  save_scheme: ['scheme'],
  save_style: ['style'],
  save_supplier: ['supplier'],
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
  set_item_prices: ['itemId', 'costPaise', 'pricePaise'],
  set_purchase_photo: ['id', 'dataUrl'],
  set_shop_logo: ['dataUrl'],
  set_update_channel: ['channel'],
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
  supplier_ledger: ['id'],
  supplier_report: ['fromMs', 'toMs'],
  supplier_upi_qr: ['supplierId', 'amountPaise'],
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
  update_download: ['onEvent'],
  update_install: [],
  update_purchase: ['id', 'form'],
  update_shop: ['form'],
  upi_qr: ['amountPaise'],
  user_presets: [],
  verify_bills: [],
  wa_cloud_verify: [],
  wa_enqueue: ['messages'],
  wa_link_logout: [],
  wa_link_pair: ['phone'],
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
  apply_tip_discount: [itemId: number, pct: number];
  assign_barcodes: [ids: number[]];
  audit_log: [limit: number, offset: number];
  automation_save: [automation: AutomationArgs];
  automations_due: [];
  automations_get: [];
  bill_edit_check: [id: number];
  bill_invoice: [billId: number];
  bill_summary: [filter: BillFilterArgs, prevFrom: number, prevTo: number];
  bill_versions: [id: number];
  bills_since: [fromMs: number];
  business_tips: [];
  campaign_detail: [id: number];
  campaign_list: [];
  campaign_send: [campaign: NewCampaignArgs, messages: CampaignMessageArgs[]];
  cash_move: [kind: string, amountPaise: number, note: string];
  clean_ledger: [customerId: number, cutoff: number, expected: number, carryNote: string];
  clear_problems: [];
  close_customer_display: [];
  close_shift: [countedPaise: number, note: string];
  coupon_check: [code: string, customerId: number | null, subtotalPaise: number, billId?: number | null];
  coupon_delete: [id: number];
  coupon_list: [filter: string];
  coupon_new_code: [prefix: string];
  coupon_save: [coupon: CouponArgs];
  crm_customers: [filter: CrmFilterArgs];
  crm_dashboard: [];
  crm_profile: [id: number];
  current_shift: [];
  customer_ledger: [id: number, fromMs?: number | null];
  customer_loyalty: [customerId: number];
  customer_points: [customerId: number];
  customer_set_referrer: [id: number, referrer?: number | null];
  delete_bill: [id: number, reason?: string | null];
  delete_customer: [id: number];
  delete_ledger_entry: [id: number];
  delete_product: [id: number];
  delete_purchase: [id: number, reverseStock: boolean];
  delete_sale: [id: number];
  delete_scheme: [id: number];
  delete_style: [id: number];
  deleted_bills: [fromMs: number, toMs: number];
  device_info: [];
  device_removed: [];
  display_update: [payload: unknown];
  edit_ledger_entry: [id: number, amountPaise: number, note: string, timestamp: number];
  export_products: [];
  export_profit_csv: [fromMs: number, toMs: number];
  export_reports: [fromMs: number, toMs: number];
  export_supplier_csv: [fromMs: number, toMs: number];
  favourites: [];
  feedback_handled: [id: number, handled: boolean];
  feedback_list: [filter: string];
  find_by_barcode: [code: string];
  find_credit_note: [number: string];
  find_return_bill: [label: string];
  finish_setup: [];
  get_bill: [id: number];
  get_product: [id: number];
  get_style: [id: number];
  grow_qr: [link: string];
  grow_save_settings: [settings: GrowSettingsArgs];
  grow_settings: [];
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
  list_suppliers: [query: string];
  list_users: [];
  load_held: [];
  load_open_cart: [];
  local_cloud_load: [];
  local_cloud_save: [accounts: unknown, docs: unknown, merges?: unknown | null];
  local_records: [sinceMs: number];
  lock_counter: [];
  log_problem: [text: string];
  loyalty_adjust: [customerId: number, points: number, reason: string];
  loyalty_delete_offer: [id: number];
  loyalty_delete_tier: [id: number];
  loyalty_expiring: [];
  loyalty_issue_reward: [customerId: number, rewardId: number, challengeId?: string | null, code?: string | null];
  loyalty_members: [filter: MemberFilterArgs];
  loyalty_offers: [];
  loyalty_otp_info: [];
  loyalty_otp_send: [customerId: number, points: number, billPaise?: number | null];
  loyalty_reward_otp_send: [customerId: number, rewardId: number];
  loyalty_save_offer: [offer: OfferArgs];
  loyalty_save_tier: [tier: TierArgs];
  loyalty_set_member: [customerId: number, status?: string | null, birthday?: string | null, tierId?: number | null];
  loyalty_settings: [];
  loyalty_summary: [];
  loyalty_tiers: [];
  loyalty_unredeem: [creditNoteId: number];
  mark_reminded: [customerId: number];
  next_barcode: [];
  open_customer_display: [];
  open_drawer: [];
  open_shift: [openingPaise: number];
  order_favourites: [ids: number[]];
  pay_supplier: [supplierId: number, purchaseId: number | null, amountPaise: number, mode: string, reference: string, note: string];
  pc_shops: [];
  poster_data: [];
  print_bill_text: [billId: number, openDrawer: boolean];
  print_labels: [jobs: LabelJobArgs[]];
  print_picture: [payload: Uint8Array];
  print_settings: [];
  product_categories: [];
  profit_and_loss: [fromMs: number, toMs: number];
  profit_report: [fromMs: number, toMs: number];
  pull_apply: [kind: string, docs: CloudDocArgs[], moveCursor?: boolean | null];
  pull_missing: [kind: string, docs: CloudDocArgs[]];
  pull_shop: [profile?: unknown | null, settings?: unknown | null];
  purchase_detail: [id: number];
  purchase_lines: [purchaseId: number];
  purchase_photo: [id: number];
  push_done: [key: string];
  push_failed: [key: string, error: string];
  push_prepare: [uid: string, limit: number, skip?: string[] | null];
  quick_items: [tab: string, category: string, offset: number, limit: number];
  read_sheet: [payload: Uint8Array];
  recent_shifts: [];
  redeem_points: [customerId: number, points: number, billPaise?: number | null];
  redeem_points_otp: [customerId: number, points: number, billPaise: number | null, challengeId: string, code: string];
  register_device: [idToken: string];
  remove_device: [idToken: string, installId: string];
  report_summary: [fromMs: number, toMs: number];
  restore_apply: [kind: string, docs: CloudDocArgs[]];
  restore_begin: [];
  restore_finish: [uid: string, cursors: [collection: string, syncedAt: number][]];
  restore_needed: [uid: string];
  return_source: [billId: number];
  running_schemes: [];
  salesman_report: [fromMs: number, toMs: number];
  save_bill: [draft: BillDraftArgs];
  save_held: [json: string];
  save_import_sample: [sizes: boolean];
  save_label_settings: [settings: LabelSettingsArgs];
  save_loyalty_settings: [settings: LoyaltySettingsArgs];
  save_open_cart: [json: string];
  save_poster: [dataUrl: string];
  save_print_settings: [settings: PrintSettingsArgs];
  save_product: [product: ProductFormArgs];
  save_purchase: [purchase: PurchaseFormArgs];
  save_return: [input: ReturnInputArgs];
  save_sale: [sale: SaleRuleArgs];
  save_salesman: [salesman: SalesmanArgs];
  save_scale_settings: [settings: ScaleSettingsArgs];
  save_scheme: [scheme: SchemeArgs];
  save_style: [style: StyleFormArgs];
  save_supplier: [supplier: SupplierArgs];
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
  set_item_prices: [itemId: number, costPaise: number, pricePaise: number];
  set_purchase_photo: [id: number, dataUrl: string];
  set_shop_logo: [dataUrl: string];
  set_update_channel: [channel: string];
  set_upi_id: [upiId: string];
  shop_info: [];
  shop_logo: [];
  size_report: [fromMs: number, toMs: number];
  staff_remove: [idToken: string, phone: string];
  staff_save: [idToken: string, form: StaffFormArgs];
  staff_sync: [staff: CloudStaffArgs[]];
  stock_history: [itemId: number];
  stock_profit: [];
  stock_value: [];
  style_products: [styleId: number];
  style_stock_in: [cells: GridQtyArgs[], note: string];
  supplier_ledger: [id: number];
  supplier_report: [fromMs: number, toMs: number];
  supplier_upi_qr: [supplierId: number, amountPaise: number];
  support_problems: [];
  switch_shop: [uid: string, phone: string];
  sync_cursors: [];
  sync_pending: [];
  sync_status: [];
  take_pending_switch: [uid: string];
  test_label: [];
  test_print: [];
  this_pc: [];
  unlock_counter: [id: number, pin: string];
  update_bill: [id: number, draft: BillDraftArgs];
  update_channel: [];
  update_check: [];
  update_customer: [id: number, name: string, phone: string, address: string];
  update_download: [onEvent: string];
  update_install: [];
  update_purchase: [id: number, form: PurchaseFormArgs];
  update_shop: [form: ShopFormArgs];
  upi_qr: [amountPaise: number];
  user_presets: [];
  verify_bills: [];
  wa_cloud_verify: [];
  wa_enqueue: [messages: NewMessageArgs[]];
  wa_link_logout: [];
  wa_link_pair: [phone: string];
  wa_link_start: [];
  wa_message: [id: number];
  wa_optout: [phone: string, out: boolean];
  wa_pause: [paused: boolean];
  wa_queue: [status: string, limit: number];
  wa_queue_action: [id: number, action: string];
  wa_save_settings: [settings: WaSettingsArgs];
  wa_settings: [];
  wa_status: [];
}

/** The arguments of each built command as the call sends them, by key; the raw commands send bytes. */
export interface CommandArgs {
  account_status: Record<string, never>;
  add_customer: { name: string; phone: string; };
  add_customer_full: { name: string; phone: string; address: string; openingPaise: number; openingNote: string; };
  add_ledger_entry: { entry: LedgerInputArgs; };
  adjust_stock: { change: StockChangeArgs; };
  app_info: Record<string, never>;
  app_ready: Record<string, never>;
  apply_tip_discount: { itemId: number; pct: number; };
  assign_barcodes: { ids: number[]; };
  audit_log: { limit: number; offset: number; };
  automation_save: { automation: AutomationArgs; };
  automations_due: Record<string, never>;
  automations_get: Record<string, never>;
  bill_edit_check: { id: number; };
  bill_invoice: { billId: number; };
  bill_summary: { filter: BillFilterArgs; prevFrom: number; prevTo: number; };
  bill_versions: { id: number; };
  bills_since: { fromMs: number; };
  business_tips: Record<string, never>;
  campaign_detail: { id: number; };
  campaign_list: Record<string, never>;
  campaign_send: { campaign: NewCampaignArgs; messages: CampaignMessageArgs[]; };
  cash_move: { kind: string; amountPaise: number; note: string; };
  clean_ledger: { customerId: number; cutoff: number; expected: number; carryNote: string; };
  clear_problems: Record<string, never>;
  close_customer_display: Record<string, never>;
  close_shift: { countedPaise: number; note: string; };
  coupon_check: { code: string; customerId?: number | null; subtotalPaise: number; billId?: number | null; };
  coupon_delete: { id: number; };
  coupon_list: { filter: string; };
  coupon_new_code: { prefix: string; };
  coupon_save: { coupon: CouponArgs; };
  crm_customers: { filter: CrmFilterArgs; };
  crm_dashboard: Record<string, never>;
  crm_profile: { id: number; };
  current_shift: Record<string, never>;
  customer_ledger: { id: number; fromMs?: number | null; };
  customer_loyalty: { customerId: number; };
  customer_points: { customerId: number; };
  customer_set_referrer: { id: number; referrer?: number | null; };
  delete_bill: { id: number; reason?: string | null; };
  delete_customer: { id: number; };
  delete_ledger_entry: { id: number; };
  delete_product: { id: number; };
  delete_purchase: { id: number; reverseStock: boolean; };
  delete_sale: { id: number; };
  delete_scheme: { id: number; };
  delete_style: { id: number; };
  deleted_bills: { fromMs: number; toMs: number; };
  device_info: Record<string, never>;
  device_removed: Record<string, never>;
  display_update: { payload: unknown; };
  edit_ledger_entry: { id: number; amountPaise: number; note: string; timestamp: number; };
  export_products: Record<string, never>;
  export_profit_csv: { fromMs: number; toMs: number; };
  export_reports: { fromMs: number; toMs: number; };
  export_supplier_csv: { fromMs: number; toMs: number; };
  favourites: Record<string, never>;
  feedback_handled: { id: number; handled: boolean; };
  feedback_list: { filter: string; };
  find_by_barcode: { code: string; };
  find_credit_note: { number: string; };
  find_return_bill: { label: string; };
  finish_setup: Record<string, never>;
  get_bill: { id: number; };
  get_product: { id: number; };
  get_style: { id: number; };
  grow_qr: { link: string; };
  grow_save_settings: { settings: GrowSettingsArgs; };
  grow_settings: Record<string, never>;
  gst_parties: { query: string; };
  gst_summary: { fromMs: number; toMs: number; };
  import_products: { rows: ImportRowArgs[]; updateExisting?: boolean | null; };
  khata_book: { filter: BookFilterArgs; };
  label_settings: Record<string, never>;
  ledger_count_before: { customerId: number; cutoff: number; };
  link_account: { uid: string; phone: string; };
  list_bills: { filter: BillFilterArgs; };
  list_customers: { filter: CustomerFilterArgs; };
  list_printers: Record<string, never>;
  list_products: { filter: ProductFilterArgs; };
  list_sales: Record<string, never>;
  list_salesmen: { includeInactive: boolean; };
  list_schemes: Record<string, never>;
  list_styles: { query: string; };
  list_suppliers: { query: string; };
  list_users: Record<string, never>;
  load_held: Record<string, never>;
  load_open_cart: Record<string, never>;
  local_cloud_load: Record<string, never>;
  local_cloud_save: { accounts: unknown; docs: unknown; merges?: unknown | null; };
  local_records: { sinceMs: number; };
  lock_counter: Record<string, never>;
  log_problem: { text: string; };
  loyalty_adjust: { customerId: number; points: number; reason: string; };
  loyalty_delete_offer: { id: number; };
  loyalty_delete_tier: { id: number; };
  loyalty_expiring: Record<string, never>;
  loyalty_issue_reward: { customerId: number; rewardId: number; challengeId?: string | null; code?: string | null; };
  loyalty_members: { filter: MemberFilterArgs; };
  loyalty_offers: Record<string, never>;
  loyalty_otp_info: Record<string, never>;
  loyalty_otp_send: { customerId: number; points: number; billPaise?: number | null; };
  loyalty_reward_otp_send: { customerId: number; rewardId: number; };
  loyalty_save_offer: { offer: OfferArgs; };
  loyalty_save_tier: { tier: TierArgs; };
  loyalty_set_member: { customerId: number; status?: string | null; birthday?: string | null; tierId?: number | null; };
  loyalty_settings: Record<string, never>;
  loyalty_summary: Record<string, never>;
  loyalty_tiers: Record<string, never>;
  loyalty_unredeem: { creditNoteId: number; };
  mark_reminded: { customerId: number; };
  next_barcode: Record<string, never>;
  open_customer_display: Record<string, never>;
  open_drawer: Record<string, never>;
  open_shift: { openingPaise: number; };
  order_favourites: { ids: number[]; };
  pay_supplier: { supplierId: number; purchaseId?: number | null; amountPaise: number; mode: string; reference: string; note: string; };
  pc_shops: Record<string, never>;
  poster_data: Record<string, never>;
  print_bill_text: { billId: number; openDrawer: boolean; };
  print_labels: { jobs: LabelJobArgs[]; };
  print_picture: Uint8Array;
  print_settings: Record<string, never>;
  product_categories: Record<string, never>;
  profit_and_loss: { fromMs: number; toMs: number; };
  profit_report: { fromMs: number; toMs: number; };
  pull_apply: { kind: string; docs: CloudDocArgs[]; moveCursor?: boolean | null; };
  pull_missing: { kind: string; docs: CloudDocArgs[]; };
  pull_shop: { profile?: unknown | null; settings?: unknown | null; };
  purchase_detail: { id: number; };
  purchase_lines: { purchaseId: number; };
  purchase_photo: { id: number; };
  push_done: { key: string; };
  push_failed: { key: string; error: string; };
  push_prepare: { uid: string; limit: number; skip?: string[] | null; };
  quick_items: { tab: string; category: string; offset: number; limit: number; };
  read_sheet: Uint8Array;
  recent_shifts: Record<string, never>;
  redeem_points: { customerId: number; points: number; billPaise?: number | null; };
  redeem_points_otp: { customerId: number; points: number; billPaise?: number | null; challengeId: string; code: string; };
  register_device: { idToken: string; };
  remove_device: { idToken: string; installId: string; };
  report_summary: { fromMs: number; toMs: number; };
  restore_apply: { kind: string; docs: CloudDocArgs[]; };
  restore_begin: Record<string, never>;
  restore_finish: { uid: string; cursors: [collection: string, syncedAt: number][]; };
  restore_needed: { uid: string; };
  return_source: { billId: number; };
  running_schemes: Record<string, never>;
  salesman_report: { fromMs: number; toMs: number; };
  save_bill: { draft: BillDraftArgs; };
  save_held: { json: string; };
  save_import_sample: { sizes: boolean; };
  save_label_settings: { settings: LabelSettingsArgs; };
  save_loyalty_settings: { settings: LoyaltySettingsArgs; };
  save_open_cart: { json: string; };
  save_poster: { dataUrl: string; };
  save_print_settings: { settings: PrintSettingsArgs; };
  save_product: { product: ProductFormArgs; };
  save_purchase: { purchase: PurchaseFormArgs; };
  save_return: { input: ReturnInputArgs; };
  save_sale: { sale: SaleRuleArgs; };
  save_salesman: { salesman: SalesmanArgs; };
  save_scale_settings: { settings: ScaleSettingsArgs; };
  save_scheme: { scheme: SchemeArgs; };
  save_style: { style: StyleFormArgs; };
  save_supplier: { supplier: SupplierArgs; };
  save_user: { form: UserFormArgs; };
  scale_settings: Record<string, never>;
  search_customers: { query: string; };
  search_products: { query: string; limit?: number | null; };
  session_info: Record<string, never>;
  set_bill_edit_lock: { minutes: number; };
  set_business_profile: { kind: string; modulesOn: string[]; modulesOff: string[]; };
  set_business_type: { kind: string; };
  set_daily_target: { paise: number; };
  set_display_on_start: { on: boolean; };
  set_favourite: { id: number; on: boolean; };
  set_invoice_buyer: { billId: number; name: string; gstin: string; };
  set_item_prices: { itemId: number; costPaise: number; pricePaise: number; };
  set_purchase_photo: { id: number; dataUrl: string; };
  set_shop_logo: { dataUrl: string; };
  set_update_channel: { channel: string; };
  set_upi_id: { upiId: string; };
  shop_info: Record<string, never>;
  shop_logo: Record<string, never>;
  size_report: { fromMs: number; toMs: number; };
  staff_remove: { idToken: string; phone: string; };
  staff_save: { idToken: string; form: StaffFormArgs; };
  staff_sync: { staff: CloudStaffArgs[]; };
  stock_history: { itemId: number; };
  stock_profit: Record<string, never>;
  stock_value: Record<string, never>;
  style_products: { styleId: number; };
  style_stock_in: { cells: GridQtyArgs[]; note: string; };
  supplier_ledger: { id: number; };
  supplier_report: { fromMs: number; toMs: number; };
  supplier_upi_qr: { supplierId: number; amountPaise: number; };
  support_problems: Record<string, never>;
  switch_shop: { uid: string; phone: string; };
  sync_cursors: Record<string, never>;
  sync_pending: Record<string, never>;
  sync_status: Record<string, never>;
  take_pending_switch: { uid: string; };
  test_label: Record<string, never>;
  test_print: Record<string, never>;
  this_pc: Record<string, never>;
  unlock_counter: { id: number; pin: string; };
  update_bill: { id: number; draft: BillDraftArgs; };
  update_channel: Record<string, never>;
  update_check: Record<string, never>;
  update_customer: { id: number; name: string; phone: string; address: string; };
  update_download: { onEvent: string; };
  update_install: Record<string, never>;
  update_purchase: { id: number; form: PurchaseFormArgs; };
  update_shop: { form: ShopFormArgs; };
  upi_qr: { amountPaise: number; };
  user_presets: Record<string, never>;
  verify_bills: Record<string, never>;
  wa_cloud_verify: Record<string, never>;
  wa_enqueue: { messages: NewMessageArgs[]; };
  wa_link_logout: Record<string, never>;
  wa_link_pair: { phone: string; };
  wa_link_start: Record<string, never>;
  wa_message: { id: number; };
  wa_optout: { phone: string; out: boolean; };
  wa_pause: { paused: boolean; };
  wa_queue: { status: string; limit: number; };
  wa_queue_action: { id: number; action: string; };
  wa_save_settings: { settings: WaSettingsArgs; };
  wa_settings: Record<string, never>;
  wa_status: Record<string, never>;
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
  apply_tip_discount: null;
  assign_barcodes: [number, string][];
  audit_log: AuditEntry[];
  automation_save: Automation;
  automations_due: AutomationDue[];
  automations_get: Automation[];
  bill_edit_check: string | null;
  bill_invoice: GstInvoice;
  bill_summary: BillSummary;
  bill_versions: BillVersion[];
  bills_since: SavedBill[];
  business_tips: BusinessTip[];
  campaign_detail: CampaignDetail | null;
  campaign_list: CampaignView[];
  campaign_send: SendResult;
  cash_move: ShiftSummary;
  clean_ledger: CustomerLedger;
  clear_problems: null;
  close_customer_display: null;
  close_shift: ShiftSummary;
  coupon_check: CouponCheck;
  coupon_delete: null;
  coupon_list: Coupon[];
  coupon_new_code: string;
  coupon_save: Coupon;
  crm_customers: CrmCustomer[];
  crm_dashboard: CrmDashboard;
  crm_profile: CrmProfile | null;
  current_shift: ShiftSummary | null;
  customer_ledger: CustomerLedger;
  customer_loyalty: CustomerLoyalty;
  customer_points: CustomerPoints;
  customer_set_referrer: null;
  delete_bill: null;
  delete_customer: null;
  delete_ledger_entry: CustomerLedger;
  delete_product: null;
  delete_purchase: null;
  delete_sale: null;
  delete_scheme: null;
  delete_style: null;
  deleted_bills: DeletedBill[];
  device_info: DeviceInfo;
  device_removed: AccountStatus;
  display_update: null;
  edit_ledger_entry: CustomerLedger;
  export_products: string;
  export_profit_csv: string;
  export_reports: string[];
  export_supplier_csv: string[];
  favourites: CatalogItem[];
  feedback_handled: null;
  feedback_list: FeedbackList;
  find_by_barcode: CatalogItem | null;
  find_credit_note: CreditNote | null;
  find_return_bill: ReturnSource | null;
  finish_setup: null;
  get_bill: SavedBill;
  get_product: ProductForm;
  get_style: StyleDetail;
  grow_qr: string;
  grow_save_settings: GrowSettings;
  grow_settings: GrowSettings;
  gst_parties: GstParty[];
  gst_summary: GstSummary;
  import_products: ImportResult;
  khata_book: KhataBook;
  label_settings: LabelSettings;
  ledger_count_before: [number, number];
  link_account: AccountStatus;
  list_bills: BillPage;
  list_customers: CustomerPage;
  list_printers: PrinterList;
  list_products: ProductPage;
  list_sales: SaleRule[];
  list_salesmen: Salesman[];
  list_schemes: Scheme[];
  list_styles: StyleRow[];
  list_suppliers: SupplierRow[];
  list_users: CounterUser[];
  load_held: string;
  load_open_cart: string;
  local_cloud_load: LocalCloud;
  local_cloud_save: null;
  local_records: LocalRecords;
  lock_counter: null;
  log_problem: null;
  loyalty_adjust: LoyaltyMember;
  loyalty_delete_offer: Offer[];
  loyalty_delete_tier: Tier[];
  loyalty_expiring: LoyaltyMember[];
  loyalty_issue_reward: Coupon;
  loyalty_members: LoyaltyMember[];
  loyalty_offers: Offer[];
  loyalty_otp_info: OtpInfo;
  loyalty_otp_send: OtpChallenge;
  loyalty_reward_otp_send: OtpChallenge;
  loyalty_save_offer: Offer[];
  loyalty_save_tier: Tier[];
  loyalty_set_member: MemberSet;
  loyalty_settings: LoyaltySettings;
  loyalty_summary: LoyaltySummary;
  loyalty_tiers: Tier[];
  loyalty_unredeem: null;
  mark_reminded: null;
  next_barcode: string;
  open_customer_display: null;
  open_drawer: null;
  open_shift: ShiftSummary;
  order_favourites: null;
  pay_supplier: SupplierLedger;
  pc_shops: ShopEntry[];
  poster_data: PosterData;
  print_bill_text: null;
  print_labels: LabelPrintResult;
  print_picture: null;
  print_settings: PrintSettings;
  product_categories: string[];
  profit_and_loss: ProfitAndLoss;
  profit_report: ProfitReport;
  pull_apply: PullResult;
  pull_missing: [string, string][];
  pull_shop: boolean;
  purchase_detail: PurchaseDetail;
  purchase_lines: PurchaseLineRow[];
  purchase_photo: string;
  push_done: null;
  push_failed: null;
  push_prepare: PushBatch;
  quick_items: QuickItems;
  read_sheet: SheetData;
  recent_shifts: ShiftSummary[];
  redeem_points: CreditNote;
  redeem_points_otp: CreditNote;
  register_device: DeviceRegistration;
  remove_device: null;
  report_summary: SalesSummary;
  restore_apply: RestoreResult;
  restore_begin: null;
  restore_finish: null;
  restore_needed: boolean;
  return_source: ReturnSource;
  running_schemes: Scheme[];
  salesman_report: SalesmanReportRow[];
  save_bill: SavedBill;
  save_held: null;
  save_import_sample: string;
  save_label_settings: LabelSettings;
  save_loyalty_settings: LoyaltySettings;
  save_open_cart: null;
  save_poster: string;
  save_print_settings: PrintSettings;
  save_product: ProductForm;
  save_purchase: number;
  save_return: ReturnResult;
  save_sale: SaleRule;
  save_salesman: Salesman;
  save_scale_settings: ScaleSettings;
  save_scheme: Scheme;
  save_style: StyleDetail;
  save_supplier: Supplier;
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
  set_item_prices: null;
  set_purchase_photo: null;
  set_shop_logo: null;
  set_update_channel: string;
  set_upi_id: null;
  shop_info: ShopProfile;
  shop_logo: string;
  size_report: SizeReportStyle[];
  staff_remove: null;
  staff_save: CounterUser | null;
  staff_sync: boolean;
  stock_history: StockEntry[];
  stock_profit: StockProfit;
  stock_value: StockValue;
  style_products: CatalogItem[];
  style_stock_in: number;
  supplier_ledger: SupplierLedger;
  supplier_report: SupplierReport;
  supplier_upi_qr: string;
  support_problems: SupportProblems;
  switch_shop: null;
  sync_cursors: [string, number][];
  sync_pending: [entity: string, rows: number, oldestMs: number][];
  sync_status: SyncStatus;
  take_pending_switch: string | null;
  test_label: null;
  test_print: null;
  this_pc: ThisPcInfo;
  unlock_counter: SessionInfo;
  update_bill: SavedBill;
  update_channel: string;
  update_check: UpdateInfo | null;
  update_customer: CustomerLedger;
  update_download: null;
  update_install: null;
  update_purchase: null;
  update_shop: ShopProfile;
  upi_qr: string;
  user_presets: Perms[];
  verify_bills: number | null;
  wa_cloud_verify: string;
  wa_enqueue: EnqueueResult[];
  wa_link_logout: null;
  wa_link_pair: null;
  wa_link_start: LinkState;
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
] as const;
export type NotBuiltCommand = (typeof NOT_BUILT)[number];

/** Commands whose body reads the raw call bytes and headers. */
export const RAW_COMMANDS = ['print_picture', 'read_sheet'] as const;

/** The product's web site: the phone-code page and the update service. */
export const PRODUCT_SITE = 'https://tavrelon.app';

/** The cloud collections the download pulls, in its order. */
export const PULLED_COLLECTIONS = ['customers', 'items', 'bills', 'stock_events', 'transactions', 'deleted_txns', 'suppliers', 'purchases', 'supplier_payments', 'bill_returns', 'credit_notes', 'loyalty_config', 'loyalty_members', 'loyalty_coupons', 'loyalty_txns', 'loyalty_coupon_uses', 'loyalty_deleted'] as const;
export type PulledCollection = (typeof PULLED_COLLECTIONS)[number];

/** The collections `restore_apply` takes: the pulled ones in their order, then the shop's own. */
export const RESTORE_COLLECTIONS = ['customers', 'items', 'bills', 'stock_events', 'transactions', 'suppliers', 'purchases', 'supplier_payments', 'bill_returns', 'credit_notes', 'owner'] as const;
export type RestoreCollection = (typeof RESTORE_COLLECTIONS)[number];

/** Restored document by document, and taken after the restore too. */
export const RESTORED_ALONE = ['suppliers', 'purchases', 'supplier_payments'] as const;

/** Never restored: the pulls start after their newest document. */
export const CURSOR_ONLY_COLLECTIONS = ['deleted_txns'] as const;

/** Where a collection's older documents keep their lines: the sub-collection the restore reads for a document with no `lines`. */
export const LINES_APART = { bills: 'items' } as const;
