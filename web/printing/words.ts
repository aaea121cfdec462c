// The words printed on a receipt, by receipt language. They belong to the
// printed page, not to the screen's dictionary.

export const receiptLanguages = [
  { id: 'en', label: 'English' },
  { id: 'hi', label: 'हिंदी' },
  { id: 'pa', label: 'ਪੰਜਾਬੀ' },
  { id: 'gu', label: 'ગુજરાતી' },
  { id: 'mr', label: 'मराठी' },
  { id: 'bn', label: 'বাংলা' },
  { id: 'ta', label: 'தமிழ்' },
  { id: 'te', label: 'తెలుగు' },
] as const;

export interface ReceiptWords {
  bill: string; salesman: string; buyer: string; subtotal: string; discount: string; gst: string; roundOff: string;
  total: string; paid: string; change: string; onUdhaar: string; paidNow: string; prevDue: string; grandTotal: string;
  oldDueReceived: string; outstanding: string; thanks: string; youSaved: string; ret: string; refund: string;
  scanToPay: string; mrp: string;
  coupon?: string; pointsEarned?: string; pointsBalance?: string; pointsUsed?: string;
}

const KEYS = [
  'bill', 'salesman', 'buyer', 'subtotal', 'discount', 'gst', 'roundOff', 'total', 'paid', 'change', 'onUdhaar',
  'paidNow', 'prevDue', 'grandTotal', 'oldDueReceived', 'outstanding', 'thanks', 'youSaved', 'ret', 'refund',
  'scanToPay', 'mrp',
] as const;

// One row per language, the words in the order of KEYS.
const TABLE: Record<string, string[]> = {
  en: ['Bill', 'Salesman', 'Buyer', 'Subtotal', 'Discount', 'GST', 'Round off', 'TOTAL', 'Paid', 'Change', 'On udhaar',
    'Paid now', 'Previous due', 'Grand total', 'Old due received', 'Outstanding', 'Thank you! Visit again', 'You saved',
    'RETURN', 'REFUND', 'Scan to pay by UPI', 'MRP'],
  hi: ['बिल', 'सेल्समैन', 'खरीदार', 'कुल', 'छूट', 'जीएसटी', 'राउंड ऑफ', 'कुल रकम', 'दिए', 'वापस', 'उधार', 'अभी दिए',
    'पिछला बाकी', 'कुल योग', 'पुराना बाकी मिला', 'बाकी', 'धन्यवाद! फिर पधारें', 'आपकी बचत', 'वापसी', 'वापस राशि',
    'UPI से भुगतान के लिए स्कैन करें', 'MRP'],
  pa: ['ਬਿੱਲ', 'ਸੇਲਜ਼ਮੈਨ', 'ਖਰੀਦਦਾਰ', 'ਕੁੱਲ', 'ਛੋਟ', 'ਜੀਐਸਟੀ', 'ਰਾਊਂਡ ਆਫ', 'ਕੁੱਲ ਰਕਮ', 'ਦਿੱਤੇ', 'ਵਾਪਸ', 'ਉਧਾਰ', 'ਹੁਣ ਦਿੱਤੇ',
    'ਪਿਛਲਾ ਬਾਕੀ', 'ਕੁੱਲ ਜੋੜ', 'ਪੁਰਾਣਾ ਬਾਕੀ ਮਿਲਿਆ', 'ਬਾਕੀ', 'ਧੰਨਵਾਦ! ਫਿਰ ਆਉਣਾ', 'ਤੁਹਾਡੀ ਬਚਤ', 'ਵਾਪਸੀ', 'ਵਾਪਸ ਰਕਮ',
    'UPI ਨਾਲ ਭੁਗਤਾਨ ਲਈ ਸਕੈਨ ਕਰੋ', 'MRP'],
  gu: ['બિલ', 'સેલ્સમેન', 'ખરીદનાર', 'કુલ', 'છૂટ', 'જીએસટી', 'રાઉન્ડ ઓફ', 'કુલ રકમ', 'આપ્યા', 'પાછા', 'ઉધાર', 'હમણાં આપ્યા',
    'પાછલું બાકી', 'કુલ સરવાળો', 'જૂનું બાકી મળ્યું', 'બાકી', 'આભાર! ફરી પધારજો', 'તમારી બચત', 'પરત', 'પરત રકમ',
    'UPI થી ચુકવણી માટે સ્કેન કરો', 'MRP'],
  mr: ['बिल', 'सेल्समन', 'खरेदीदार', 'एकूण', 'सूट', 'जीएसटी', 'राउंड ऑफ', 'एकूण रक्कम', 'दिले', 'परत', 'उधार', 'आता दिले',
    'मागील बाकी', 'एकूण बेरीज', 'जुनी बाकी मिळाली', 'बाकी', 'धन्यवाद! पुन्हा भेट द्या', 'तुमची बचत', 'परतावा', 'परत रक्कम',
    'UPI ने पैसे देण्यासाठी स्कॅन करा', 'MRP'],
  bn: ['বিল', 'সেলসম্যান', 'ক্রেতা', 'মোট', 'ছাড়', 'জিএসটি', 'রাউন্ড অফ', 'মোট টাকা', 'দেওয়া', 'ফেরত', 'বাকি', 'এখন দেওয়া',
    'আগের বাকি', 'সর্বমোট', 'পুরনো বাকি পাওয়া', 'বাকি', 'ধন্যবাদ! আবার আসবেন', 'আপনার সাশ্রয়', 'ফেরত', 'ফেরত টাকা',
    'UPI দিয়ে পেমেন্টের জন্য স্ক্যান করুন', 'MRP'],
  ta: ['பில்', 'விற்பனையாளர்', 'வாங்குபவர்', 'மொத்தம்', 'தள்ளுபடி', 'ஜிஎஸ்டி', 'ரவுண்ட் ஆஃப்', 'மொத்த தொகை', 'செலுத்தியது',
    'மீதி', 'கடன்', 'இப்போது செலுத்தியது', 'முந்தைய பாக்கி', 'மொத்த கூட்டு', 'பழைய பாக்கி பெற்றது', 'பாக்கி',
    'நன்றி! மீண்டும் வருக', 'உங்கள் சேமிப்பு', 'திருப்பம்', 'திருப்பித் தொகை', 'UPI மூலம் செலுத்த ஸ்கேன் செய்யவும்', 'MRP'],
  te: ['బిల్లు', 'సేల్స్మన్', 'కొనుగోలుదారు', 'మొత్తం', 'తగ్గింపు', 'జీఎస్టీ', 'రౌండ్ ఆఫ్', 'మొత్తం సొమ్ము', 'చెల్లించింది',
    'చిల్లర', 'అప్పు', 'ఇప్పుడు చెల్లించింది', 'పాత బాకీ', 'మొత్తం కలిపి', 'పాత బాకీ అందింది', 'బాకీ', 'ధన్యవాదాలు! మళ్ళీ రండి',
    'మీ ఆదా', 'వాపసు', 'వాపసు సొమ్ము', 'UPI ద్వారా చెల్లించడానికి స్కాన్ చేయండి', 'MRP'],
};

function build(row: string[]): ReceiptWords {
  const out: Record<string, string> = {};
  KEYS.forEach((k, i) => {
    out[k] = row[i];
  });
  return out as unknown as ReceiptWords;
}

export const receiptWords: Record<string, ReceiptWords> = Object.fromEntries(
  Object.entries(TABLE).map(([lang, row]) => [lang, build(row)]),
);
Object.assign(receiptWords.en, { pointsUsed: 'Points used' });
Object.assign(receiptWords.hi, { coupon: 'कूपन', pointsEarned: 'मिले पॉइंट', pointsBalance: 'कुल पॉइंट', pointsUsed: 'इस्तेमाल पॉइंट' });

export const englishWords = receiptWords.en;

/** The words of a receipt language; an unknown or absent id gives English. */
export function wordsFor(lang?: string): ReceiptWords {
  return (lang && receiptWords[lang]) || englishWords;
}
