#!/usr/bin/env python3
"""Fails when a shipped language lacks a text of the program.

For each catalog source (resources/translations/vq7310-upgrade_<language>.ts) it runs lupdate
over the code into a copy of the catalog, as `update_translations` would, and reads the copy:
every text of the code must be there, translated and finished, and the catalog must hold no
text the code no longer has. A translation keeps its source's printf conversions (%s, %d,
%ld ... in the same order: a wrong one would make the program read past its arguments), its
line breaks and its keyboard mnemonic (&), and is not the English of another text that reads
otherwise (the window, which looks up what it is given, would translate it a second time).
Each language also needs its help pages (with the
same placeholders as the English ones), its Name, GenericName and Comment in the desktop entry,
and its manual page.

  check-translations.py --lupdate PATH --root SOURCE_TREE --option=OPTION... \
      --sources DIR... --catalogs TS...

Prints every problem, naming the catalog and the text, and exits 1 when there is one.
"""

import argparse
import os
import re
import shutil
import subprocess
import sys
import tempfile
import xml.etree.ElementTree as ElementTree

CONVERSION = re.compile(r"%(?:%|[-+ #0]*[0-9*]*(?:\.[0-9*]+)?(?:hh|h|ll|l|j|z|t|L)?[diouxXeEfgGaAcsp])")
MNEMONIC = re.compile(r"&(?=[^&\s])")
PLACEHOLDER = re.compile(r"\$\$[A-Z]+\$\$")
DESKTOP_KEYS = ("Name", "GenericName", "Comment")


def text_context(root):
    """The one context the program looks its texts up in (platform/translation.h)."""
    with open(os.path.join(root, "platform", "translation.h"), encoding="utf-8") as header:
        found = re.search(r'kTextContext\[\] = "([^"]*)"', header.read())
    return found.group(1) if found else None


def language_of(catalog):
    name = os.path.splitext(os.path.basename(catalog))[0]
    return name.rsplit("_", 1)[-1]


def shown(text):
    return repr(text if len(text) <= 90 else text[:87] + "...")


def check_message(source, translation, problems, where):
    """A finished translation against its source."""
    if CONVERSION.findall(source) != CONVERSION.findall(translation):
        problems.append(f"{where}: conversions {CONVERSION.findall(translation)} instead of "
                        f"{CONVERSION.findall(source)}: {shown(source)}")
    if source.count("\n") != translation.count("\n"):
        problems.append(f"{where}: {translation.count(chr(10))} line breaks instead of "
                        f"{source.count(chr(10))}: {shown(source)}")
    if len(MNEMONIC.findall(source)) != len(MNEMONIC.findall(translation)):
        problems.append(f"{where}: the keyboard mnemonic (&) is not kept: {shown(source)}")


def check_catalog(args, catalog, context, problems):
    """Brings a copy of the catalog up to date with the code and reads what it holds.

    Returns the translations by their English text."""
    where = os.path.relpath(catalog, args.root)
    translations = {}
    if not os.path.isfile(catalog):
        problems.append(f"{where}: no such catalog")
        return translations
    with tempfile.TemporaryDirectory() as scratch:
        copy = os.path.join(scratch, os.path.basename(catalog))
        shutil.copyfile(catalog, copy)
        run = subprocess.run([args.lupdate, *args.options, *args.sources, "-ts", copy],
                             cwd=args.root, capture_output=True, text=True, check=False)
        # lupdate leaves a catalog it cannot update as it was, and says so without failing.
        said = (run.stdout + run.stderr).strip()
        if run.returncode != 0 or "won't be updated" in said:
            problems.append(f"{where}: lupdate could not bring it up to date: {said}")
            return translations
        tree = ElementTree.parse(copy)
    for context_node in tree.getroot().iter("context"):
        name = context_node.findtext("name") or ""
        for message in context_node.iter("message"):
            source = message.findtext("source") or ""
            node = message.find("translation")
            state = node.get("type") if node is not None else None
            translation = (node.text or "") if node is not None else ""
            if state in ("vanished", "obsolete"):
                problems.append(f"{where}: no longer in the code (run update_translations): "
                                f"{shown(source)}")
                continue
            if name != context:
                problems.append(f"{where}: in the context {name!r}, not {context!r}, so the "
                                f"program never finds it: {shown(source)}")
                continue
            if state == "unfinished" or not translation:
                problems.append(f"{where}: not translated: {shown(source)}")
                continue
            check_message(source, translation, problems, where)
            translations[source] = translation
    for source, translation in translations.items():
        other = translations.get(translation)
        if other is not None and other != translation and translation != source:
            problems.append(f"{where}: the translation of {shown(source)} is the English of "
                            f"another text, which the window would show as {shown(other)}")
    return translations


def desktop_entries(path):
    entries = {}
    with open(path, encoding="utf-8") as desktop:
        for line in desktop:
            key, _, value = line.rstrip("\n").partition("=")
            if value:
                entries[key] = value
    return entries


def check_language(args, language, translations, problems):
    """What each language needs besides its catalog."""
    help_dir = os.path.join(args.root, "resources", "help")
    for page in sorted(os.listdir(help_dir)):
        if not page.endswith(".html"):
            continue
        translated = os.path.join(help_dir, language, page)
        where = os.path.relpath(translated, args.root)
        if not os.path.isfile(translated):
            problems.append(f"{where}: the help page is missing")
            continue
        with open(os.path.join(help_dir, page), encoding="utf-8") as english:
            wanted = sorted(set(PLACEHOLDER.findall(english.read())))
        with open(translated, encoding="utf-8") as own:
            found = sorted(set(PLACEHOLDER.findall(own.read())))
        if wanted != found:
            problems.append(f"{where}: placeholders {found} instead of {wanted}")

    desktop = os.path.join(args.root, "resources", "vq7310-upgrade.desktop")
    entries = desktop_entries(desktop)
    for key in DESKTOP_KEYS:
        if not entries.get(f"{key}[{language}]"):
            problems.append(f"resources/vq7310-upgrade.desktop: no {key}[{language}]")
    # The desktop's name is the title of every message box too.
    name = entries.get("Name")
    if name in translations and entries.get(f"Name[{language}]") not in (None, translations[name]):
        problems.append(f"resources/vq7310-upgrade.desktop: Name[{language}] is not the "
                        f"catalog's {translations[name]!r}")

    page = os.path.join(args.root, "packaging", f"vq7310-upgrade.{language}.1")
    if not os.path.isfile(page):
        problems.append(f"{os.path.relpath(page, args.root)}: the manual page is missing")


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--lupdate", required=True)
    parser.add_argument("--root", required=True)
    parser.add_argument("--sources", nargs="+", required=True)
    # One lupdate option a time, written --option=VALUE, since they begin with a dash.
    parser.add_argument("--option", dest="options", action="append", default=[])
    parser.add_argument("--catalogs", nargs="+", required=True)
    args = parser.parse_args()

    context = text_context(args.root)
    problems = []
    if context is None:
        problems.append("platform/translation.h: no kTextContext")
    for catalog in args.catalogs:
        translations = check_catalog(args, catalog, context, problems)
        check_language(args, language_of(catalog), translations, problems)
    for problem in problems:
        print(problem)
    if problems:
        print(f"{len(problems)} problem(s) in the translations")
        return 1
    print(f"{len(args.catalogs)} catalog(s) complete")
    return 0


if __name__ == "__main__":
    sys.exit(main())
