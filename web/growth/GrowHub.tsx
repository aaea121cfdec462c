// The Grow hub: six tabs over the shop's customers, and the owner's switch of
// the loyalty programme. Every growth command asks for the `reports` right,
// so a user without it gets the loyalty tab alone.
import { useEffect, useState } from 'react';
import type { LucideIcon } from 'lucide-react';
import { LayoutDashboard, Megaphone, MessageSquareHeart, Star, TrendingUp, Users, Zap } from 'lucide-react';
import { api } from '../core/api';
import { useT } from '../core/i18n';
import type { ScreenProps } from '../core/registry';
import { usePerms } from '../core/session';
import { cx } from '../core/ui';
import { LoyaltyScreen } from '../loyalty/LoyaltyScreen';
import { useLoyaltySettings } from '../loyalty/messages';
import { Switch } from '../setup/controls';
import { AutomationsScreen } from './AutomationsScreen';
import { CampaignsTab } from './CampaignsTab';
import { CampaignWizard } from './CampaignWizard';
import { FeedbackTab } from './FeedbackTab';
import { GrowCustomerList } from './GrowCustomerList';
import { GrowDashboard } from './GrowDashboard';
import type { GuideTarget } from './GrowGuide';
import { LoyaltyMemberList, LoyaltyOverview } from './LoyaltyPanels';
import { notify, showError } from './parts';

export type HubTab = 'dashboard' | 'customers' | 'campaigns' | 'automations' | 'feedback' | 'loyalty';

const TABS: { id: HubTab; label: string; icon: LucideIcon }[] = [
  { id: 'dashboard', label: 'growTabDashboard', icon: LayoutDashboard },
  { id: 'customers', label: 'growTabCustomers', icon: Users },
  { id: 'campaigns', label: 'growTabCampaigns', icon: Megaphone },
  { id: 'automations', label: 'growTabAutomations', icon: Zap },
  { id: 'feedback', label: 'growTabFeedback', icon: MessageSquareHeart },
  { id: 'loyalty', label: 'growTabLoyalty', icon: Star },
];

export function GrowHub({ onNavigate }: ScreenProps) {
  const t = useT();
  const perms = usePerms();
  const settings = useLoyaltySettings((s) => s.settings);
  const tabs = perms.reports ? TABS : TABS.filter((x) => x.id === 'loyalty');
  const [tab, setTab] = useState<HubTab>(tabs[0].id);
  const [group, setGroup] = useState('');
  const [busy, setBusy] = useState(false);
  const [audience, setAudience] = useState<string | null>(null);
  const [refresh, setRefresh] = useState(0);
  useEffect(() => void useLoyaltySettings.getState().load(), []);

  const switchLoyalty = async (on: boolean) => {
    if (busy || !settings) return;
    setBusy(true);
    try {
      useLoyaltySettings.getState().set(await api.saveLoyaltySettings({ ...settings, enabled: on }));
      notify(t(on ? 'growLoyaltyNowOn' : 'growLoyaltyNowOff'));
    } catch (e) {
      showError(e);
    } finally {
      setBusy(false);
    }
  };
  const open = (target: string) => {
    if (target === 'feedback') return setTab('feedback');
    setGroup(target);
    setTab('customers');
  };
  const guide = (target: GuideTarget) => {
    if (target === 'whatsapp') onNavigate('whatsapp');
    else if (target === 'campaign') setAudience('');
    else setTab(target);
  };
  const shown = tabs.some((x) => x.id === tab) ? tab : tabs[0].id;

  return (
    <div className="h-full flex flex-col min-h-0" data-testid="grow-hub">
      <div className="px-5 pt-4 flex flex-col gap-3 border-b border-line bg-surface">
        <div className="flex items-start gap-4 flex-wrap">
          <TrendingUp className="text-brand-600 mt-1" aria-hidden="true" />
          <div className="flex-1 min-w-0">
            <h2 className="text-xl font-bold">{t('growTitle')}</h2>
            <div className="text-sm text-ink-3">{t('growSubtitle')}</div>
          </div>
          {perms.role === 'owner' && settings && (
            <div className="max-w-xs">
              <Switch label={t('growLoyaltySwitch')} hint={t(settings.enabled ? 'growLoyaltyOnHint' : 'growLoyaltyOffHint')}
                checked={settings.enabled} disabled={busy} onChange={(on) => void switchLoyalty(on)} />
            </div>
          )}
        </div>
        <div className="flex gap-1 overflow-x-auto" role="tablist">
          {tabs.map(({ id, label, icon: Icon }) => (
            <button key={id} type="button" role="tab" aria-selected={shown === id} onClick={() => setTab(id)}
              className={cx('h-10 px-3 -mb-px border-b-2 font-semibold inline-flex items-center gap-1.5 whitespace-nowrap',
                shown === id ? 'border-brand-600 text-brand-700' : 'border-transparent text-ink-2 hover:text-ink')}>
              <Icon size={16} aria-hidden="true" />{t(label)}
              {id === 'loyalty' && settings && (
                <span className={cx('h-5 px-1.5 rounded-full text-[11px] font-bold inline-flex items-center',
                  settings.enabled ? 'bg-brand-100 text-brand-800' : 'bg-canvas text-ink-3 border border-line')}>
                  {t(settings.enabled ? 'growOn' : 'growOff')}
                </span>
              )}
            </button>
          ))}
        </div>
      </div>
      {shown === 'loyalty' ? (
        <div className="flex-1 min-h-0">
          <LoyaltyScreen noTitle hub={{
            overview: (c) => <LoyaltyOverview onOpenMember={c.openMember} onTab={c.showTab} />,
            members: (c) => <LoyaltyMemberList onOpenMember={c.openMember} settings={settings} />,
          }} />
        </div>
      ) : (
        <div className="flex-1 min-h-0 overflow-y-auto p-5">
          {shown === 'dashboard' && <GrowDashboard open={open} campaign={setAudience} guide={guide} />}
          {shown === 'customers' && <GrowCustomerList group={group} setGroup={setGroup} campaign={setAudience} />}
          {shown === 'campaigns' && <CampaignsTab onNew={() => setAudience('')} refresh={refresh} />}
          {shown === 'automations' && <AutomationsScreen />}
          {shown === 'feedback' && <FeedbackTab onOpenAutomations={() => setTab('automations')} />}
        </div>
      )}
      {audience != null && (
        <CampaignWizard audience={audience} onClose={() => setAudience(null)}
          onSent={() => { setAudience(null); setRefresh((n) => n + 1); setTab('campaigns'); }} />
      )}
    </div>
  );
}
