// Sounds the same: the Cologne phonetics (Kölner Phonetik), the usual code
// for how a German name sounds. Each letter becomes a digit by itself and
// its neighbours (Meier, Mayer, Maier, Meyer: 67; Schmidt, Schmitt: 862),
// repeated digits count once and vowels only at the start. A key's sound is
// the codes of its words (see KeyWords), abbreviations written out, sorted
// and each kept once; a word with a digit in it ("5", "12345", "3a") stands
// for itself, so house numbers and dates still tell entries apart.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace lk {

// Keys shorter than this many characters have no sound: "a", "e" and "ae"
// all sound "0", which tells nothing.
inline constexpr size_t kSoundFrom = 3;

// Appends the code of word, lower-case letters a to z (others are passed
// over); nothing for a word without such letters.
void AppendCologneCode(std::string_view word, std::string& out);

// Appends the sound of words: nothing when none of them has a code.
void AppendSound(const std::vector<std::string_view>& words, std::string& out);

// The hash lines are linked by: equal for equal sounds (see WordSetHash),
// without writing them out. False, and hash left, when AppendSound would
// append nothing.
bool SoundHash(const std::vector<std::string_view>& words, uint64_t& hash);

} // namespace lk
