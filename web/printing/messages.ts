// The texts of a bill sent on WhatsApp: the chat-link text and the caption
// of a queued message that carries the receipt picture. English only.
import { formatQty } from '../core/money';
import { amountDue, type SavedBill } from './records';
import { shownAt } from '../core/days';

const enIN = new Intl.NumberFormat('en-IN', { minimumFractionDigits: 2, maximumFractionDigits: 2 });

export function rupeesText(paise: number): string {
  return '₹' + enIN.format(paise / 100);
}

const plain = (paise: number) => (paise / 100).toFixed(2);

export function billChatText(bill: SavedBill, shopName: string, upiId?: string): string {
  const due = amountDue(bill);
  const lines: string[] = [`*${shopName}*`, `Bill ${bill.label} · ${shownAt(bill.timestamp, 'date', 'en')}`, ''];
  for (const l of bill.lines) {
    const name = l.variant ? `${l.name} (${l.variant})` : l.name;
    lines.push(`${name}  ${formatQty(l.qty)} × ₹${plain(l.pricePaise)} = ₹${plain(l.totalPaise)}`);
  }
  lines.push('', `*Total ₹${plain(bill.totalPaise)}*`);
  lines.push(due > 0 ? `On udhaar: ₹${plain(due)}` : `Paid (${bill.paymentMode})`);
  const owed = bill.customer?.udhaarPaise ?? 0;
  if (owed > 0) lines.push(`Total due with us: ₹${plain(owed)}` + (upiId ? `\nPay by UPI: ${upiId}` : ''));
  else lines.push('');
  const x = bill.extra;
  if (x.couponCode && (x.couponDiscountPaise ?? 0) > 0) lines.push(`Coupon ${x.couponCode}: −₹${plain(x.couponDiscountPaise!)}`);
  if (x.pointsBalance !== undefined && x.pointsBalance !== null) {
    const earned = x.pointsEarned ?? 0;
    lines.push('', earned > 0
      ? `⭐ Reward points earned: *+${earned}* · Balance: *${x.pointsBalance}*`
      : `⭐ Reward points balance: *${x.pointsBalance}*`);
  }
  lines.push('', 'Thank you! 🙏');
  return lines.filter((l, i) => !(l === '' && lines[i - 1] === '')).join('\n');
}

const MODE_WORDS: Record<string, string> = { CASH: 'cash', UPI: 'UPI', CARD: 'card' };

export function billMessageCaption(bill: SavedBill, shopName: string, upiId?: string): string {
  const due = amountDue(bill);
  const x = bill.extra;
  const name = bill.customer?.name?.trim();
  const n = bill.lines.length;
  const lines = [
    name ? `Dear ${name},` : 'Namaste,', '', `Thank you for shopping at *${shopName}*. 🙏`, '',
    `🧾 Bill *${bill.label}* · ${shownAt(bill.timestamp, 'ddMonthYear', 'en')}`,
    `🛍️ ${n} ${n === 1 ? 'item' : 'items'} · *Total ${rupeesText(bill.totalPaise)}*`,
    due > 0
      ? `📒 On udhaar: ${rupeesText(due)}` + (x.paidNowPaise > 0 ? ` (paid now ${rupeesText(x.paidNowPaise)})` : '')
      : '✅ Paid' + (MODE_WORDS[bill.paymentMode] ? ` by ${MODE_WORDS[bill.paymentMode]}` : ''),
  ];
  if (x.couponCode && (x.couponDiscountPaise ?? 0) > 0) lines.push(`🎟️ Coupon ${x.couponCode}: −${rupeesText(x.couponDiscountPaise!)}`);
  const owed = bill.customer?.udhaarPaise ?? 0;
  if (owed > 0) lines.push(`💰 Total due with us: ${rupeesText(owed)}` + (upiId ? ` · UPI: ${upiId}` : ''));
  if (x.pointsBalance !== undefined && x.pointsBalance !== null) {
    const earned = x.pointsEarned ?? 0;
    lines.push(earned > 0 ? `⭐ Points earned: *+${earned}* · Balance: *${x.pointsBalance}*` : `⭐ Points balance: *${x.pointsBalance}*`);
  }
  lines.push('', 'Your bill is attached. We look forward to seeing you again!', `– ${shopName}`);
  return lines.join('\n');
}
