// Receipts, invoices and the page's print rules. The screens that print
// (billing, the bill list, the products screen) open these pieces themselves.
import { registerGroup } from '../core/registry';
import { printingEn, printingHi } from './dict';
import './print.css';

registerGroup({ id: 'printing', texts: { en: printingEn, hi: printingHi } });
