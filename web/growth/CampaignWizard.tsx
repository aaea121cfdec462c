export function CampaignWizard({ audience, onClose, onSent }: { audience: string; onClose: () => void; onSent: (id: number) => void }) {
  void audience; void onClose; void onSent;
  return <div className="grow-wizard" />;
}
