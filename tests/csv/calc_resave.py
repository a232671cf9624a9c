#!/usr/bin/python3
"""Opens a CSV file in LibreOffice Calc (headless, through python3-uno) as a
French owner does, optionally types into some cells, and saves it as CSV again.

Opening uses what the CSV import dialog of Debian's LibreOffice proposes:
comma, semicolon and tab as separators, the double quote as text delimiter,
the French locale and "Detect special numbers" (dates become date cells).
Saving writes ";" separators, double quotes, cell contents as shown, in the
given character set (UTF-8 by default; "windows-1252" writes the file a French
spreadsheet on Windows saves by default).

  calc_resave.py IN.csv OUT.csv [--charset utf-8|windows-1252] [--set B2=texte ...]

--set types the text into the cell as a user would (a number becomes a number).
"""
import argparse
import os
import shutil
import subprocess
import sys
import tempfile
import time

import uno
from com.sun.star.beans import PropertyValue
from com.sun.star.connection import NoConnectException

CHARSETS = {'utf-8': '76', 'windows-1252': '1'}
FRENCH = '1036'


def prop(name, value):
    p = PropertyValue()
    p.Name = name
    p.Value = value
    return p


def connect(pipe, proc):
    local = uno.getComponentContext()
    resolver = local.ServiceManager.createInstanceWithContext('com.sun.star.bridge.UnoUrlResolver', local)
    deadline = time.time() + 120
    while True:
        try:
            return resolver.resolve(f'uno:pipe,name={pipe};urp;StarOffice.ComponentContext')
        except NoConnectException:
            if proc.poll() is not None or time.time() > deadline:
                raise SystemExit('LibreOffice did not start')
            time.sleep(0.3)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument('src')
    ap.add_argument('dst')
    ap.add_argument('--charset', default='utf-8', choices=sorted(CHARSETS))
    ap.add_argument('--set', action='append', default=[], metavar='CELL=TEXT')
    args = ap.parse_args()

    profile = tempfile.mkdtemp(prefix='kovari-calc-')
    pipe = 'kovari' + str(os.getpid())
    env = dict(os.environ, LC_ALL='fr_FR.UTF-8', LANG='fr_FR.UTF-8', LANGUAGE='fr')
    proc = subprocess.Popen(
        ['soffice', '--headless', '--invisible', '--nologo', '--norestore', '--nodefault',
         f'-env:UserInstallation=file://{profile}', f'--accept=pipe,name={pipe};urp;'],
        env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        ctx = connect(pipe, proc)
        desktop = ctx.ServiceManager.createInstanceWithContext('com.sun.star.frame.Desktop', ctx)
        # Separators ; , tab · text delimiter " · UTF-8 · from line 1 · no column
        # formats · French · quoted fields not forced to text · detect special numbers.
        load_options = f'59/44/9,34,76,1,,{FRENCH},false,true'
        doc = desktop.loadComponentFromURL(
            uno.systemPathToFileUrl(os.path.abspath(args.src)), '_blank', 0,
            (prop('FilterName', 'Text - txt - csv (StarCalc)'), prop('FilterOptions', load_options),
             prop('Hidden', True)))
        sheet = doc.Sheets.getByIndex(0)
        for assignment in args.set:
            cell, text = assignment.split('=', 1)
            sheet.getCellRangeByName(cell).setFormula(text)
        # ; · " · character set · line 1 · no formats · French · do not quote
        # every text · (import only) · save cell contents as shown.
        save_options = f'59,34,{CHARSETS[args.charset]},1,,{FRENCH},false,true,true'
        doc.storeToURL(
            uno.systemPathToFileUrl(os.path.abspath(args.dst)),
            (prop('FilterName', 'Text - txt - csv (StarCalc)'), prop('FilterOptions', save_options)))
        doc.close(True)
        try:
            desktop.terminate()
        except Exception:
            pass  # the bridge goes away with the office
    finally:
        try:
            proc.wait(timeout=30)
        except subprocess.TimeoutExpired:
            proc.kill()
        shutil.rmtree(profile, ignore_errors=True)


if __name__ == '__main__':
    sys.exit(main())
