// The catalogue commands' results, typed for the facade.
import type { ProductForm, ProductRow } from './productRules';
import type { StyleDetail, StyleRow } from './styleRules';

export interface ProductPage {
  rows: ProductRow[];
  total: number;
  lowStockCount: number;
}

export interface SheetData {
  sheet: string;
  headers: string[];
  rows: string[][];
  totalRows: number;
}

export interface ImportResult {
  added: number;
  updated: number;
  skipped: { row: number; reason: string }[];
}

export interface StockEntry {
  timestamp: number;
  reason: string;
  change: number;
  balanceAfter: number;
  note: string;
  billLabel: string;
}

export interface LabelSettings {
  printer: string;
  size: string;
}

export interface SupplierLite {
  id: number;
  name: string;
}

// read_sheet, import_products and save_import_sample are typed where they are
// called: the facade builds those three by hand.
declare module '../core/commands' {
  interface CommandResults {
    list_products: ProductPage;
    product_categories: string[];
    get_product: ProductForm;
    save_product: ProductForm;
    delete_product: null;
    adjust_stock: number;
    stock_history: StockEntry[];
    next_barcode: string;
    export_products: string;
    list_styles: StyleRow[];
    get_style: StyleDetail;
    save_style: StyleDetail;
    delete_style: null;
    style_stock_in: number;
    label_settings: LabelSettings;
    print_labels: { labels: number; skipped: number };
    list_suppliers: SupplierLite[];
  }
}
