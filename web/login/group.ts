// The sign-in screens: the language chooser, login and sign-up, the counter
// lock screen, and this PC's device heartbeat while the account is signed in.
// The account page of the settings shows its "Manage devices" button; the
// settings list the activity log among the staff pages.
import { History } from 'lucide-react';
import { useAuth } from '../core/auth';
import { lazyView, registerGroup } from '../core/registry';
import { loginEn, loginHi } from './dict';

const views = () => import('./views');

registerGroup({
  id: 'login',
  texts: { en: loginEn, hi: loginHi },
  gates: {
    language: lazyView(views, 'LanguageChooser'),
    signIn: lazyView(views, 'LoginScreen'),
    lock: lazyView(views, 'CounterPinPad'),
  },
  accountActions: [lazyView(views, 'ManageDevicesButton')],
  settings: [{
    id: 'activity', label: 'activityLog', group: 'setGroupStaff', order: 320, icon: History,
    view: lazyView(views, 'ActivityLogSection'),
  }],
  whileSignedIn: (uid) => {
    let stop: (() => void) | null = null;
    let stopped = false;
    void views().then((v) => {
      if (!stopped) stop = v.startDeviceWatch(uid, useAuth.getState().markRemoved);
    });
    return () => {
      stopped = true;
      stop?.();
    };
  },
});
