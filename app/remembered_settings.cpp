/*
 * Keeps what the window remembers in one QSettings store in the user scope. The general options
 * and the matching rules shared by every list sit under fixed keys, the rules of single lists in
 * the array "Listen", and the last folder under its own key. ReadRules and WriteRules move the
 * shared rules between FilterOptions and the store, while ListRulesOf and SetListRules carve the
 * per-list part out of a FilterOptions and put it back. Each per-list entry is found by ListKey,
 * and SetRulesOfList rewrites the whole array, the most recently set first.
 */
#include "app/remembered_settings.hpp"

#include "app/dialogs.hpp"

#include <QFileInfo>
#include <QSettings>
#include <QStringList>

#include <utility>

namespace lk::gui {
namespace {

const QString kMultiColumnKey = QStringLiteral("Optionen/MehrereSpalten");
const QString kCaseSensitiveKey = QStringLiteral("Optionen/GrossKleinUnterscheiden");
const QString kSeparatorKey = QStringLiteral("Optionen/Spaltentrenner");
// Written by earlier versions for every list alike; read no more.
const QString kKeyColumnsKey = QStringLiteral("Regeln/Spalten");
const QString kHeaderKey = QStringLiteral("Regeln/Kopfzeile");
const QString kOtherListsKey = QStringLiteral("Regeln/AndereListen");
const QString kBlanksKey = QStringLiteral("Regeln/LeerzeichenUebergehen");
const QString kUmlautsKey = QStringLiteral("Regeln/UmlauteUmschreiben");
const QString kAccentsKey = QStringLiteral("Regeln/AkzenteUebergehen");
const QString kPunctuationKey = QStringLiteral("Regeln/SatzzeichenUebergehen");
const QString kKeepKey = QStringLiteral("Regeln/EsBleibt");

// The rules of each list, the most recently set first.
const QString kListsArray = QStringLiteral("Listen");
const QString kListPathKey = QStringLiteral("Pfad");
const QString kListHeaderKey = QStringLiteral("Kopfzeile");
const QString kListColumnsKey = QStringLiteral("Spalten");
const QString kListOthersKey = QStringLiteral("AndereListen");

// Which line stays, by a word rather than a number: a later rule gets a word
// of its own, and an unknown word leaves the first line.
const std::pair<KeepRule, QString> kKeepWords[] = {
    {KeepRule::First, QStringLiteral("erste")},
    {KeepRule::Last, QStringLiteral("letzte")},
    {KeepRule::UniqueOnly, QStringLiteral("einmalige")},
};

// Reads only the four shared booleans and keep; header, key columns and other lists stay at
// FilterOptions' defaults, since they come from the list's own entry. A missing boolean reads
// false, and a keep word that is missing or matches no entry of kKeepWords leaves rules.keep at
// its default.
FilterOptions ReadRules(const QSettings& settings)
{
    FilterOptions rules;
    rules.ignoreBlanks = settings.value(kBlanksKey, false).toBool();
    rules.foldUmlauts = settings.value(kUmlautsKey, false).toBool();
    rules.ignoreAccents = settings.value(kAccentsKey, false).toBool();
    rules.ignorePunctuation = settings.value(kPunctuationKey, false).toBool();
    const QString keep = settings.value(kKeepKey).toString();
    for (const auto& [rule, word] : kKeepWords) {
        if (keep == word) {
            rules.keep = rule;
        }
    }
    return rules;
}

void WriteRules(QSettings& settings, const FilterOptions& rules)
{
    // Drops the keys once written for all lists alike, so a store that still holds them carries no
    // stale columns, header or other lists.
    for (const QString& key : {kKeyColumnsKey, kHeaderKey, kOtherListsKey}) {
        settings.remove(key);
    }
    settings.setValue(kBlanksKey, rules.ignoreBlanks);
    settings.setValue(kUmlautsKey, rules.foldUmlauts);
    settings.setValue(kAccentsKey, rules.ignoreAccents);
    settings.setValue(kPunctuationKey, rules.ignorePunctuation);
    // A keep value with no word in kKeepWords writes nothing, leaving any word stored earlier in
    // place.
    for (const auto& [rule, word] : kKeepWords) {
        if (rules.keep == rule) {
            settings.setValue(kKeepKey, word);
        }
    }
}

const QString kLastFolderKey = QStringLiteral("Dateiauswahl/LetzterOrdner");

// Where the list at path lives: one list by whatever name or link it is chosen.
QString ListKey(const std::string& path)
{
    // canonicalFilePath follows links and yields an empty string for a path that does not exist;
    // then the absolute path stands in, so a missing file still gets a key.
    const QFileInfo file(PathToQString(path));
    const QString canonical = file.canonicalFilePath();
    return canonical.isEmpty() ? file.absoluteFilePath() : canonical;
}

QStringList Texts(const std::vector<std::string>& paths)
{
    QStringList texts;
    for (const std::string& path : paths) {
        texts.append(PathToQString(path));
    }
    return texts;
}

std::vector<std::string> Paths(const QStringList& texts)
{
    std::vector<std::string> paths;
    for (const QString& text : texts) {
        paths.push_back(PathFromQString(text));
    }
    return paths;
}

struct RememberedList
{
    QString key;
    ListRules rules;
};

// Reads the array in stored order, most recent first. A missing header reads false, and missing
// columns or other lists read as empty; an entry without a path is dropped, since no list could
// match it.
std::vector<RememberedList> ReadLists(QSettings& settings)
{
    std::vector<RememberedList> lists;
    const int count = settings.beginReadArray(kListsArray);
    for (int i = 0; i < count; ++i) {
        settings.setArrayIndex(i);
        RememberedList list;
        list.key = settings.value(kListPathKey).toString();
        list.rules.header = settings.value(kListHeaderKey, false).toBool();
        for (const QString& column : settings.value(kListColumnsKey).toStringList()) {
            list.rules.keyColumns.push_back(column.toStdString());
        }
        list.rules.excludeLists = Paths(settings.value(kListOthersKey).toStringList());
        if (!list.key.isEmpty()) {
            lists.push_back(std::move(list));
        }
    }
    settings.endArray();
    return lists;
}

} // namespace

ListRules ListRulesOf(const FilterOptions& options)
{
    return {options.header, options.keyColumns, options.excludeLists};
}

// Leaves every other field of options as it was.
void SetListRules(FilterOptions& options, const ListRules& rules)
{
    options.header = rules.header;
    options.keyColumns = rules.keyColumns;
    options.excludeLists = rules.excludeLists;
}

// The same organisation and application names as the review window's Settings(), so both write one
// store.
RememberedSettings::RememberedSettings()
    : settings_(std::make_unique<QSettings>(QSettings::NativeFormat, QSettings::UserScope,
                                            QStringLiteral("Tannwerk"),
                                            QStringLiteral("Listenkamm")))
{
}

RememberedSettings::~RememberedSettings() = default;

RememberedOptions RememberedSettings::Options() const
{
    RememberedOptions options;
    options.multiColumn = settings_->value(kMultiColumnKey, options.multiColumn).toBool();
    options.caseSensitive = settings_->value(kCaseSensitiveKey, options.caseSensitive).toBool();
    bool isNumber = false;
    // A stored separator that does not convert to an integer, such as the text x, keeps the
    // default 9 rather than turning into 0.
    const int code = settings_->value(kSeparatorKey, options.separatorCode).toInt(&isNumber);
    if (isNumber) {
        options.separatorCode = code;
    }
    // Only the shared rules are filled here; the per-list fields keep their defaults.
    options.rules = ReadRules(*settings_);
    return options;
}

void RememberedSettings::SetOptions(const RememberedOptions& options)
{
    settings_->setValue(kMultiColumnKey, options.multiColumn);
    settings_->setValue(kCaseSensitiveKey, options.caseSensitive);
    settings_->setValue(kSeparatorKey, options.separatorCode);
    WriteRules(*settings_, options.rules);
    settings_->sync();
}

std::optional<ListRules> RememberedSettings::RulesOfList(const std::string& path) const
{
    // Reads the whole array on every call and returns the first entry whose key matches; through
    // ListKey two names of one file, for instance one through a link, find the same entry.
    const QString key = ListKey(path);
    for (RememberedList& list : ReadLists(*settings_)) {
        if (list.key == key) {
            return std::move(list.rules);
        }
    }
    return std::nullopt;
}

void RememberedSettings::SetRulesOfList(const std::string& path, const ListRules& rules)
{
    const QString key = ListKey(path);
    std::vector<RememberedList> lists = ReadLists(*settings_);
    // Any older entry of this list goes, so a list appears once; empty rules are not put back,
    // which forgets the list.
    std::erase_if(lists, [&key](const RememberedList& list) { return list.key == key; });
    if (!rules.empty()) {
        lists.insert(lists.begin(), {key, rules});
    }
    // With 200 entries stored and a new list set, there are 201, and the last one, the least
    // recently set, is dropped.
    if (lists.size() > static_cast<size_t>(kRememberedLists)) {
        lists.resize(kRememberedLists);
    }
    // The old array goes first: when the new one is shorter, its surplus indices would otherwise
    // linger in the store.
    settings_->remove(kListsArray);
    settings_->beginWriteArray(kListsArray, static_cast<int>(lists.size()));
    for (size_t i = 0; i < lists.size(); ++i) {
        settings_->setArrayIndex(static_cast<int>(i));
        const ListRules& remembered = lists[i].rules;
        settings_->setValue(kListPathKey, lists[i].key);
        settings_->setValue(kListHeaderKey, remembered.header);
        QStringList columns;
        for (const std::string& column : remembered.keyColumns) {
            columns.append(QString::fromStdString(column));
        }
        settings_->setValue(kListColumnsKey, columns);
        settings_->setValue(kListOthersKey, Texts(remembered.excludeLists));
    }
    settings_->endArray();
    settings_->sync();
}

std::string RememberedSettings::LastFolder() const
{
    return PathFromQString(settings_->value(kLastFolderKey).toString());
}

void RememberedSettings::SetLastFolder(const std::string& folder)
{
    settings_->setValue(kLastFolderKey, PathToQString(folder));
    settings_->sync();
}

std::string FolderOf(const std::string& path)
{
    // For /d/kunden.csv this gives /d/, for kunden.csv an empty string, and for /kunden.csv just
    // /.
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

} // namespace lk::gui
