// Texts of the first-run screens.

export const setupEn: Record<string, string> = {
  setupDoneTitle: 'Your shop is ready',
  setupDoneText: 'Add your products now, or start billing straight away.',
  setupAddProducts: 'Add products',
  setupStartBilling: 'Start billing',
};

export const setupHi: Record<string, string> = {
  setupDoneTitle: 'आपकी दुकान तैयार है',
  setupDoneText: 'अभी अपना सामान जोड़ें, या सीधे बिल बनाना शुरू करें।',
  setupAddProducts: 'सामान जोड़ें',
  setupStartBilling: 'बिल बनाना शुरू करें',
};
