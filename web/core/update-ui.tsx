// The header chip shown once the updater has found an update (it fills `ready`).
import { Download } from 'lucide-react';
import { useUpdate } from './update';

export function UpdateChip() {
  const ready = useUpdate((s) => s.ready);
  if (!ready) return null;
  return (
    <span className="inline-flex items-center gap-1.5 h-10 px-3 rounded-xl bg-info-50 text-info-700 text-sm font-semibold">
      <Download size={18} />
      {ready.version}
    </span>
  );
}
