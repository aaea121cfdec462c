// Texts of the customer groups, shared by every growth screen.
export const growSegmentsEn: Record<string, string> = {
  segVip: 'VIP',
  segVipHint: 'Top spenders who still come',
  segRegular: 'Regular',
  segRegularHint: 'Come often',
  segNew: 'New',
  segNewHint: 'First visit this month',
  segOccasional: 'Occasional',
  segOccasionalHint: 'Come now and then',
  segAtRisk: 'At risk',
  segAtRiskHint: 'Used to come, stopped lately',
  segLost: 'Lost',
  segLostHint: 'Not seen in 3+ months',
  segNoVisits: 'No bills yet',
  segNoVisitsHint: 'In your book, never billed',
};

export const growSegmentsHi: Record<string, string> = {
  segVip: 'VIP',
  segVipHint: 'सबसे ज़्यादा खर्च करने वाले, जो अब भी आते हैं',
  segRegular: 'नियमित',
  segRegularHint: 'अक्सर आते हैं',
  segNew: 'नए',
  segNewHint: 'इस महीने पहली बार आए',
  segOccasional: 'कभी-कभी',
  segOccasionalHint: 'कभी-कभार आते हैं',
  segAtRisk: 'खतरे में',
  segAtRiskHint: 'पहले आते थे, हाल में आना बंद',
  segLost: 'खो गए',
  segLostHint: '3+ महीने से नहीं दिखे',
  segNoVisits: 'अभी कोई बिल नहीं',
  segNoVisitsHint: 'खाते में हैं, कभी बिल नहीं बना',
};
