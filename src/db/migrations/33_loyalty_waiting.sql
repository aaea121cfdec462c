-- Every upload batch looks for the loyalty rows that wait; these hold only
-- those, so an idle shop reads none of its ledger.
CREATE INDEX idx_loyalty_txns_waiting ON loyalty_txns (id) WHERE rev > synced_rev;
CREATE INDEX idx_loyalty_members_waiting ON loyalty_members (customer_id) WHERE rev > synced_rev;
CREATE INDEX idx_coupon_uses_waiting ON coupon_uses (id) WHERE rev > synced_rev;
CREATE INDEX idx_loyalty_tombstones_waiting ON loyalty_tombstones (at) WHERE is_synced = 0;
