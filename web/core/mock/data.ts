// Sample data of the browser-only mock: neutral demo values.

export interface MockProduct {
  id: number;
  name: string;
  variant: string;
  category: string;
  brand: string;
  barcode: string;
  unit: string;
  pricePaise: number;
  mrpPaise: number;
  gstRate: number;
  stock: number;
  minStockAlert: number;
  trackStock: boolean;
  loose: boolean;
  quickItem: boolean;
  favourite: boolean;
  discount: number;
  discountType: 'PERCENTAGE' | 'FIXED';
  styleId: number | null;
  deleted: boolean;
}

type Row = [name: string, variant: string, category: string, barcode: string, unit: string, price: number, mrp: number, gst: number, fav?: boolean];

const ROWS: Row[] = [
  ['Basmati Rice', '1 kg', 'Grocery', '8901000000017', 'pcs', 9500, 11000, 5, true],
  ['Toor Dal', '1 kg', 'Grocery', '8901000000024', 'pcs', 14500, 16000, 0, true],
  ['Sunflower Oil', '1 L', 'Grocery', '8901000000031', 'pcs', 15500, 17500, 5, true],
  ['Iodised Salt', '1 kg', 'Grocery', '8901000000048', 'pcs', 2800, 3000, 0],
  ['Sugar', '1 kg', 'Grocery', '8901000000055', 'pcs', 4600, 5000, 5, true],
  ['Tea Leaves', '250 g', 'Beverages', '8901000000062', 'pcs', 14000, 15000, 5, true],
  ['Instant Coffee', '50 g', 'Beverages', '8901000000079', 'pcs', 17500, 19000, 18],
  ['Toned Milk', '500 ml', 'Dairy', '8901000000086', 'pcs', 2900, 3000, 0, true],
  ['Curd', '400 g', 'Dairy', '8901000000093', 'pcs', 4500, 5000, 5],
  ['Butter', '100 g', 'Dairy', '8901000000109', 'pcs', 5800, 6000, 5],
  ['Glucose Biscuits', '200 g', 'Snacks', '8901000000116', 'pcs', 2000, 2000, 18, true],
  ['Salted Chips', '52 g', 'Snacks', '8901000000123', 'pcs', 2000, 2000, 18, true],
  ['Cola', '750 ml', 'Beverages', '8901000000130', 'pcs', 4000, 4000, 40],
  ['Mango Drink', '1.2 L', 'Beverages', '8901000000147', 'pcs', 7000, 7500, 40],
  ['Bath Soap', '100 g', 'Personal care', '8901000000154', 'pcs', 3800, 4000, 18, true],
  ['Toothpaste', '150 g', 'Personal care', '8901000000161', 'pcs', 9500, 10500, 18],
  ['Shampoo', '180 ml', 'Personal care', '8901000000178', 'pcs', 16500, 18000, 18],
  ['Detergent Powder', '1 kg', 'Household', '8901000000185', 'pcs', 11500, 12500, 18],
  ['Dishwash Bar', '200 g', 'Household', '8901000000192', 'pcs', 2000, 2000, 18],
  ['Onion', '', 'Vegetables', '2100000000016', 'kg', 3500, 0, 0, true],
  ['Potato', '', 'Vegetables', '2100000000023', 'kg', 3000, 0, 0],
  ['Loose Atta', '', 'Grocery', '2100000000030', 'kg', 4200, 0, 0],
  ['Cotton Fabric', '', 'Fabric', '2100000000047', 'm', 18000, 20000, 5],
  ['Cotton Kurta', 'M / Blue', 'Clothing', '2000000000015', 'pcs', 79900, 99900, 5],
  ['Cotton Kurta', 'L / Blue', 'Clothing', '2000000000022', 'pcs', 79900, 99900, 5],
  ['Cotton Kurta', 'XL / Blue', 'Clothing', '2000000000039', 'pcs', 79900, 99900, 5],
  ['Denim Jeans', '32 / Indigo', 'Clothing', '2000000000046', 'pcs', 129900, 149900, 5],
  ['Denim Jeans', '34 / Indigo', 'Clothing', '2000000000053', 'pcs', 129900, 149900, 5],
];

export function sampleProducts(): MockProduct[] {
  return ROWS.map(([name, variant, category, barcode, unit, price, mrp, gst, fav], i) => ({
    id: i + 1,
    name,
    variant,
    category,
    brand: '',
    barcode,
    unit,
    pricePaise: price,
    mrpPaise: mrp,
    gstRate: gst,
    stock: i === 9 ? 3 : i === 13 ? 0 : 40,
    minStockAlert: 5,
    trackStock: true,
    loose: unit === 'kg' || unit === 'm',
    quickItem: fav === true,
    favourite: fav === true,
    discount: i === 16 ? 5 : 0,
    discountType: 'PERCENTAGE',
    styleId: null,
    deleted: false,
  }));
}

export interface MockCustomer {
  id: number;
  name: string;
  phone: string;
  address: string;
  udhaarPaise: number;
  createdAt: number;
  lastVisit?: number;
  billCount?: number;
  paidPaise?: number;
  deleted?: boolean;
}

export function sampleCustomers(now: number): MockCustomer[] {
  return [
    { id: 1, name: 'Asha Verma', phone: '9876500011', address: 'Ward 4, Main Road', udhaarPaise: 45000, createdAt: now - 40 * 86_400_000 },
    { id: 2, name: 'Imran Sheikh', phone: '9876500022', address: 'Station Road', udhaarPaise: 120000, createdAt: now - 90 * 86_400_000 },
    { id: 3, name: 'Meena Joshi', phone: '9876500033', address: 'Temple Street', udhaarPaise: 0, createdAt: now - 10 * 86_400_000 },
  ];
}

export function sampleShop() {
  return {
    name: 'Demo Kirana Store',
    address: '12 Market Road, Pune',
    phone: '9876500000',
    gstin: '27ABCDE1234F1Z5',
    gstEnabled: true,
    gstDefaultRate: 0,
    gstExclusive: false,
    gstComposition: false,
    roundOff: true,
    deviceCode: 'D1',
    counter: '1',
    cashier: 'Owner',
    businessType: 'retail',
    businessKind: 'kirana',
    businessKindSet: false,
    modulesOn: [] as string[],
    modulesOff: [] as string[],
    setupDone: true,
    upiId: '',
    dailyTargetPaise: 0,
    billEditLockMin: 0,
    displayOnStart: false,
  };
}

/** A small placeholder picture where the desktop app would draw a real QR code. */
export const PLACEHOLDER_QR =
  '<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 21 21" shape-rendering="crispEdges">' +
  '<rect width="21" height="21" fill="#fff"/>' +
  '<path d="M0 0h7v7H0zM14 0h7v7h-7zM0 14h7v7H0z" fill="#111827"/>' +
  '<path d="M1 1h5v5H1zM15 1h5v5h-5zM1 15h5v5H1z" fill="#fff"/>' +
  '<path d="M2 2h3v3H2zM16 2h3v3h-3zM2 16h3v3H2zM9 9h3v3H9zM14 14h2v2h-2zM18 18h2v2h-2z" fill="#111827"/></svg>';
