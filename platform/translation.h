// The texts the user reads, in the user's language. English is the source: every text is
// written in English in the code, marked with USER_TEXT so the translation tools find it, and
// looked up in the user's language where it is shown or filled in.
//
// USER_TEXT is the English text itself; lupdate, told to take it for Qt's QT_TRANSLATE_NOOP,
// puts it into the catalogs' sources (resources/translations). Every text of the program is
// in the one context kTextContext, so a text is found by its English alone, wherever it is
// shown.
//
// The window translates what it is given at its boundary (a control's text, a list cell, a
// message). A format is translated before it is filled in, by the code that fills it, with
// Translate: a filled text is no longer the catalog's source. Outside the window (the tests'
// recording window, the emulator) no lookup is installed and every text stays English.
//
// Safe to call from any thread.
#pragma once

#include <string>

// The context of every text of the program in its catalogs.
inline constexpr char kTextContext[] = "VQ7310";

// A text the user reads; `context` is kTextContext, written out for the translation tools.
#define USER_TEXT(context, text) text

// What the window installs: true with the translation of `english` (UTF-8) in `translated`,
// false when the catalog has none. Called with a lock held, one call at a time.
using TextLookup = bool (*)(const char* english, std::string& translated);

// Installs the lookup (null: none, every text stays English).
void SetTextLookup(TextLookup lookup);

// The text in the user's language: its translation, or `english` itself when there is no
// lookup or no translation. What it returns stays valid for the rest of the run, also after
// another lookup is installed. Null gives "".
[[nodiscard]] const char* Translate(const char* english);
