#!/usr/bin/env bash
# Makes the spreadsheet files that the list import is tested on, with LibreOffice Calc run
# headless (Debian: libreoffice-calc-nogui and python3-uno). Run by hand; the tests read
# the committed output and never need LibreOffice.
set -euo pipefail
cd "$(dirname "$0")"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
profile="-env:UserInstallation=file://$work/profile"
# Calc as a French user has it: its locale decides how a number reads and is written back.
office() {
    env LC_ALL=fr_FR.UTF-8 LANG=fr_FR.UTF-8 soffice "$@"
}

# What "Exporter la liste..." writes for a table of four numbers, others refused.
printf '\xef\xbb\xbfNum\xc3\xa9ro;Mode\r\n01 23 45 67 89;Autoris\xc3\xa9\r\n00 33 12 34 56 78 90;Bloqu\xc3\xa9\r\n06 12 34 56 78;Bloqu\xc3\xa9\r\n12 34 56 78 90 12 34;Autoris\xc3\xa9\r\nAutres num\xc3\xa9ros;Bloqu\xc3\xa9\r\n' \
    >export.csv
# The same list as the export wrote it before, the digits in one piece.
printf '\xef\xbb\xbfNum\xc3\xa9ro;Mode\r\n0123456789;Autoris\xc3\xa9\r\n00331234567890;Bloqu\xc3\xa9\r\n0612345678;Bloqu\xc3\xa9\r\n12345678901234;Autoris\xc3\xa9\r\nAutres num\xc3\xa9ros;Bloqu\xc3\xa9\r\n' \
    >export-plain.csv
# What "Exporter la liste..." writes for the same table with names beside three numbers.
printf '\xef\xbb\xbf' >export-names.csv
sed 's/$/\r/' >>export-names.csv <<'LIST'
Numéro;Mode;Nom
01 23 45 67 89;Autorisé;Mamie Jeanne
00 33 12 34 56 78 90;Bloqué;"Dupont; ""le plombier"""
06 12 34 56 78;Bloqué;
12 34 56 78 90 12 34;Autorisé;L’été d’Hélène « Œuvres » – Noël
Autres numéros;Bloqué;
LIST

# Opened as a French user opens a CSV file: ';', UTF-8, Français (France), the other
# boxes of the dialog unticked.
open_fr='Text - txt - csv (StarCalc):59,34,76,1,,1036,false,false'
# Saved back as "Texte CSV", the export dialog's defaults but the character set and the
# separator: text delimiter '"', cell contents as shown, text cells quoted only as needed.
# $1 input, $2 output, $3 character set (76 UTF-8, 1 Windows-1252, 65535 UTF-16), $4
# separator (59 ';', 9 tab).
roundTrip() {
    rm -rf "$work/out"
    office --headless "$profile" --infilter="$open_fr" \
        --convert-to "csv:Text - txt - csv (StarCalc):$4,34,$3,1,,0,false,true,true" \
        --outdir "$work/out" "$1" >/dev/null
    mv "$work/out/${1%.csv}.csv" "$2"
}
roundTrip export.csv export-calc-utf8.csv 76 59
roundTrip export.csv export-calc-1252.csv 1 59
# "Texte Unicode": UTF-16 with its mark, tab between cells.
roundTrip export.csv export-calc-unicode.txt 65535 9
roundTrip export-plain.csv export-plain-calc-utf8.csv 76 59
roundTrip export-names.csv names-calc-utf8.csv 76 59
roundTrip export-names.csv names-calc-1252.csv 1 59

# The export opened, a column "Nom" and a row typed in ordinary cells, saved as Calc does
# by default on Windows (Windows-1252).
office --headless "$profile" --accept="pipe,name=bloqueur-calc;urp;" --norestore &
office=$!
/usr/bin/python3 - "$PWD" <<'PYTHON'
import sys, time, uno
from com.sun.star.beans import PropertyValue

def prop(name, value):
    p = PropertyValue()
    p.Name, p.Value = name, value
    return p

folder = sys.argv[1]
local = uno.getComponentContext()
resolver = local.ServiceManager.createInstanceWithContext("com.sun.star.bridge.UnoUrlResolver", local)
for _ in range(120):
    try:
        context = resolver.resolve("uno:pipe,name=bloqueur-calc;urp;StarOffice.ComponentContext")
        break
    except Exception:
        time.sleep(0.5)
desktop = context.ServiceManager.createInstanceWithContext("com.sun.star.frame.Desktop", context)
document = desktop.loadComponentFromURL(uno.systemPathToFileUrl(folder + "/export.csv"), "_blank", 0, (
    prop("Hidden", True), prop("FilterName", "Text - txt - csv (StarCalc)"),
    prop("FilterOptions", "59,34,76,1,,1036,false,false")))
sheet = document.Sheets.getByIndex(0)
# setFormula is what typing into a cell does.
def typed(column, row, text):
    sheet.getCellByPosition(column, row).setFormula(text)
typed(2, 0, "Nom")
typed(2, 1, "Plombier")
typed(2, 3, "Mère")
sheet.getRows().insertByIndex(5, 1)
typed(0, 5, "0612345679")
typed(1, 5, "Bloqué")
typed(2, 5, "Démarcheur")
document.storeToURL(uno.systemPathToFileUrl(folder + "/typed-calc-1252.csv"), (
    prop("FilterName", "Text - txt - csv (StarCalc)"),
    prop("FilterOptions", "59,34,1,1,,0,false,true,true")))
document.close(True)

# The export again, rows typed before "Autres numéros" in ordinary cells; saved as CSV UTF-8.
def typedRows(rows, output):
    document = desktop.loadComponentFromURL(uno.systemPathToFileUrl(folder + "/export.csv"), "_blank", 0, (
        prop("Hidden", True), prop("FilterName", "Text - txt - csv (StarCalc)"),
        prop("FilterOptions", "59,34,76,1,,1036,false,false")))
    global sheet
    sheet = document.Sheets.getByIndex(0)
    sheet.getRows().insertByIndex(5, len(rows))
    for i, number in enumerate(rows):
        typed(0, 5 + i, number)
        typed(1, 5 + i, "Bloqué")
    document.storeToURL(uno.systemPathToFileUrl(folder + "/" + output), (
        prop("FilterName", "Text - txt - csv (StarCalc)"),
        prop("FilterOptions", "59,34,76,1,,0,false,true,true")))
    document.close(True)

# International and 14-digit numbers as people type them.
typedRows(["+33612345679", "0033612345680", "00441234567890", "01234567890124", "+12125550100"],
          "typed-numbers-calc-utf8.csv")
# A cell of signs alone, and 17 digits, which Calc writes in scientific notation.
typedRows(["+", "+ -", "12345678901234567"], "typed-faults-calc-utf8.csv")

# A list made in a new sheet: the name first, the French spreadsheet's own headings.
document = desktop.loadComponentFromURL("private:factory/scalc", "_blank", 0, (prop("Hidden", True),))
sheet = document.Sheets.getByIndex(0)
for row, cells in enumerate([["Nom", "N°", "État"],
                             ["Plombier", "06 12 34 56 78", "Bloqué"],
                             ["Mère", "0612345679", "Autorisé"],
                             ["", "Autres numéros", "Bloqué"]]):
    for column, text in enumerate(cells):
        if text:
            typed(column, row, text)
document.storeToURL(uno.systemPathToFileUrl(folder + "/columns-calc-utf8.csv"), (
    prop("FilterName", "Text - txt - csv (StarCalc)"),
    prop("FilterOptions", "59,34,76,1,,0,false,true,true")))
document.close(True)
desktop.terminate()
PYTHON
wait "$office" || true
