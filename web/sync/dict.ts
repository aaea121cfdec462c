// Texts of the restore screen and of the download's notices.

export const syncEn: Record<string, string> = {
  restoreTitle: 'Getting your shop ready',
  restoreText: 'Bringing your products, customers, bills and udhaar from your Tavrelon account.',
  restoreNote: 'This happens only once on this computer. Nothing changes on your phone.',
  restoreShop: 'Shop details',
  udhaar: 'Udhaar',
  restoreNewTitle: 'Setting up your new shop',
  restoreNewText: 'Your Tavrelon account has nothing saved yet, so there is nothing to bring. Your shop starts fresh on this computer.',
  billDeletedElsewhere: 'Bill {n} was deleted on another device. Your changes to it were not kept and its stock is back.',
};

export const syncHi: Record<string, string> = {
  restoreTitle: 'आपकी दुकान तैयार हो रही है',
  restoreText: 'आपके Tavrelon खाते से सामान, ग्राहक, बिल और उधार ला रहे हैं।',
  restoreNote: 'यह इस कंप्यूटर पर एक ही बार होता है। आपके फ़ोन पर कुछ नहीं बदलता।',
  restoreShop: 'दुकान की जानकारी',
  udhaar: 'उधार',
  restoreNewTitle: 'आपकी नई दुकान शुरू हो रही है',
  restoreNewText: 'आपके Tavrelon खाते में अभी कुछ सेव नहीं है, इसलिए लाने को कुछ नहीं। आपकी दुकान इस कंप्यूटर पर नए सिरे से शुरू होगी।',
  billDeletedElsewhere: 'बिल {n} किसी दूसरे डिवाइस पर हटा दिया गया। उसमें आपके बदलाव नहीं रखे गए और उसका स्टॉक वापस आ गया।',
};
