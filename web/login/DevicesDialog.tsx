// The devices of this shop: this PC and the shop's other active devices, the
// removal of another device, and registering this PC again.
import { useCallback, useEffect, useRef, useState } from 'react';
import { Monitor, Smartphone } from 'lucide-react';
import { api, errorText } from '../core/api';
import { useAuth } from '../core/auth';
import { Dialog } from '../core/frame';
import { useT } from '../core/i18n';
import { useToasts } from '../core/problems';
import { Button, cx } from '../core/ui';
import { listDevices, removeDevice, type DeviceEntry } from './device';
import { shownAt } from '../core/days';


/** The entries the dialog lists: this PC always, others while active with a code. */
export function shownDevices(all: DeviceEntry[], thisId: string): DeviceEntry[] {
  return all.filter((d) => d.installId === thisId || (d.deviceCode !== '' && d.status === 'active'));
}

export function DevicesDialog({ onClose }: { onClose: () => void }) {
  const t = useT();
  const { uid, deviceStatus, registerAgain } = useAuth();
  const show = useToasts((s) => s.show);
  const [devices, setDevices] = useState<DeviceEntry[] | null>(null);
  const [thisId, setThisId] = useState('');
  const [working, setWorking] = useState(false);
  const [asking, setAsking] = useState<DeviceEntry | null>(null);
  const cancelAsk = useRef<HTMLButtonElement>(null);
  // The question starts on its safe answer, so Enter never removes a device.
  useEffect(() => {
    if (asking) cancelAsk.current?.focus();
  }, [asking]);

  const load = useCallback(async () => {
    setDevices(null);
    try {
      const [list, status] = await Promise.all([listDevices(uid ?? ''), api.accountStatus()]);
      setThisId(status.installId);
      setDevices(shownDevices(list, status.installId));
    } catch (e) {
      show(errorText(e), 'error');
      setDevices([]);
    }
  }, [uid, show]);
  useEffect(() => void load(), [load]);

  const nameOf = (d: DeviceEntry) =>
    `${d.deviceCode || '—'} · ${d.model || t(d.platform === 'windows' ? 'deviceComputer' : 'devicePhone')}`;
  const remove = async (d: DeviceEntry) => {
    setAsking(null);
    setWorking(true);
    try {
      await removeDevice(d.installId);
      show(t('deviceRemoveDone'));
      await load();
    } catch (e) {
      show(errorText(e), 'error');
    } finally {
      setWorking(false);
    }
  };
  const again = async () => {
    setWorking(true);
    try {
      await registerAgain();
      await load();
    } catch (e) {
      show(errorText(e), 'error');
    } finally {
      setWorking(false);
    }
  };

  return (
    <Dialog title={t('devicesTitle')} onClose={asking ? () => setAsking(null) : onClose}>
      <p className="text-sm text-ink-2 -mt-2 mb-4">{t('devicesHint')}</p>
      <ul className="flex flex-col gap-2 max-h-80 overflow-auto" aria-busy={devices === null}>
        {devices === null && <li className="h-14 rounded-xl bg-line animate-pulse" />}
        {devices?.length === 0 && <li className="text-ink-3 py-4 text-center">{t('devicesNone')}</li>}
        {devices?.map((d) => {
          const mine = d.installId === thisId;
          const removed = d.status === 'removed' || (mine && deviceStatus === 'removed');
          return (
            <li key={d.installId} className={cx('flex items-center gap-3 p-3 rounded-xl border border-line', removed && 'opacity-50')}>
              {d.platform === 'windows' ? <Monitor size={22} className="text-ink-2" /> : <Smartphone size={22} className="text-ink-2" />}
              <span className="flex-1 min-w-0">
                <span className="block font-semibold truncate">
                  {nameOf(d)}
                  {(mine || d.staff) && (
                    <span className="text-ink-3 font-normal">
                      {' ('}{mine ? t('deviceThisPc') : ''}{mine && d.staff ? ' · ' : ''}{d.staff ? t('deviceStaff') : ''}{')'}
                    </span>
                  )}
                </span>
                <span className="block text-sm text-ink-2">
                  {removed
                    ? t('deviceRemoved')
                    : mine && deviceStatus === ''
                      ? t('deviceNotRegistered')
                      : t('deviceLastSeen', { when: d.lastSeen ? shownAt(d.lastSeen, 'dayMonthTime') : '—' })}
                </span>
              </span>
              {!mine && d.status === 'active' && (
                <Button size="sm" variant="danger" disabled={working} onClick={() => setAsking(d)}>{t('deviceRemove')}</Button>
              )}
            </li>
          );
        })}
      </ul>
      {deviceStatus !== 'active' && (
        <Button variant="primary" size="lg" className="w-full mt-4" disabled={working} onClick={() => void again()}>
          {t(deviceStatus === 'removed' ? 'useThisPc' : 'registerThisPc')}
        </Button>
      )}
      {asking && (
        <div role="alertdialog" aria-label={t('deviceRemoveAsk', { name: nameOf(asking) })}
          className="mt-4 rounded-xl border border-danger-100 bg-danger-50 p-4 flex flex-col gap-3">
          <p className="font-semibold">{t('deviceRemoveAsk', { name: nameOf(asking) })}</p>
          <div className="flex gap-2 justify-end">
            <Button ref={cancelAsk} onClick={() => setAsking(null)}>{t('cancel')}</Button>
            <Button variant="dangerSolid" onClick={() => void remove(asking)}>{t('deviceRemove')}</Button>
          </div>
        </div>
      )}
    </Dialog>
  );
}

/** The settings screen's "Manage devices" button with its dialog. */
export function ManageDevicesButton() {
  const t = useT();
  const [open, setOpen] = useState(false);
  return (
    <>
      <Button onClick={() => setOpen(true)} icon={<Monitor size={18} />}>{t('manageDevices')}</Button>
      {open && <DevicesDialog onClose={() => setOpen(false)} />}
    </>
  );
}
