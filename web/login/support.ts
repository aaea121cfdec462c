// The support chat link of the sign-in screens: WhatsApp's click-to-chat
// link for the support number with a prepared message.
import { SUPPORT_WHATSAPP } from '../core/cloud/config';

const LINES = {
  en: {
    greeting: 'Hello Tavrelon Support,',
    login: 'I am facing a problem logging in to the Tavrelon desktop app.',
    signup: 'I am facing a problem creating my account on the Tavrelon desktop app.',
    number: 'My mobile number: ',
    message: 'Message on the screen: ',
    closing: 'Please help me. Thank you.',
  },
  hi: {
    greeting: 'नमस्ते Tavrelon सपोर्ट,',
    login: 'मुझे Tavrelon कंप्यूटर ऐप में लॉगिन करने में दिक्कत आ रही है।',
    signup: 'मुझे Tavrelon कंप्यूटर ऐप में नया खाता बनाने में दिक्कत आ रही है।',
    number: 'मेरा मोबाइल नंबर: ',
    message: 'स्क्रीन पर दिख रहा है: ',
    closing: 'कृपया मदद करें। धन्यवाद।',
  },
};

export function supportMessage(lang: string, kind: 'login' | 'signup', number: string, shown: string): string {
  const l = lang === 'hi' ? LINES.hi : LINES.en;
  const lines = [
    l.greeting, '', l[kind],
    number ? l.number + number : '',
    shown ? `${l.message}"${shown}"` : '',
    '', l.closing,
  ];
  const out: string[] = [];
  for (const line of lines) {
    // A missing number or message counts as an empty line; an empty line
    // is kept only after a line with text.
    if (line === '' && (out.length === 0 || out[out.length - 1] === '')) continue;
    out.push(line);
  }
  return out.join('\n');
}

export function supportLink(message: string): string {
  return `https://wa.me/${SUPPORT_WHATSAPP}?text=${encodeURIComponent(message)}`;
}
