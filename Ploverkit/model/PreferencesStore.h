#pragma once

#include <QJsonObject>
#include <QJsonValue>
#include <QLatin1StringView>
#include <QMap>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>
#include <utility>

namespace ploverkit {

// The keys the application keeps its preferences under.
namespace preferenceKeys {
// List of folder paths, most recent first.
inline constexpr QLatin1StringView recentProjectPaths{"recentProjectPaths"};
// The text "denied", or no entry.
inline constexpr QLatin1StringView agentPermission{"agentPermission"};
// Folder path → raw text of the package manager chosen by hand.
inline constexpr QLatin1StringView managerOverrides{"managerOverrides"};
// Folder path → script names in display order.
inline constexpr QLatin1StringView scriptOrderByProject{"scriptOrderByProject"};
// Folder path → hidden script names, sorted.
inline constexpr QLatin1StringView hiddenScriptsByProject{"hiddenScriptsByProject"};
// Text: the address of the update feed.
inline constexpr QLatin1StringView updateFeedURL{"PloverkitUpdateFeedURL"};
} // namespace preferenceKeys

// A persistent key-value store of texts, lists of texts, Booleans and dictionaries of
// those, the application's user defaults. Used on the main thread only.
//
// Reads are typed and forgiving: a value stored with another shape than the one asked for
// reads as absent. Writes replace only their own key; a dictionary entry write replaces
// only its own entry.
class PreferencesStore {
public:
    virtual ~PreferencesStore() = default;

    // The stored value, undefined when the key is absent.
    virtual QJsonValue value(const QString& key) const = 0;
    // Stores `value` under `key`; an undefined value removes the key.
    virtual void setValue(const QString& key, const QJsonValue& value) = 0;
    // Stores `change` of the value under `key` as one step; a store shared with other
    // processes passes the value stored now, not the one it read earlier, and may apply the
    // change again later (to what is stored then), so it must depend on its argument alone.
    virtual void updateValue(const QString& key,
                             const std::function<QJsonValue(const QJsonValue&)>& change);

    // Why this copy's latest changes couldn't be saved, one sentence for the person; none
    // while everything is saved. The changes stay in effect meanwhile.
    virtual std::optional<QString> saveProblem() const { return std::nullopt; }

    // Called on the main thread after another process changed stored values, with their
    // keys; the new values read through this store already.
    std::function<void(const QStringList& keys)> onChangedElsewhere;
    // Called on the main thread when saveProblem() changed, and when one more change
    // couldn't be saved for the same reason.
    std::function<void()> onSaveProblem;

    void remove(const QString& key) { setValue(key, QJsonValue(QJsonValue::Undefined)); }

    std::optional<QString> stringValue(const QString& key) const;
    // Absent unless the value is a list whose every element is a text.
    std::optional<QStringList> stringListValue(const QString& key) const;
    std::optional<bool> boolValue(const QString& key) const;
    // Absent unless the value is a dictionary whose every value is a text.
    std::optional<QMap<QString, QString>> stringDictionary(const QString& key) const;
    // Absent unless the value is a dictionary whose every value is a list of texts.
    std::optional<QMap<QString, QStringList>> stringListDictionary(const QString& key) const;
    // One entry of the dictionary under `key`, when that entry is a list of texts; other
    // entries may have any shape.
    std::optional<QStringList> stringListEntry(const QString& key, const QString& entry) const;

    void setString(const QString& key, const QString& text);
    void setStringList(const QString& key, const QStringList& list);
    void setBool(const QString& key, bool flag);

    // Replaces the entry `entry` of the dictionary under `key`, or removes the entry when
    // the given value is empty. Every other entry is kept as stored, whatever its shape;
    // when the stored value is no dictionary, the write starts from an empty one.
    void setDictionaryEntry(const QString& key, const QString& entry, const QString& text);
    void setDictionaryEntry(const QString& key, const QString& entry, const QStringList& list);

protected:
    PreferencesStore() = default;
    PreferencesStore(const PreferencesStore&) = default;
    PreferencesStore& operator=(const PreferencesStore&) = default;

private:
    void setDictionaryEntryValue(const QString& key, const QString& entry, const QJsonValue& value);
};

// A store that lives in memory only, for tests.
class MemoryPreferencesStore final : public PreferencesStore {
public:
    MemoryPreferencesStore() = default;
    explicit MemoryPreferencesStore(QJsonObject values)
        : values_(std::move(values)) {}

    QJsonValue value(const QString& key) const override;
    void setValue(const QString& key, const QJsonValue& value) override;

    const QJsonObject& values() const { return values_; }

private:
    QJsonObject values_;
};

} // namespace ploverkit
