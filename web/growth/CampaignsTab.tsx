export function CampaignsTab({ onNew, refresh }: { onNew: () => void; refresh: number }) {
  void onNew; void refresh;
  return <div className="grow-campaigns" />;
}
