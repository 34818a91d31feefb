// Spellings that name the same word in German lists: umlauts written out,
// letters with and without accents, words with and without punctuation. Each
// works on the code points of text in NFC and leaves it in NFC.
#pragma once

#include <string>

namespace lk {

// ä = ae, ö = oe, ü = ue, ß = ss, and the capitals: Ä = Ae, Ö = Oe, Ü = Ue,
// ẞ = SS. A vowel with a combining diaeresis that NFC left apart folds alike.
void FoldUmlauts(std::u32string& text);

// Drops the marks that canonical decomposition splits off a letter (é = e,
// ç = c); letters without such a decomposition (ø, æ, ł) stay.
void StripAccents(std::u32string& text);

// Drops Unicode punctuation (general category P).
void DropPunctuation(std::u32string& text);

// The code points of UTF-8 text (invalid bytes as U+FFFD) and back.
std::u32string CodePointsOf(std::string_view utf8);
void AppendUtf8(std::u32string_view text, std::string& out);

} // namespace lk
