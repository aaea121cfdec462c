// The words of a poster: headline, subline, WhatsApp caption, badge and the
// combo label, in English or Hindi. Fixed tables per poster type (the poster
// language is the poster's own, not the screen's, so they are not in the
// dictionary).
import { formatMoney } from '../core/money';
import type { Poster, PosterType } from './posters';

export interface PosterTexts {
  headline: string;
  subline: string;
  caption: string;
  /** Two lines, or empty without a discount. */
  badge: string;
  comboPrice: string;
}

export interface ShopValues {
  name: string;
  phone: string;
  address: string;
}

interface TypeTexts {
  headlines: string[];
  sublines: string[];
  /** Each caption line by line. */
  captions: string[][];
}

type Lang = 'en' | 'hi';

const CONTACT = ['📞 {phone}', '📍 {address}'];
const caption = (first: string, ...after: string[]) => [first, '', '{items}', '', ...after, ...CONTACT];

const TEXTS: Record<Lang, Record<PosterType, TypeTexts>> = {
  en: {
    festival: {
      headlines: ['{festival} Special Offers', '{festival} Dhamaka', 'Celebrate {festival}'],
      sublines: ['Special prices for the festive season', 'Shop now at {shop}'],
      captions: [caption('🎉 {festival} Special at {shop}!', '🛍️ Visit us today')],
    },
    top_sellers: {
      headlines: ["Today's Best Sellers", 'Most Loved Items', 'Customer Favourites'],
      sublines: ['Fresh stock available', 'Everyone is buying these'],
      captions: [caption('🔥 Best sellers at {shop}', '✅ Fresh stock available')],
    },
    category: {
      headlines: ['{category} Offers', 'Best of {category}'],
      sublines: ['Great prices on {category}', 'Pick your favourites'],
      captions: [caption('🛒 {category} at {shop}')],
    },
    combo: {
      headlines: ['Combo Offer', 'Better Together'],
      sublines: ['Buy together and save', 'Perfect pair for you'],
      captions: [caption('🎁 Combo offer at {shop}!')],
    },
    clearance: {
      headlines: ['Special Prices', 'Stock Clearance', 'Grab the Deal'],
      sublines: ['Limited stock — hurry!', 'While stocks last'],
      captions: [caption('💥 Special prices at {shop}!', '⏳ Limited stock')],
    },
    new_arrival: {
      headlines: ['New Arrivals', 'Just Arrived', 'Now Available'],
      sublines: ['Fresh in store at {shop}', 'Come and try them'],
      captions: [caption('✨ New at {shop}!')],
    },
    daily: {
      headlines: ["Today's Offers", 'Deals of the Day'],
      sublines: ['Best prices in town', 'Visit {shop} today'],
      captions: [caption("🛍️ Today's offers at {shop}")],
    },
    greeting: {
      headlines: ['Happy {festival}', 'Warm Wishes', 'Welcome to {shop}'],
      sublines: ['From all of us at {shop}', 'Thank you for your love and support'],
      captions: [
        ['🎉 Happy {festival} from all of us at {shop}!', 'Thank you for your love and support. 🙏', '', '📞 {phone}'],
        ['🙏 Thank you for shopping at {shop}!', '', ...CONTACT],
      ],
    },
  },
  hi: {
    festival: {
      headlines: ['{festival} स्पेशल ऑफर', '{festival} धमाका', '{festival} की खुशियाँ'],
      sublines: ['त्योहार पर खास दाम', '{shop} पर आज ही खरीदें'],
      captions: [caption('🎉 {shop} पर {festival} स्पेशल!', '🛍️ आज ही आएँ')],
    },
    top_sellers: {
      headlines: ['आज के बेस्ट सेलर', 'सबसे ज़्यादा बिकने वाले', 'ग्राहकों की पसंद'],
      sublines: ['ताज़ा स्टॉक उपलब्ध', 'सब यही खरीद रहे हैं'],
      captions: [caption('🔥 {shop} के बेस्ट सेलर', '✅ ताज़ा स्टॉक उपलब्ध')],
    },
    category: {
      headlines: ['{category} ऑफर', '{category} की खास रेंज'],
      sublines: ['{category} पर बढ़िया दाम', 'अपनी पसंद चुनें'],
      captions: [caption('🛒 {shop} पर {category}')],
    },
    combo: {
      headlines: ['कॉम्बो ऑफर', 'साथ में खरीदें'],
      sublines: ['साथ लें, बचत करें', 'आपके लिए बढ़िया जोड़ी'],
      captions: [caption('🎁 {shop} पर कॉम्बो ऑफर!')],
    },
    clearance: {
      headlines: ['खास दाम', 'स्टॉक क्लियरेंस', 'मौका न चूकें'],
      sublines: ['सीमित स्टॉक — जल्दी करें!', 'स्टॉक रहने तक'],
      captions: [caption('💥 {shop} पर खास दाम!', '⏳ सीमित स्टॉक')],
    },
    new_arrival: {
      headlines: ['नया माल आया', 'अभी-अभी आया', 'अब उपलब्ध'],
      sublines: ['{shop} पर नया', 'आइए और आज़माइए'],
      captions: [caption('✨ {shop} पर नया!')],
    },
    daily: {
      headlines: ['आज के ऑफर', 'आज की डील'],
      sublines: ['शहर में सबसे अच्छे दाम', 'आज ही {shop} आएँ'],
      captions: [caption('🛍️ {shop} पर आज के ऑफर')],
    },
    greeting: {
      headlines: ['{festival} की शुभकामनाएँ', 'हार्दिक शुभकामनाएँ', '{shop} में आपका स्वागत है'],
      sublines: ['{shop} परिवार की ओर से', 'आपके प्यार और साथ के लिए धन्यवाद'],
      captions: [
        ['🎉 {shop} परिवार की ओर से {festival} की हार्दिक शुभकामनाएँ!', 'आपके प्यार और साथ के लिए धन्यवाद। 🙏', '', '📞 {phone}'],
        ['🙏 {shop} से खरीदारी के लिए धन्यवाद!', '', ...CONTACT],
      ],
    },
  },
};

const WORDS: Record<Lang, { was: string; combo: string; off: string }> = {
  en: { was: 'was', combo: 'Combo price', off: 'OFF' },
  hi: { was: 'पहले', combo: 'कॉम्बो दाम', off: 'छूट' },
};

const HIDDEN_UNITS = new Set(['pcs', 'pc', 'nos', 'no', 'piece', 'pieces', 'unit', 'units']);

/** Amounts on posters: no decimals for whole rupees. */
export function posterMoney(paise: number): string {
  return formatMoney(paise, '₹', true);
}

/** " /kg" after a price; nothing for counted goods. */
export function unitSuffix(unit: string): string {
  return unit === '' || HIDDEN_UNITS.has(unit.trim().toLowerCase()) ? '' : ` /${unit}`;
}

const PLACEHOLDER = /\{(\w+)\}/g;

/** Every {word} filled; null when any of them has no value or an empty one. */
export function fillPosterText(text: string, values: Record<string, string>): string | null {
  let refused = false;
  const filled = text.replace(PLACEHOLDER, (_, word: string) => {
    const v = values[word] ?? '';
    if (v === '') refused = true;
    return v;
  });
  return refused ? null : filled;
}

function at<T>(list: T[], n: number): T | undefined {
  return list.length ? list[((n % list.length) + list.length) % list.length] : undefined;
}

export function posterTexts(poster: Poster, lang: string, shop: ShopValues): PosterTexts {
  const l: Lang = lang === 'hi' ? 'hi' : 'en';
  const texts = TEXTS[l][poster.type];
  const words = WORDS[l];
  const festival = poster.festival ? poster.festival[l] : '';
  const lines = poster.items.map(
    (i) =>
      `• ${i.name} – ${posterMoney(i.pricePaise)}${unitSuffix(i.unit)}` +
      (i.oldPricePaise > 0 ? `  (${words.was} ${posterMoney(i.oldPricePaise)})` : ''),
  );
  if (poster.type === 'combo')
    lines.push(`🎁 ${words.combo}: ${posterMoney(poster.items.reduce((s, i) => s + i.pricePaise, 0))}`);
  const values: Record<string, string> = {
    shop: shop.name,
    phone: shop.phone,
    address: shop.address,
    festival,
    category: poster.category ?? '',
    items: lines.join('\n'),
    discount: poster.discount > 0 ? String(poster.discount) : '',
  };
  const pick = (choices: string[], n: number) =>
    at(choices.map((c) => fillPosterText(c, values)).filter((c): c is string => c !== null), n) ?? '';
  const usable = texts.captions.filter((c) => festival !== '' || !c.some((line) => line.includes('{festival}')));
  const chosen = at(usable, poster.seed) ?? texts.captions[0];
  const caption = chosen
    .map((line) => (/\{\w+\}/.test(line) ? fillPosterText(line, values) : line))
    .filter((line): line is string => line !== null)
    .join('\n')
    .replace(/\n{3,}/g, '\n\n')
    .trim();
  return {
    headline: pick(texts.headlines, poster.seed),
    subline: pick(texts.sublines, poster.seed + 1),
    caption,
    badge: poster.discount > 0 ? `${poster.discount}%\n${words.off}` : '',
    comboPrice: words.combo,
  };
}
