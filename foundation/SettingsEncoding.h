// How the settings store keeps a text on one INI line or in one REG_SZ value.
//
// Control characters are escaped: TAB as "\t", LF as "\n", CR as "\r"; every other character,
// a backslash included, is kept, so older files read as they always have. A text that this
// form cannot carry is stored as "#UNI#" and the hex digits of its UTF-16LE bytes instead:
// one with characters above the store's plain limit (255 for registry values; 127 for INI
// files, which hold ANSI text in whatever code page the system has, so that only ASCII reads
// back the same everywhere), one with a backslash right before 'n', 'r' or 't' (such as
// "C:\new\temp", which would read back with control characters), and one that itself begins
// with the marker. Reading decodes the marked form alone, so plain values of older files read
// as before.
#pragma once

#include <cstddef>

extern const wchar_t kUnicodeMarker[];  // "#UNI#"

// The highest character a store keeps as plain text.
constexpr wchar_t kPlainLimitRegistry = 255;
constexpr wchar_t kPlainLimitIni = 127;

// 1 when any character is above 255; 0 for none or a null text.
int HasWideChars(const wchar_t* text);
// True when a text is stored in the "#UNI#" form, which reads back as it was written, quotes
// included; false when it is stored plain (escaped).
bool NeedsUnicodeForm(const wchar_t* text, wchar_t plainLimit = kPlainLimitRegistry);
// The stored form of a text, escaped, cut at whole characters to capacity - 1; a character
// above plainLimit puts the whole text in the marked form.
void EncodeSettingText(wchar_t* dst, size_t capacity, const wchar_t* text, wchar_t plainLimit = kPlainLimitRegistry);
// Reverses the escapes ("\x" for any other x stays as it is, and so does a backslash).
void UnescapeSettingText(wchar_t* dst, size_t capacity, const wchar_t* text);
// Decodes a "#UNI#" text in place; any other text stays as it is.
void DecodeUnicodeSetting(wchar_t* text, size_t capacity);
