// German customer rows with known duplicates, for the quality of the search
// for similar entries and its benchmark: "Vorname Nachname;Straße Nr;PLZ
// Ort;Geburtsdatum". Some rows are made from an earlier one by a variant of
// one kind (the same person, spelled differently), some are other people
// who look alike (twins, namesakes), and some repeat a row exactly. The same
// seed always gives the same rows.
#pragma once

#include <array>
#include <cstdint>
#include <random>
#include <string>
#include <string_view>
#include <vector>

namespace lk::test {

enum class Variant
{
    None,      // a person of their own
    Typo,      // a letter wrong, missing or added
    Swap,      // two neighbouring letters swapped
    Umlaut,    // ä, ö, ü, ß written out (or back)
    Order,     // last name first, with a comma
    Sound,     // a name spelled as it sounds alike (Meier/Mayer)
    Abbrev,    // "Straße" as "Str."
    Lookalike, // another person: a twin or a namesake, not a duplicate
    Exact,     // the same row again: the run's business, not a group
};

inline constexpr std::array<std::string_view, 9> kVariantNames = {
    "eigene Person", "Tippfehler", "Buchstabendreher", "Umlaute", "Wortfolge",
    "Klang",         "Abkürzung",  "Doppelgänger",     "exakt"};

struct CustomerRow
{
    std::string text;
    uint32_t person; // rows of one person share it
    Variant variant;
};

class CustomerRows
{
public:
    explicit CustomerRows(uint32_t seed) : random_(seed) {}

    // rows rows; share of them (0..1) are variants, spread over the kinds.
    std::vector<CustomerRow> Make(size_t rows, double share)
    {
        std::vector<CustomerRow> out;
        std::vector<Person> people;
        out.reserve(rows);
        while (out.size() < rows) {
            if (people.size() < 10 || Chance() >= share) {
                people.push_back(NewPerson());
                out.push_back(
                    {Text(people.back()), static_cast<uint32_t>(people.size() - 1), Variant::None});
                continue;
            }
            const auto index = static_cast<uint32_t>(Pick(people.size()));
            const auto kind = static_cast<Variant>(1 + Pick(8));
            Person p = people[index];
            if (kind == Variant::Lookalike) {
                people.push_back(Lookalike(p));
                out.push_back(
                    {Text(people.back()), static_cast<uint32_t>(people.size() - 1), kind});
                continue;
            }
            std::string text;
            if (!MakeVariant(p, kind, text)) {
                continue; // this person has nothing to vary of that kind
            }
            out.push_back({std::move(text), index, kind});
        }
        return out;
    }

private:
    struct Person
    {
        std::string first;
        std::string last;
        std::string street;
        int number;
        int town;
        std::string born;
    };

    static constexpr std::array<std::string_view, 48> kFirst = {
        "Hans",      "Peter",   "Anna",    "Maria",  "Thomas",    "Michael", "Andreas",  "Stefan",
        "Christian", "Jürgen",  "Ursula",  "Monika", "Sabine",    "Petra",   "Claudia",  "Bernhard",
        "Wolfgang",  "Klaus",   "Günter",  "Helga",  "Renate",    "Karin",   "Brigitte", "Werner",
        "Dieter",    "Jörg",    "Uwe",     "Frank",  "Katharina", "Julia",   "Lena",     "Lukas",
        "Jonas",     "Felix",   "Sophie",  "Marie",  "Paul",      "Leon",    "Björn",    "Jens",
        "Tobias",    "Carsten", "Philipp", "Josef",  "Gabriele",  "Martina", "Bärbel",   "Sören"};
    static constexpr std::array<std::string_view, 64> kLast = {
        "Müller",  "Schmidt",  "Schneider", "Fischer",   "Weber",   "Meyer",      "Wagner",
        "Becker",  "Schulz",   "Hoffmann",  "Schäfer",   "Koch",    "Bauer",      "Richter",
        "Klein",   "Wolf",     "Schröder",  "Neumann",   "Schwarz", "Zimmermann", "Braun",
        "Krüger",  "Hartmann", "Lange",     "Werner",    "Schmitz", "Krause",     "Meier",
        "Lehmann", "Köhler",   "Herrmann",  "König",     "Walter",  "Mayer",      "Huber",
        "Kaiser",  "Fuchs",    "Peters",    "Scholz",    "Möller",  "Weiß",       "Jung",
        "Hahn",    "Schubert", "Vogel",     "Friedrich", "Keller",  "Günther",    "Berger",
        "Winkler", "Roth",     "Lorenz",    "Baumann",   "Böhm",    "Krämer",     "Vogt",
        "Jäger",   "Sommer",   "Groß",      "Seidel",    "Brandt",  "Haas",       "Dietrich",
        "Kühn"};
    static constexpr std::array<std::string_view, 20> kStreets = {
        "Hauptstraße",  "Bahnhofstraße", "Gartenstraße", "Schulstraße",    "Dorfstraße",
        "Lindenstraße", "Kirchweg",      "Goethestraße", "Schillerstraße", "Waldweg",
        "Bergstraße",   "Marktplatz",    "Rosenweg",     "Mühlenweg",      "Birkenweg",
        "Feldstraße",   "Ringstraße",    "Wiesenweg",    "Jahnstraße",     "Talstraße"};
    static constexpr std::array<std::string_view, 16> kTowns = {
        "10115 Berlin",    "20095 Hamburg",   "80331 München",    "50667 Köln",
        "60311 Frankfurt", "70173 Stuttgart", "40213 Düsseldorf", "04109 Leipzig",
        "44135 Dortmund",  "45127 Essen",     "28195 Bremen",     "01067 Dresden",
        "30159 Hannover",  "90402 Nürnberg",  "47051 Duisburg",   "44787 Bochum"};
    // Names spelled as they sound alike, both ways.
    static constexpr std::array<std::pair<std::string_view, std::string_view>, 16> kSounds = {{
        {"Meier", "Mayer"},
        {"Meyer", "Maier"},
        {"Mayer", "Meyer"},
        {"Schmidt", "Schmitt"},
        {"Hoffmann", "Hofmann"},
        {"Schulz", "Schultz"},
        {"Wolf", "Wolff"},
        {"Vogt", "Voigt"},
        {"Krause", "Kraus"},
        {"Stefan", "Stephan"},
        {"Philipp", "Filip"},
        {"Claudia", "Klaudia"},
        {"Christian", "Kristian"},
        {"Josef", "Joseph"},
        {"Carsten", "Karsten"},
        {"Peters", "Petters"},
    }};

    double Chance() { return std::uniform_real_distribution<double>(0, 1)(random_); }
    size_t Pick(size_t n) { return std::uniform_int_distribution<size_t>(0, n - 1)(random_); }

    std::string Born()
    {
        char text[16];
        std::snprintf(text, sizeof text, "%02zu.%02zu.%zu", 1 + Pick(28), 1 + Pick(12),
                      1940 + Pick(65));
        return text;
    }

    Person NewPerson()
    {
        return {
            std::string(kFirst[Pick(kFirst.size())]),     std::string(kLast[Pick(kLast.size())]),
            std::string(kStreets[Pick(kStreets.size())]), static_cast<int>(1 + Pick(120)),
            static_cast<int>(Pick(kTowns.size())),        Born()};
    }

    // A twin (the same address and birthday, another first name) or a
    // namesake (the same name elsewhere).
    Person Lookalike(Person p)
    {
        if (Chance() < 0.5) {
            std::string first;
            do {
                first = kFirst[Pick(kFirst.size())];
            } while (first == p.first);
            p.first = first;
        } else {
            p.street = kStreets[Pick(kStreets.size())];
            p.number = static_cast<int>(1 + Pick(120));
            p.town = static_cast<int>(Pick(kTowns.size()));
            p.born = Born();
        }
        return p;
    }

    static std::string Text(const Person& p)
    {
        return p.first + " " + p.last + ";" + p.street + " " + std::to_string(p.number) + ";" +
               std::string(kTowns[static_cast<size_t>(p.town)]) + ";" + p.born;
    }

    // A slip in the last or first name, away from its first letter.
    bool Slip(std::string& name, Variant kind)
    {
        if (name.size() < 4 || static_cast<unsigned char>(name[1]) >= 0x80) {
            return false;
        }
        const size_t at = 1 + Pick(name.size() - 2);
        if (static_cast<unsigned char>(name[at]) >= 0x80 ||
            static_cast<unsigned char>(name[at + 1]) >= 0x80) {
            return false;
        }
        if (kind == Variant::Swap) {
            if (name[at] == name[at + 1]) {
                return false;
            }
            std::swap(name[at], name[at + 1]);
            return true;
        }
        static const char kNear[] = "qwertzuiopasdfghjklyxcvbnm";
        switch (Pick(3)) {
        case 0:
            name.erase(at, 1);
            break;
        case 1:
            name.insert(at, 1, kNear[Pick(26)]);
            break;
        default: {
            char c = name[at];
            while (c == name[at]) {
                c = kNear[Pick(26)];
            }
            name[at] = c;
        }
        }
        return true;
    }

    static bool WriteOut(std::string& text)
    {
        static const std::pair<std::string_view, std::string_view> kOut[] = {
            {"ä", "ae"}, {"ö", "oe"}, {"ü", "ue"}, {"ß", "ss"}};
        bool any = false;
        for (const auto& [umlaut, written] : kOut) {
            for (size_t at = text.find(umlaut); at != std::string::npos;
                 at = text.find(umlaut, at)) {
                text.replace(at, umlaut.size(), written);
                any = true;
            }
        }
        return any;
    }

    bool MakeVariant(Person p, Variant kind, std::string& text)
    {
        switch (kind) {
        case Variant::Typo:
        case Variant::Swap:
            if (!Slip(Chance() < 0.7 ? p.last : p.first, kind)) {
                return false;
            }
            break;
        case Variant::Umlaut:
            text = Text(p);
            return WriteOut(text);
        case Variant::Order:
            text = p.last + ", " + p.first + ";" + p.street + " " + std::to_string(p.number) + ";" +
                   std::string(kTowns[static_cast<size_t>(p.town)]) + ";" + p.born;
            return true;
        case Variant::Sound: {
            bool found = false;
            for (const auto& [from, to] : kSounds) {
                for (std::string* name : {&p.last, &p.first}) {
                    if (!found && *name == from) {
                        *name = to;
                        found = true;
                    }
                }
            }
            if (!found) {
                return false;
            }
            break;
        }
        case Variant::Abbrev: {
            const size_t at = p.street.find("straße");
            if (at == std::string::npos) {
                return false;
            }
            p.street.replace(at, std::string_view("straße").size(), "str.");
            break;
        }
        case Variant::Exact:
            break;
        case Variant::None:
        case Variant::Lookalike:
            return false;
        }
        text = Text(p);
        return true;
    }

    std::mt19937_64 random_;
};

} // namespace lk::test
