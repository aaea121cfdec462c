// Loads every screen group's registration: each `web/<group>/group.ts(x)`
// registers the group (registry.ts). Only the registrations load here; each
// group's screens follow as their own chunk when first shown.
const found = import.meta.glob(['../*/group.ts', '../*/group.tsx'], { eager: true });

/** The registration files found, for tests. */
export const groupFiles: string[] = Object.keys(found).sort();
