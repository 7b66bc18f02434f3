/*
 * Builds the typed reads and writes of every preferences store on the two virtual calls value()
 * and setValue(), and gives the in-memory store used by tests. Each typed read checks the whole
 * shape and answers absent at the first element of another type, rather than returning part of a
 * value. Dictionary entry writes go through updateValue() as a change of the stored value, so a
 * store shared with other processes can apply them again to fresher contents. The default
 * updateValue() reads once and writes once.
 */
#include "Ploverkit/model/PreferencesStore.h"

#include <QJsonArray>

namespace ploverkit {

namespace {

// An array with one non-text element, such as ["a", 1], is absent as a whole, not read as ["a"].
std::optional<QStringList> stringListFromJson(const QJsonValue& value) {
    if (!value.isArray())
        return std::nullopt;
    QStringList list;
    const QJsonArray array = value.toArray();
    list.reserve(array.size());
    for (const QJsonValue& element : array) {
        if (!element.isString())
            return std::nullopt;
        list.append(element.toString());
    }
    return list;
}

// Used by every write of a text list, so stored lists always contain texts only.
QJsonArray jsonFromStringList(const QStringList& list) {
    QJsonArray array;
    for (const QString& text : list)
        array.append(text);
    return array;
}

} // namespace

// Absent for any non-text value, including an undefined (missing) key and a JSON null.
std::optional<QString> PreferencesStore::stringValue(const QString& key) const {
    const QJsonValue stored = value(key);
    if (!stored.isString())
        return std::nullopt;
    return stored.toString();
}

std::optional<QStringList> PreferencesStore::stringListValue(const QString& key) const {
    return stringListFromJson(value(key));
}

std::optional<bool> PreferencesStore::boolValue(const QString& key) const {
    const QJsonValue stored = value(key);
    if (!stored.isBool())
        return std::nullopt;
    return stored.toBool();
}

// A single non-text value makes the whole dictionary absent. For example, {"x": "a", "y": true}
// reads as none.
std::optional<QMap<QString, QString>> PreferencesStore::stringDictionary(const QString& key) const {
    const QJsonValue stored = value(key);
    if (!stored.isObject())
        return std::nullopt;
    QMap<QString, QString> dictionary;
    const QJsonObject object = stored.toObject();
    for (auto it = object.begin(); it != object.end(); ++it) {
        if (!it.value().isString())
            return std::nullopt;
        dictionary.insert(it.key(), it.value().toString());
    }
    return dictionary;
}

// Each value must pass stringListFromJson, so a value of [] is an empty list, while "a" or [1]
// makes the whole dictionary absent.
std::optional<QMap<QString, QStringList>>
PreferencesStore::stringListDictionary(const QString& key) const {
    const QJsonValue stored = value(key);
    if (!stored.isObject())
        return std::nullopt;
    QMap<QString, QStringList> dictionary;
    const QJsonObject object = stored.toObject();
    for (auto it = object.begin(); it != object.end(); ++it) {
        auto list = stringListFromJson(it.value());
        if (!list)
            return std::nullopt;
        dictionary.insert(it.key(), *list);
    }
    return dictionary;
}

// Only the one entry is checked: {"p": ["a"], "q": 5} gives ["a"] for entry "p" even though "q"
// has another shape.
std::optional<QStringList> PreferencesStore::stringListEntry(const QString& key,
                                                             const QString& entry) const {
    const QJsonValue stored = value(key);
    if (!stored.isObject())
        return std::nullopt;
    return stringListFromJson(stored.toObject().value(entry));
}

void PreferencesStore::setString(const QString& key, const QString& text) {
    setValue(key, text);
}

void PreferencesStore::setStringList(const QString& key, const QStringList& list) {
    setValue(key, jsonFromStringList(list));
}

void PreferencesStore::setBool(const QString& key, bool flag) {
    setValue(key, flag);
}

// An empty text maps to Undefined, which setDictionaryEntryValue turns into removing the entry, so
// an empty entry is never stored.
void PreferencesStore::setDictionaryEntry(const QString& key, const QString& entry,
                                          const QString& text) {
    setDictionaryEntryValue(key, entry,
                            text.isEmpty() ? QJsonValue(QJsonValue::Undefined) : QJsonValue(text));
}

// An empty list likewise removes the entry, so no entry holds [].
void PreferencesStore::setDictionaryEntry(const QString& key, const QString& entry,
                                          const QStringList& list) {
    setDictionaryEntryValue(key, entry,
                            list.isEmpty() ? QJsonValue(QJsonValue::Undefined)
                                           : QJsonValue(jsonFromStringList(list)));
}

void PreferencesStore::setDictionaryEntryValue(const QString& key, const QString& entry,
                                               const QJsonValue& entryValue) {
    // Start from what is stored, not from a typed read, so that entries of other folders
    // survive even when they have a shape this version does not expect.
    updateValue(key, [entry, entryValue](const QJsonValue& stored) {
        // toObject() gives an empty object for anything that is not an object, so a missing key or
        // an odd shape starts a fresh dictionary.
        QJsonObject dictionary = stored.toObject();
        if (entryValue.isUndefined())
            dictionary.remove(entry);
        else
            dictionary.insert(entry, entryValue);
        return QJsonValue(dictionary);
    });
}

// Not one step across processes: a concurrent write between value() and setValue() is lost here.
// Stores shared between processes override it.
void PreferencesStore::updateValue(const QString& key,
                                   const std::function<QJsonValue(const QJsonValue&)>& change) {
    setValue(key, change(value(key)));
}

QJsonValue MemoryPreferencesStore::value(const QString& key) const {
    return values_.value(key);
}

// Undefined means removal, which matches the rule every store follows for setValue.
void MemoryPreferencesStore::setValue(const QString& key, const QJsonValue& newValue) {
    if (newValue.isUndefined())
        values_.remove(key);
    else
        values_.insert(key, newValue);
}

} // namespace ploverkit
