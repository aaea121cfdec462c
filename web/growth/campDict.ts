// Texts of the campaign screens and the automations screen.
export const growCampaignsEn: Record<string, string> = {
  campVarsHint: 'Filled in for each customer: {vars}. A line with an empty value is left out.',
};
export const growCampaignsHi: Record<string, string> = {
  campVarsHint: 'हर ग्राहक के लिए भरा जाता है: {vars}। जिस लाइन का मान खाली हो, वह छोड़ दी जाती है।',
};

export const growAutoEn: Record<string, string> = {
  autoSave: 'Save changes',
  autoSaved: 'Saved',
};
export const growAutoHi: Record<string, string> = {
  autoSave: 'बदलाव सेव करें',
  autoSaved: 'सेव हो गया',
};
