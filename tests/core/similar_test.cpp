// Similar entries: the three ways of linking lines, the index that finds
// slips without comparing all pairs, and the groups over a list.
#include "filter/similar/cologne.hpp"
#include "filter/similar/fingerprint.hpp"
#include "filter/similar/key_words.hpp"
#include "filter/similar/similar_groups.hpp"
#include "filter/similar/typos.hpp"
#include "filter/walk/scan_layout.hpp"

#include <gtest/gtest.h>

#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

namespace lk {
namespace {

std::string Fingerprint(std::string_view line, const FilterOptions& options = {})
{
    KeyWords cutter(options);
    std::vector<std::string_view> words;
    EXPECT_TRUE(cutter.Cut(line, true, words));
    std::string out;
    AppendFingerprint(words, out);
    return out;
}

std::string Sound(std::string_view line)
{
    KeyWords cutter(FilterOptions{});
    std::vector<std::string_view> words;
    EXPECT_TRUE(cutter.Cut(line, true, words));
    std::string out;
    AppendSound(words, out);
    return out;
}

TEST(SimilarMethods, ColognePhoneticsGivesTheKnownCodes)
{
    const std::pair<std::string_view, std::string_view> cases[] = {
        {"Meier", "67"},
        {"Mayer", "67"},
        {"Maier", "67"},
        {"Meyer", "67"},
        {"Schmidt", "862"},
        {"Schmitt", "862"},
        {"Wikipedia", "3412"},
        {"Müller", "657"},
        {"Mueller", "657"},
        {"Xaver", "4837"},
        {"Ødegaard", "2472"},
        {"", ""},
        // Words sorted, each once; a word with a digit stands for itself.
        {"Müller-Lüdenscheidt", "52682 657"},
        {"Meier Mayer 5", "#5 67"},
    };
    for (const auto& [name, code] : cases) {
        EXPECT_EQ(Sound(name), code) << name;
    }
}

TEST(SimilarMethods, FingerprintIgnoresOrderCaseSpellingsAndAbbreviations)
{
    const std::vector<std::vector<std::string_view>> same = {
        {"Meier, Hans", "hans  MEIER", "Hans Meier Hans", "Meier;Hans", "\tHans Meier "},
        {"Hauptstr. 5", "Hauptstraße 5", "hauptstrasse 5", "5 Hauptstr"},
        {"Müller", "Mueller", "MÜLLER", "Mu\xCC\x88ller"},
        {"Renée Dupont", "Renee Dupont", "dupont RENÉE"},
        {"Dr. Weiß", "Doktor Weiss", "dr weiss"},
        {"Meier\xE2\x80\x93Lüdenscheidt", "Lüdenscheidt Meier"},
    };
    for (const auto& kind : same) {
        for (const std::string_view line : kind) {
            EXPECT_EQ(Fingerprint(line), Fingerprint(kind.front())) << line;
        }
    }
    EXPECT_NE(Fingerprint("Hans Meier"), Fingerprint("Hanna Meier"));
    EXPECT_NE(Fingerprint("Hauptstr. 5"), Fingerprint("Hauptstr. 7"));
    EXPECT_EQ(Fingerprint("..."), "");
    EXPECT_EQ(Fingerprint("Meier Hans"), "hans meier");
}

TEST(SimilarMethods, FingerprintTakesTheKeyColumns)
{
    FilterOptions options;
    options.multiColumn = true;
    options.separatorCode = ';';
    options.keyColumns = {"1", "3"};
    EXPECT_EQ(Fingerprint("Meier;Berlin;Hans", options), Fingerprint("Hans;Bonn;Meier", options));
    EXPECT_NE(Fingerprint("Meier;Berlin;Hans", options), Fingerprint("Hans;Bonn;Maier", options));
}

// The search links lines by hashes of their fingerprints and sounds, formed
// without writing them out: equal hashes exactly where the texts are equal.
TEST(SimilarMethods, HashesLinkExactlyTheLinesTheTextsLink)
{
    const std::vector<std::string_view> lines = {
        "Meier, Hans",
        "hans meier",
        "Hans Meier Hans",
        "Hans Hans",
        "Meier Meier Hans",
        "Hauptstr. 5",
        "Hauptstraße 5",
        "5 Hauptstrasse",
        "Hauptstr 55",
        "Schmidt Otto",
        "Schmitt Otto",
        "Otto Otto Schmid",
        "Mayer",
        "Maier Hans",
        "12 Meier",
        "Meier 1 2",
        "h",
        "Hh",
        "...",
        "Dr Weiss",
        "Doktor Weiß",
        "St. Georg",
        "Sankt Georg",
        "Nr 5",
    };
    KeyWords cutter(FilterOptions{});
    std::vector<std::string_view> words;
    struct Formed
    {
        std::string print;
        std::string sound;
        uint64_t printHash = 0;
        uint64_t soundHash = 0;
        bool hasSound = false;
    };
    std::vector<Formed> formed;
    for (const std::string_view line : lines) {
        ASSERT_TRUE(cutter.Cut(line, true, words));
        Formed f;
        AppendFingerprint(words, f.print);
        AppendSound(words, f.sound);
        f.printHash = FingerprintHash(words);
        f.hasSound = SoundHash(words, f.soundHash);
        EXPECT_EQ(f.hasSound, !f.sound.empty()) << line;
        formed.push_back(f);
    }
    for (size_t a = 0; a < lines.size(); ++a) {
        for (size_t b = a + 1; b < lines.size(); ++b) {
            SCOPED_TRACE(std::string(lines[a]) + " / " + std::string(lines[b]));
            EXPECT_EQ(formed[a].print == formed[b].print,
                      formed[a].printHash == formed[b].printHash);
            if (formed[a].hasSound && formed[b].hasSound) {
                EXPECT_EQ(formed[a].sound == formed[b].sound,
                          formed[a].soundHash == formed[b].soundHash);
            }
        }
    }
    // Many words are counted as a set too.
    std::string many;
    std::string reversed;
    for (int i = 0; i < 100; ++i) {
        many += "wort" + std::to_string(i) + " ";
        reversed = "wort" + std::to_string(i) + " wort" + std::to_string(i) + " " + reversed;
    }
    ASSERT_TRUE(cutter.Cut(many, true, words));
    const uint64_t manyHash = FingerprintHash(words);
    ASSERT_TRUE(cutter.Cut(reversed, true, words));
    EXPECT_EQ(FingerprintHash(words), manyHash);
}

std::u32string U32(std::string_view ascii)
{
    return {ascii.begin(), ascii.end()};
}

TEST(SimilarMethods, WithinSlipsCountsSwapsAsOne)
{
    struct Case
    {
        std::string_view a, b;
        int slips;
        bool within;
    };
    const Case cases[] = {
        {"bernhard", "bernahrd", 1, true},     {"bernhard", "bernhardt", 1, true},
        {"bernhard", "ernhard", 1, true},      {"bernhard", "bernhxrd", 1, true},
        {"bernhard", "bermahrd", 1, false},    {"bernhard", "bermahrd", 2, true},
        {"abcdefghij", "bacdefghji", 2, true}, {"abcdefghij", "bacdefghji", 1, false},
        {"abcdefghij", "abcdefghij", 0, true}, {"abcdefghij", "abcdefgh", 2, true},
        {"abcdefghij", "abcdefg", 2, false},   {"ca", "abc", 2, false},
        {"abcdef", "ghijkl", 2, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(WithinSlips(U32(c.a), U32(c.b), c.slips), c.within) << c.a << " " << c.b;
        EXPECT_EQ(WithinSlips(U32(c.b), U32(c.a), c.slips), c.within) << c.b << " " << c.a;
    }
}

// The index must find exactly the pairs a comparison of all pairs finds:
// random keys of few letters, each with slips of every kind made from
// another.
TEST(SimilarMethods, FindTyposFindsWhatAllPairsFind)
{
    std::mt19937 random(26);
    std::vector<std::string> keys;
    const std::string letters = "abcä";
    for (int i = 0; i < 400; ++i) {
        std::string key;
        if (!keys.empty() && random() % 2 == 0) {
            key = keys[random() % keys.size()];
            for (size_t slips = random() % 3; slips > 0 && key.size() > 1; --slips) {
                const size_t at = random() % (key.size() - 1);
                switch (random() % 4) {
                case 0:
                    std::swap(key[at], key[at + 1]);
                    break;
                case 1:
                    key.erase(at, 1);
                    break;
                case 2:
                    key.insert(at, 1, 'b');
                    break;
                default:
                    key[at] = 'c';
                }
            }
        } else {
            for (size_t n = 3 + random() % 12; n > 0; --n) {
                key += letters[random() % 3];
            }
        }
        keys.push_back(key);
    }
    keys.push_back("abcd\xC3\xA4"
                   "bcdab"); // non-ASCII: characters, not bytes
    keys.push_back("abcdbcdabx");
    keys.push_back("abcab 1980"); // digits are no slips
    keys.push_back("abcab 1981");
    keys.push_back("abcba 1980");
    std::vector<std::string_view> views(keys.begin(), keys.end());
    std::set<std::pair<uint32_t, uint32_t>> found;
    ASSERT_TRUE(FindTypos(
        views,
        [&](uint32_t a, uint32_t b) {
            found.insert({a, b});
        },
        [](uint64_t) { return true; }));
    std::set<std::pair<uint32_t, uint32_t>> all;
    auto decode = [](std::string_view key) {
        std::u32string text;
        for (size_t i = 0; i < key.size(); ++i) {
            if (static_cast<unsigned char>(key[i]) == 0xC3) {
                text += static_cast<char32_t>(0xC0 + (key[++i] & 0x3F));
            } else {
                text += static_cast<char32_t>(key[i]);
            }
        }
        return text;
    };
    for (uint32_t a = 0; a < keys.size(); ++a) {
        for (uint32_t b = a + 1; b < keys.size(); ++b) {
            const std::u32string x = decode(keys[a]);
            const std::u32string y = decode(keys[b]);
            const int slips = SlipsAllowed(std::min(x.size(), y.size()));
            if (slips > 0 && WithinSlips(x, y, slips) && SameDigits(keys[a], keys[b])) {
                all.insert({a, b});
            }
        }
    }
    EXPECT_GT(all.size(), 100U);
    const auto last = static_cast<uint32_t>(keys.size() - 1);
    EXPECT_TRUE(found.contains({last - 2, last}));
    EXPECT_FALSE(found.contains({last - 2, last - 1}));
    EXPECT_EQ(found, all);
}

class NoObserver final : public SimilarObserver
{
};

// The groups of a list given as lines with LF, as "line:method" strings.
std::vector<std::vector<std::string>> Groups(const std::string& content,
                                             const FilterOptions& options = {},
                                             SimilarResult expected = SimilarResult::Found)
{
    const FileLayout layout = ScanLayout(content);
    NoObserver observer;
    const SimilarFound found = FindSimilarLines(content, layout, options, observer);
    EXPECT_EQ(found.result, expected);
    std::vector<std::vector<std::string>> groups;
    for (const SimilarGroup& group : found.groups) {
        auto& lines = groups.emplace_back();
        for (const SimilarLine& line : group.lines) {
            static const char* const kNames[] = {"W", "K", "T"};
            lines.push_back(std::to_string(line.line) + ":" +
                            kNames[static_cast<int>(line.method)]);
        }
        EXPECT_EQ(group.tooGeneral, group.lines.size() > kTooGeneral);
    }
    return groups;
}

using GroupList = std::vector<std::vector<std::string>>;

TEST(SimilarGroups, LinksByEachMethodAndJoinsWhatLinksReach)
{
    const std::string list = "Meier, Hans\n"   // 1
                             "Otto Schmidt\n"  // 2
                             "Hans Meier\n"    // 3: words of 1
                             "Meier, Hans\n"   // 4: an exact duplicate of 1
                             "Otto Schmitt\n"  // 5: sound of 2
                             "Bernhard Kurz\n" // 6
                             "Bernhard Kurt\n" // 7: a slip of 6
                             "Hans Meiner\n"   // 8: a slip of 3
                             "Paula Vogel\n";  // 9
    EXPECT_EQ(Groups(list), (GroupList{{"1:W", "3:W", "8:T"}, {"2:K", "5:K"}, {"6:T", "7:T"}}));
}

TEST(SimilarGroups, TakeTheActiveKeyRules)
{
    FilterOptions options;
    options.multiColumn = true;
    options.separatorCode = ';';
    options.header = true;
    options.keyColumns = {"Name"};
    const std::string list = "Nr;Name\n"
                             "1;Hans Meier\n"
                             "2;Meier Hans\n"
                             "3;Hans Meier\n" // the same key as line 2
                             "4;Anna Berg\n";
    EXPECT_EQ(Groups(list, options), (GroupList{{"2:W", "3:W"}}));

    // Case counts: lines that differ in case only are similar, not equal.
    FilterOptions cased;
    cased.caseSensitive = true;
    EXPECT_EQ(Groups("Hans Meier\nHANS MEIER\n", cased), (GroupList{{"1:W", "2:W"}}));
    EXPECT_EQ(Groups("Hans Meier\nHANS MEIER\n"), GroupList{});

    options.keyColumns = {"Kunde"};
    EXPECT_EQ(Groups(list, options, SimilarResult::ColumnUnknown), GroupList{});
    FilterOptions columns;
    columns.multiColumn = true;
    columns.separatorCode = ';';
    EXPECT_EQ(Groups("a;b\nno separator\n", columns, SimilarResult::SeparatorMissing), GroupList{});
}

TEST(SimilarGroups, BadInputGivesSensibleGroupsOrNone)
{
    EXPECT_EQ(Groups(""), GroupList{});
    EXPECT_EQ(Groups("Hans Meier"), GroupList{});
    EXPECT_EQ(Groups("\n\n\n"), GroupList{});
    EXPECT_EQ(Groups("...\n,,,\n!!!\n"), GroupList{}); // keys without words
    // Keys of one or two characters have no sound and allow no slip.
    EXPECT_EQ(Groups("a\nb\nA\nä\nae\ne\n"), (GroupList{{"4:W", "5:W"}}));
    const std::string huge(100 << 10, 'x');
    std::string other = huge;
    other[50000] = 'y';
    EXPECT_EQ(Groups(huge + "\n" + other + "\n" + huge + "b\n"),
              (GroupList{{"1:T", "2:T", "3:T"}}));
}

TEST(SimilarGroups, LargeGroupsAreMarkedTooGeneral)
{
    NoObserver observer;
    for (const size_t count : {size_t{50}, size_t{51}}) {
        // "meier", "meierh", "meierhh", ...: one sound.
        std::string list;
        for (size_t i = 0; i < count; ++i) {
            list += "Meier" + std::string(i, 'h') + "\n";
        }
        const SimilarFound found = FindSimilarLines(list, ScanLayout(list), {}, observer);
        ASSERT_EQ(found.groups.size(), 1U);
        EXPECT_EQ(found.groups[0].lines.size(), count);
        EXPECT_EQ(found.groups[0].tooGeneral, count > kTooGeneral);
    }
}

class StoppingObserver final : public SimilarObserver
{
public:
    bool OnSimilarProgress(SimilarStage stage, uint64_t, uint64_t) override
    {
        return stage != SimilarStage::Typos;
    }
};

TEST(SimilarGroups, TheObserverStopsTheSearch)
{
    std::string list;
    for (int i = 0; i < 10000; ++i) {
        list += "Kunde " + std::to_string(i) + "\n";
    }
    StoppingObserver observer;
    const SimilarFound found = FindSimilarLines(list, ScanLayout(list), {}, observer);
    EXPECT_EQ(found.result, SimilarResult::Stopped);
    EXPECT_TRUE(found.groups.empty());
}

} // namespace
} // namespace lk
