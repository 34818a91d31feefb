/*
 * Turns the arguments of listenkamm-cli into a Command. ParseArguments runs an ArgumentParser,
 * which walks the arguments once. It collects file names and sets CliOptions, and it stops early
 * with a usage error, help or the version. Its Finish step then checks how the options combine and
 * picks the command kind. ParseByteSize reads --memory sizes. FilterOptionsOf copies the options
 * that steer comparing into the FilterOptions a run takes. The helpers above the parser build the
 * German error texts.
 */
#include "options.hpp"

#include "filter/keys/key_columns.hpp"

#include <cctype>
#include <charconv>
#include <utility>

namespace lk::cli {
namespace {

// Same wording as the separator list in the --help text, so errors and help name the same choices.
constexpr std::string_view kSeparatorChoices =
    "tab, comma, semicolon, colon, space oder Tabulator, Komma, Semikolon, Doppelpunkt, "
    "Leerzeichen";

// German low and high quotation marks, the style every error message here uses for names.
std::string Quoted(std::string_view text)
{
    return "„" + std::string(text) + "“";
}

// Every parse failure leaves through this helper as a Command of kind UsageError.
Command Error(std::string text)
{
    Command command;
    command.kind = CommandKind::UsageError;
    command.error = std::move(text);
    return command;
}

Command UnknownSeparator(std::string_view name)
{
    return Error("unbekanntes Trennzeichen " + Quoted(name) +
                 " (erlaubt: " + std::string(kSeparatorChoices) + ")");
}

Command MissingName(std::string_view option)
{
    return Error("Option " + Quoted(option) + " braucht einen Namen (" +
                 std::string(kSeparatorChoices) + ")");
}

// The entries of a -k list, split at commas.
std::vector<std::string> ColumnEntries(std::string_view list)
{
    std::vector<std::string> entries;
    // Each comma ends one entry, and the text after the last comma is the final one. So "2,3"
    // gives "2" and "3", "2," gives "2" and "", and "" gives one empty entry. Empty entries are
    // kept for the check to report.
    for (size_t from = 0;;) {
        const size_t comma = list.find(',', from);
        // On the last entry comma is npos, so comma - from is huge, and substr simply takes the
        // rest of the list.
        entries.emplace_back(list.substr(from, comma - from));
        if (comma == std::string_view::npos) {
            return entries;
        }
        from = comma + 1;
    }
}

// What is wrong with a -k list, and what to write instead.
std::optional<Command> CheckKeyColumns(const CliOptions& options)
{
    // No -k given: nothing to check.
    if (options.keyColumns.empty()) {
        return std::nullopt;
    }
    // Columns exist only when a separator splits the lines, so -k alone is refused.
    if (!options.separator) {
        return Error(
            "Option „-k“ braucht das Trennzeichen der Spalten, z. B. „-s semicolon -k 2,3“");
    }
    // The header flag is passed because, with --header, names from the header line count as
    // columns as well as numbers.
    const ColumnListCheck check = CheckColumnList(options.keyColumns, options.header);
    switch (check.problem) {
    case ColumnListProblem::None:
        return std::nullopt;
    case ColumnListProblem::Empty:
        return Error("leere Spalte in „-k“: Spalten durch je ein Komma trennen, z. B. „-k 2,3“");
    case ColumnListProblem::Zero:
        return Error("Spalte „0“ in „-k“ gibt es nicht: Spalten zählen ab 1, z. B. „-k 1,3“");
    case ColumnListProblem::NotNumber:
        return Error("Spalte " + Quoted(check.column) +
                     " in „-k“ ist keine Nummer: Spaltennummern ab 1 angeben, oder Namen aus der "
                     "Kopfzeile mit „--header“");
    case ColumnListProblem::Repeated:
        return Error("Spalte " + Quoted(check.column) +
                     " steht in „-k“ zweimal: jede Spalte nur einmal angeben");
    }
    // Reached only by a problem value that no case names; such a value is let through.
    return std::nullopt;
}

Command MissingList(std::string_view option)
{
    return Error("Option " + Quoted(option) +
                 " braucht den Namen einer Liste, deren Einträge entfernt werden sollen");
}

Command MissingColumns(std::string_view option)
{
    return Error("Option " + Quoted(option) +
                 " braucht Spalten, z. B. „2,3“ (Nummern ab 1) oder mit „--header“ Namen aus der "
                 "Kopfzeile");
}

// Reads the arguments one by one into a command. Each step gives nothing
// while parsing goes on, or the command it ends with (an error, help or the
// version).
class ArgumentParser
{
public:
    explicit ArgumentParser(const std::vector<std::string>& args) : args_(args)
    {
        // Run is the default kind; Finish may turn it into Undo or Similar, and errors, help and
        // version replace the command.
        command_.kind = CommandKind::Run;
    }

    Command Parse()
    {
        bool optionsEnded = false;
        // i_ is a member so NextValue can advance it to take an option's value; the loop's ++i_
        // then steps past that value.
        for (i_ = 0; i_ < args_.size(); ++i_) {
            const std::string& arg = args_[i_];
            // Anything after "--", any argument of one character and anything not starting with
            // '-' counts as a file name. Files are only counted in Finish, so options may stand
            // after FILE.
            if (optionsEnded || arg.size() < 2 || arg[0] != '-') {
                files_.push_back(arg); // "-" alone is a file name too
                continue;
            }
            if (arg == "--") {
                optionsEnded = true;
                continue;
            }
            // A returned Command ends parsing at once. So "--help --bogus" shows the help, while
            // "--bogus --help" reports the unknown option.
            std::optional<Command> end =
                arg.starts_with("--") ? LongOption(arg) : ShortOptions(arg);
            if (end) {
                return *end;
            }
        }
        return Finish();
    }

private:
    // The next argument as an option's value; false when there is none.
    bool NextValue(std::string& value)
    {
        // The next argument is taken as the value even if it starts with '-'. So "-s -c" tries
        // "-c" as a separator name.
        if (i_ + 1 >= args_.size()) {
            return false;
        }
        value = args_[++i_];
        return true;
    }

    std::optional<Command> SetSeparator(std::string_view name)
    {
        const std::optional<SeparatorInfo> separator = SeparatorByName(name);
        if (!separator) {
            return UnknownSeparator(name);
        }
        command_.options.separator = separator;
        return std::nullopt;
    }

    std::optional<Command> LongOption(const std::string& arg)
    {
        // "--name=value" gives the value inline. An empty value after '=' still counts as given:
        // "--separator=" passes "" on to SetSeparator.
        const size_t equals = arg.find('=');
        const std::string name = arg.substr(0, equals);
        const bool hasValue = equals != std::string::npos;
        std::string value = hasValue ? arg.substr(equals + 1) : std::string();
        if (name == "--separator") {
            if (!hasValue && !NextValue(value)) {
                return MissingName(name);
            }
            return SetSeparator(value);
        }
        if (name == "--memory") {
            // A missing value becomes empty, which ParseByteSize rejects, so one message covers
            // both cases.
            if (!hasValue && !NextValue(value)) {
                value.clear();
            }
            const std::optional<uint64_t> limit = ParseByteSize(value);
            if (!limit) {
                return Error("Option " + Quoted(name) + " braucht eine Größe wie 512M oder 4G");
            }
            command_.options.memoryLimit = *limit;
            return std::nullopt;
        }
        if (name == "--keep") {
            // A missing value becomes empty and fails the first/last test below.
            if (!hasValue && !NextValue(value)) {
                value.clear();
            }
            if (value != "first" && value != "last") {
                return Error("Option „--keep“ braucht „first“ oder „last“");
            }
            // Held apart from options.keep until Finish weighs it against --unique-only. A later
            // --keep overrides an earlier one.
            keepLast_ = value == "last";
            return std::nullopt;
        }
        if (name == "--key") {
            if (!hasValue && !NextValue(value)) {
                return MissingColumns(name);
            }
            // A later -k replaces an earlier one, while each --exclude adds a list.
            command_.options.keyColumns = ColumnEntries(value);
            return std::nullopt;
        }
        if (name == "--exclude") {
            // Rejects a missing name and also an empty one such as "--exclude=".
            if ((!hasValue && !NextValue(value)) || value.empty()) {
                return MissingList(name);
            }
            command_.options.excludeLists.push_back(value);
            return std::nullopt;
        }
        if (name == "--removed" || name == "--removed-numbers" || name == "--counts" ||
            name == "--similar" || name == "--remove-lines") {
            // The chain ends in the --removed-numbers field, the only name left once the other
            // four fail.
            std::string& target = name == "--removed"        ? command_.options.removedFile
                                  : name == "--similar"      ? command_.options.similarFile
                                  : name == "--remove-lines" ? command_.options.chosenLinesFile
                                  : name == "--counts"       ? command_.options.countsFile
                                                             : command_.options.removedNumbersFile;
            if ((!hasValue && !NextValue(value)) || value.empty()) {
                return Error("Option " + Quoted(name) + " braucht einen Dateinamen");
            }
            // "-" is standard output for the files the run writes; the list
            // of line numbers to remove is read, and "-" there is a name.
            target = value == "-" && name != "--remove-lines" ? "/dev/stdout" : value;
            return std::nullopt;
        }
        // nullptr means the name is no flag; --help and --version also give nullptr and are told
        // apart below.
        bool* flag = name == "--case-sensitive"       ? &command_.options.caseSensitive
                     : name == "--quiet"              ? &command_.options.quiet
                     : name == "--dry-run"            ? &command_.options.dryRun
                     : name == "--force"              ? &command_.options.force
                     : name == "--undo"               ? &undo_
                     : name == "--unique-only"        ? &uniqueOnly_
                     : name == "--header"             ? &command_.options.header
                     : name == "--ignore-blanks"      ? &command_.options.ignoreBlanks
                     : name == "--fold-umlauts"       ? &command_.options.foldUmlauts
                     : name == "--ignore-accents"     ? &command_.options.ignoreAccents
                     : name == "--ignore-punctuation" ? &command_.options.ignorePunctuation
                                                      : nullptr;
        // The name is checked before any value, so "--bogus=x" reports the unknown option rather
        // than the value.
        if (flag == nullptr && name != "--help" && name != "--version") {
            return Error("unbekannte Option " + Quoted(name));
        }
        // Flags, --help and --version take no value: "--quiet=1" is refused.
        if (hasValue) {
            return Error("Option " + Quoted(name) + " erwartet keinen Wert");
        }
        if (flag == nullptr) {
            Command answer;
            answer.kind = name == "--help" ? CommandKind::Help : CommandKind::Version;
            return answer;
        }
        *flag = true;
        return std::nullopt;
    }

    // A cluster of short options, e.g. "-c", "-cs tab" or "-stab".
    std::optional<Command> ShortOptions(const std::string& arg)
    {
        // Flag letters set their option and go on. The letters s, k and x take the rest of the
        // cluster as their value, or the next argument when nothing follows, and end the cluster.
        // "-cstab" sets caseSensitive and then separator "tab"; "-cs tab" does the same through
        // NextValue.
        for (size_t k = 1; k < arg.size(); ++k) {
            // 'f' falls through to force in the last branch of the choice below.
            if (arg[k] == 'c' || arg[k] == 'n' || arg[k] == 'f' || arg[k] == 'b' || arg[k] == 'q') {
                (arg[k] == 'c'   ? command_.options.caseSensitive
                 : arg[k] == 'n' ? command_.options.dryRun
                 : arg[k] == 'b' ? command_.options.ignoreBlanks
                 : arg[k] == 'q' ? command_.options.quiet
                                 : command_.options.force) = true;
                continue;
            }
            if (arg[k] != 's' && arg[k] != 'k' && arg[k] != 'x') {
                return Error("unbekannte Option " + Quoted(std::string("-") + arg[k]));
            }
            std::string value = arg.substr(k + 1);
            if (arg[k] == 'x') {
                // Rejects both a missing next argument and an empty one.
                if ((value.empty() && !NextValue(value)) || value.empty()) {
                    return MissingList("-x");
                }
                command_.options.excludeLists.push_back(value);
                return std::nullopt;
            }
            if (arg[k] == 'k') {
                if (value.empty() && !NextValue(value)) {
                    return MissingColumns("-k");
                }
                command_.options.keyColumns = ColumnEntries(value);
                return std::nullopt;
            }
            // Only 's' gets this far.
            if (value.empty() && !NextValue(value)) {
                return MissingName("-s");
            }
            return SetSeparator(value);
        }
        // Every letter was a flag.
        return std::nullopt;
    }

    Command Finish()
    {
        if (files_.empty()) {
            return Error("keine DATEI angegeben");
        }
        if (files_.size() > 1) {
            // Names the first two files, and adds "…" when there are more.
            return Error("nur eine DATEI erlaubt, angegeben: " + Quoted(files_[0]) + ", " +
                         Quoted(files_[1]) + (files_.size() > 2 ? " …" : ""));
        }
        command_.options.file = files_.front();
        // Unique-only keeps no line of a repeated entry, so it cannot also keep the last one.
        if (uniqueOnly_ && keepLast_) {
            return Error("„--unique-only“ behält keine Zeile eines mehrfachen Eintrags: ohne "
                         "„--keep last“ angeben");
        }
        // --unique-only decides the rule when given; otherwise --keep last gives Last, else First.
        command_.options.keep = uniqueOnly_ ? KeepRule::UniqueOnly
                                : keepLast_ ? KeepRule::Last
                                            : KeepRule::First;
        if (undo_) {
            const CliOptions& o = command_.options;
            // memoryLimit != 0 catches any --memory, because ParseByteSize never returns 0 and 0
            // is the default.
            if (o.dryRun || o.caseSensitive || o.separator || !o.removedFile.empty() ||
                !o.similarFile.empty() || !o.chosenLinesFile.empty() ||
                !o.removedNumbersFile.empty() || !o.countsFile.empty() || o.memoryLimit != 0 ||
                keepLast_ || uniqueOnly_ || !o.keyColumns.empty() || o.header || o.ignoreBlanks ||
                o.foldUmlauts || o.ignoreAccents || o.ignorePunctuation ||
                !o.excludeLists.empty()) {
                return Error("Option „--undo“ verträgt sich nur mit „--quiet“ und „--force“");
            }
            command_.kind = CommandKind::Undo;
            return command_;
        }
        // Column checks apply only to runs, after --undo has been handled.
        if (std::optional<Command> wrong = CheckKeyColumns(command_.options)) {
            return *wrong;
        }
        // A search for similar entries writes only its groups, so options that change the list or
        // report removals are refused.
        if (!command_.options.similarFile.empty()) {
            const CliOptions& o = command_.options;
            // The search changes nothing: what would change the list has no
            // place here.
            if (o.dryRun || !o.removedFile.empty() || !o.removedNumbersFile.empty() ||
                !o.countsFile.empty() || !o.excludeLists.empty() || keepLast_ || uniqueOnly_) {
                return Error("Option „--similar“ ändert nichts an der Liste: ohne „--dry-run“, "
                             "„--removed“, „--removed-numbers“, „--counts“, „--exclude“, "
                             "„--keep“ und „--unique-only“ angeben");
            }
            command_.kind = CommandKind::Similar;
        }
        // Removing chosen lines keeps the Run kind. Since similarFile is checked here, --similar
        // together with --remove-lines is refused.
        if (!command_.options.chosenLinesFile.empty()) {
            const CliOptions& o = command_.options;
            // The person chose the lines: no key decides anything.
            if (o.caseSensitive || o.separator || !o.keyColumns.empty() || o.header ||
                o.ignoreBlanks || o.foldUmlauts || o.ignoreAccents || o.ignorePunctuation ||
                keepLast_ || uniqueOnly_ || !o.similarFile.empty() || !o.countsFile.empty() ||
                !o.excludeLists.empty()) {
                return Error(
                    "Option „--remove-lines“ entfernt die genannten Zeilen, ohne zu "
                    "vergleichen: ohne Regeln für den Schlüssel (-c, -s, -k, --header, "
                    "-b, --fold-umlauts, --ignore-accents, --ignore-punctuation, "
                    "--keep, --unique-only) und ohne „--similar“, „--counts“ und „--exclude“ "
                    "angeben");
            }
        }
        return command_;
    }

    // A reference: the vector has to outlive the parser, which holds for the temporary in
    // ParseArguments.
    const std::vector<std::string>& args_;
    // Index of the current argument, shared by Parse and NextValue.
    size_t i_ = 0;
    Command command_;
    // All non-option arguments, in order; Finish needs exactly one.
    std::vector<std::string> files_;
    bool undo_ = false;
    bool keepLast_ = false;   // --keep last
    bool uniqueOnly_ = false; // --unique-only
};

} // namespace

// "512M": from_chars reads 512, the unit is "M", step 2, and the result is 512 << 20 = 536870912.
// Leading signs or spaces and values beyond 64 bits fail in from_chars.
std::optional<uint64_t> ParseByteSize(std::string_view text)
{
    uint64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end == text.data()) {
        return std::nullopt;
    }
    std::string unit(end, text.data() + text.size());
    for (char& c : unit) {
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    // "4GiB" becomes "GIB" and then "G"; "2KB" becomes "KB" and then "K".
    if (unit.ends_with("IB")) {
        unit.resize(unit.size() - 2);
    } else if (unit.size() > 1 && unit.ends_with("B")) {
        unit.pop_back();
    }
    static constexpr std::string_view kUnits = "BKMGT";
    // No unit means bytes; more than one letter left, such as "MM", is refused.
    const size_t step = unit.empty() ? 0 : unit.size() == 1 ? kUnits.find(unit[0]) : kUnits.npos;
    // Zero is refused, and so is any value that would overflow the shift. With T (step 4) the
    // largest accepted value is 2^24 - 1.
    if (step == kUnits.npos || value == 0 || value > (~uint64_t{0} >> (10 * step))) {
        return std::nullopt;
    }
    return value << (10 * step);
}

Command ParseArguments(const std::vector<std::string>& args)
{
    return ArgumentParser(args).Parse();
}

// Only the options that steer comparing and keeping are copied. Output files, dry run, quiet,
// force, memoryLimit and the file name are not part of FilterOptions.
FilterOptions FilterOptionsOf(const CliOptions& options)
{
    FilterOptions filter;
    filter.caseSensitive = options.caseSensitive;
    // Multi-column whenever a separator was given. separatorCode is set only then and otherwise
    // keeps the FilterOptions default.
    filter.multiColumn = options.separator.has_value();
    if (options.separator) {
        filter.separatorCode = options.separator->code();
    }
    filter.keep = options.keep;
    filter.keyColumns = options.keyColumns;
    filter.header = options.header;
    filter.ignoreBlanks = options.ignoreBlanks;
    filter.foldUmlauts = options.foldUmlauts;
    filter.ignoreAccents = options.ignoreAccents;
    filter.ignorePunctuation = options.ignorePunctuation;
    filter.excludeLists = options.excludeLists;
    return filter;
}

} // namespace lk::cli
