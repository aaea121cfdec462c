/*
 * The screen-group registry. A screen group (login, setup, billing, catalog,
 * …) lives in its own folder `web/<group>/` and registers itself in a file
 * named `group.ts` there; the frame loads every such file at start (see
 * groups.ts), so adding a group edits nothing in web/core/:
 *
 *   // web/billing/group.ts
 *   import { lazy } from 'react';
 *   import { ShoppingCart } from 'lucide-react';
 *   import { registerGroup } from '../core/registry';
 *   import { billingEn, billingHi } from './dict';
 *
 *   registerGroup({
 *     id: 'billing',
 *     texts: { en: billingEn, hi: billingHi },
 *     screens: [{
 *       key: 'billing', label: 'navBilling', icon: ShoppingCart, order: 10,
 *       shown: () => true,                      // nav entry; a user without it is sent to billing
 *       view: lazy(() => import('./BillingScreen')),
 *     }],
 *     settings: [{ id: 'printer', label: 'setPrinter', order: 20, view: lazy(() => import('./PrinterSettings')) }],
 *   });
 *
 * - Screens, gates and settings sections are `lazy(() => import(...))`, so the
 *   group's code is its own chunk, loaded when first shown. Its texts load with
 *   the frame; their keys must not repeat another group's.
 * - Gates are the full-window screens the frame shows before its layout, in
 *   its fixed order: language, signIn, restore, lock, setup.
 * - `whileSignedIn` runs inside the shell while a cloud account is signed in
 *   and its shop is on this PC; it answers the function that stops it.
 * - A command's result type is declared from the group's folder too (see
 *   `CommandResults` in commands.ts).
 * - `header` adds controls to the header bar (the cash chip, the assistant
 *   button …), each placed among the frame's own by its `order`; each draws
 *   its own button and what the button opens. `overlay` is drawn over every
 *   gate and screen (the update dialog).
 * - `functions` lends the frame's assistant and background jobs a rule the
 *   group owns (the khata's reminder, the campaigns' message builder); while
 *   no group lends one, the work that needs it is left undone.
 */
import { lazy, type ComponentType, type LazyExoticComponent } from 'react';
import type { LucideIcon } from 'lucide-react';
import type { Automation, CampaignMessageArgs } from './contract';
import type { Translator } from './i18n';
import type { Perms, ShopProfile } from './records';
import type { OutgoingMessage } from './wa';

export type ScreenKey = string;

export interface ScreenProps {
  /** Opens another screen of the layout. */
  onNavigate: (key: ScreenKey) => void;
}

type View<P> = ComponentType<P> | LazyExoticComponent<ComponentType<P>>;

export interface ScreenEntry {
  key: ScreenKey;
  /** Dictionary key of the nav label. */
  label: string;
  icon: LucideIcon;
  /** Place in the sidebar, smallest first. */
  order: number;
  /** Whether the rights show the entry and let a user stay on the screen. */
  shown: (perms: Perms) => boolean;
  view: View<ScreenProps>;
}

export interface SettingsSection {
  id: string;
  label: string;
  order: number;
  /** Dictionary key of the settings screen's page group the section is listed under. */
  group?: string;
  icon?: LucideIcon;
  view: View<object>;
  /** Whether this build offers the section; default: always. */
  offered?: () => boolean;
}

/** A control of the header bar that a group adds. */
export interface HeaderItem {
  id: string;
  /**
   * Place in the bar, left to right. The frame's own controls stand at 10
   * (chain-broken badge), 50 (language), 70 (WhatsApp chip), 90 (clock),
   * 100 (switch user) and 110 (log out).
   */
  order: number;
  view: ComponentType<HeaderItemProps>;
}

export interface HeaderItemProps {
  /** Opens a screen of the layout (the assistant's answers). */
  onNavigate: (key: ScreenKey) => void;
}

export type GateSlot = 'language' | 'signIn' | 'restore' | 'lock' | 'setup';

export interface GateProps {
  /** Leaves the gate for a screen of the layout (the set-up's last step). */
  onNavigate: (key: ScreenKey) => void;
}

/** A customer that a campaign or automation message goes to. */
export interface MessageRecipient {
  id: number;
  name: string;
  phone: string;
  refId?: number;
  friend?: string;
}

/** Values that fill a campaign template beside each customer's own. */
export interface CampaignFill {
  offer?: string;
  code?: string;
  expiry?: string;
  reward?: string;
  visits?: number;
}

/** Rules of the groups that the frame calls. */
export interface GroupFunctions {
  /** The khata's payment reminder to one customer. */
  reminderMessage: (
    t: Translator, shop: ShopProfile, customerId: number, name: string, phone: string, balancePaise: number, now: number,
  ) => OutgoingMessage;
  /** One message per WhatsApp number of the customers, filled from the template. */
  buildCampaignMessages: (
    shop: ShopProfile, customers: readonly MessageRecipient[], template: string, fill: CampaignFill,
    keyOf?: (c: MessageRecipient) => string,
  ) => { messages: (CampaignMessageArgs & { refId: number })[]; noPhone: number };
  /** An automation's reward as the message names it ("10% off"). */
  rewardText: (a: Pick<Automation, 'rewardKind' | 'rewardValue'>) => string;
}

export interface ScreenGroup {
  id: string;
  texts?: { en: Record<string, string>; hi: Record<string, string> };
  screens?: ScreenEntry[];
  gates?: Partial<Record<GateSlot, View<GateProps>>>;
  settings?: SettingsSection[];
  whileSignedIn?: (uid: string) => () => void;
  /** The queue's outbox dialog that the header's WhatsApp chip opens. */
  outbox?: View<{ onClose: () => void }>;
  /** Buttons for the settings' account page (the devices dialog), each with what it opens. */
  accountActions?: View<object>[];
  header?: HeaderItem[];
  overlay?: View<object>;
  functions?: Partial<GroupFunctions>;
}

/** A named export of a group's module, loaded when first drawn: `lazyView(() => import('./views'), 'LoginScreen')`. */
// eslint-disable-next-line @typescript-eslint/no-explicit-any
export function lazyView<M extends { [N in K]: ComponentType<any> }, K extends keyof M>(
  load: () => Promise<M>, name: K,
): LazyExoticComponent<M[K]> {
  return lazy(() => load().then((m) => ({ default: m[name] })));
}

const groups: ScreenGroup[] = [];
let version = 0;

export function registerGroup(group: ScreenGroup): void {
  if (groups.some((g) => g.id === group.id)) throw new Error(`screen group ${group.id} is registered twice`);
  groups.push(group);
  version += 1;
}

/** Changes with every registration, for readers that keep a merged copy. */
export function registryVersion(): number {
  return version;
}

export function registeredGroups(): readonly ScreenGroup[] {
  return groups;
}

/** The layout's screens in sidebar order. */
export function screenEntries(): ScreenEntry[] {
  const byKey = new Map<ScreenKey, ScreenEntry>();
  for (const g of groups) {
    for (const s of g.screens ?? []) {
      if (byKey.has(s.key)) throw new Error(`screen ${s.key} is registered twice`);
      byKey.set(s.key, s);
    }
  }
  return [...byKey.values()].sort((a, b) => a.order - b.order);
}

export function gate(slot: GateSlot): View<GateProps> | undefined {
  return groups.find((g) => g.gates?.[slot])?.gates?.[slot];
}

export function outboxDialog(): View<{ onClose: () => void }> | undefined {
  return groups.find((g) => g.outbox)?.outbox;
}

/** The groups' header controls in their order. */
export function headerItems(): HeaderItem[] {
  return groups.flatMap((g) => g.header ?? []).sort((a, b) => a.order - b.order);
}

export function overlays(): View<object>[] {
  return groups.flatMap((g) => (g.overlay ? [g.overlay] : []));
}

export function accountActions(): View<object>[] {
  return groups.flatMap((g) => g.accountActions ?? []);
}

/** The rule a group lends under that name, or undefined while none does. */
export function groupFunction<K extends keyof GroupFunctions>(name: K): GroupFunctions[K] | undefined {
  return groups.find((g) => g.functions?.[name])?.functions?.[name] as GroupFunctions[K] | undefined;
}

export function settingsSections(): SettingsSection[] {
  return groups
    .flatMap((g) => g.settings ?? [])
    .filter((s) => s.offered?.() ?? true)
    .sort((a, b) => a.order - b.order);
}

/** Starts every group's signed-in duty; answers the function that stops them all. */
export function startSignedIn(uid: string): () => void {
  const stops = groups.flatMap((g) => (g.whileSignedIn ? [g.whileSignedIn(uid)] : []));
  return () => stops.forEach((stop) => stop());
}

/** Forgets every group; for tests. */
export function resetGroups(): void {
  groups.length = 0;
  version += 1;
}
