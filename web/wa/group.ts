// The WhatsApp group: the owner's WhatsApp screen and the outbox dialog that
// the header's WhatsApp chip opens.
import { MessageCircle } from 'lucide-react';
import { lazyView, registerGroup } from '../core/registry';
import { waEn, waHi } from './dict';

registerGroup({
  id: 'wa',
  texts: { en: waEn, hi: waHi },
  screens: [{
    key: 'whatsapp', label: 'navWhatsApp', icon: MessageCircle, order: 80, shown: (p) => p.role === 'owner',
    view: lazyView(() => import('./WhatsAppScreen'), 'WhatsAppScreen'),
  }],
  outbox: lazyView(() => import('./Outbox'), 'WaOutboxDialog'),
});
