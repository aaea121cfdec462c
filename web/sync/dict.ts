// Texts of the restore screen.

export const syncEn: Record<string, string> = {
  restoreTitle: 'Getting your shop ready',
  restoreText: 'Bringing your products, customers, bills and udhaar from your Tavrelon account.',
  restoreNote: 'This happens only once on this computer. Nothing changes on your phone.',
  restoreShop: 'Shop details',
  udhaar: 'Udhaar',
};

export const syncHi: Record<string, string> = {
  restoreTitle: 'आपकी दुकान तैयार हो रही है',
  restoreText: 'आपके Tavrelon खाते से सामान, ग्राहक, बिल और उधार ला रहे हैं।',
  restoreNote: 'यह इस कंप्यूटर पर एक ही बार होता है। आपके फ़ोन पर कुछ नहीं बदलता।',
  restoreShop: 'दुकान की जानकारी',
  udhaar: 'उधार',
};
