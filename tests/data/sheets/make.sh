#!/usr/bin/env bash
# Rebuilds the workbook fixtures from the .fods sources with LibreOffice
# (Debian libreoffice-calc). The outputs are committed, so the tests need no
# LibreOffice.
set -euo pipefail
cd "$(dirname "$0")"
python3 - <<'PY'
# many.fods: enough distinct strings, Hindi among them, that an xls string
# table runs over several records.
rows = []
for i in range(700):
    name = f"Item number {i:04d} with a long name" if i % 3 else f"सामान क्रमांक {i:04d} लंबा नाम"
    rows.append(f'<table:table-row><table:table-cell office:value-type="string"><text:p>{name}</text:p>'
                f'</table:table-cell><table:table-cell office:value-type="float" office:value="{i}"/></table:table-row>')
head = ('<table:table-row><table:table-cell office:value-type="string"><text:p>Name</text:p></table:table-cell>'
        '<table:table-cell office:value-type="string"><text:p>Qty</text:p></table:table-cell></table:table-row>')
open("many.fods", "w").write(
    '<?xml version="1.0" encoding="UTF-8"?>\n'
    '<office:document xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0" '
    'xmlns:table="urn:oasis:names:tc:opendocument:xmlns:table:1.0" '
    'xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0" office:version="1.2" '
    'office:mimetype="application/vnd.oasis.opendocument.spreadsheet"><office:body><office:spreadsheet>'
    '<table:table table:name="Many">' + head + "".join(rows) + '</table:table></office:spreadsheet></office:body></office:document>\n')
PY
profile=$(mktemp -d)
for src in workbook items many; do
  for fmt in xlsx xls ods; do
    soffice --headless --norestore "-env:UserInstallation=file://$profile" --convert-to "$fmt" --outdir . "$src.fods" >/dev/null
  done
done
rm -rf "$profile" many.fods
