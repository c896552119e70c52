#pragma once
// The program's only way to its stored preferences: texts under text keys,
// numbers passing through as decimal text. Every read and every failed write
// goes to the debug journal.
#include "settings/PrefStore.h"

#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace PREF {

// The store in use; null until init() runs.
extern std::shared_ptr<store::Backend> cfp;

// Opens the store anew into cfp and journals the outcome. Must run before any
// read or write.
void init();

// The stored text as a number, or the default when the key holds no text.
// Raises rt::NilObjectException without a store.
double readDouble(const QString &key, double defaultValue);
// The stored text, or the empty text when the key holds no text.
QString readString(const QString &key);
// The same read, telling an absent key apart from a stored empty text:
// nothing when the key holds no text.
std::optional<QString> readText(const QString &key);
// Store the decimal text of the value (or the text) and make it durable. A
// failure goes to the journal and the system log; the caller goes on.
void write(const QString &key, double value);
void writeString(const QString &key, const QString &value);

// Gathers the writes made while it lives into one durable write of the whole
// store by commit(). Dropped without commit() (a failure on the way), the
// writes are forgotten and the stored file stays as it was.
class Transaction {
public:
    Transaction();
    ~Transaction();
    Transaction(const Transaction &) = delete;
    Transaction &operator=(const Transaction &) = delete;
    // False when the store refused the write (told to the journal and the
    // system log); its reason is the store's lastFailure().
    bool commit();

private:
    std::shared_ptr<store::Backend> m_store;
    bool m_active = false;
};

// The number in a text, read without regard to the locale: leading blanks
// skipped, then a decimal number with an optional sign, fraction and
// exponent; whatever follows is ignored. A text without a number (NaN and
// infinity included) gives 0; a number too large for a double gives the
// largest one with its sign.
double parseNumber(QStringView text);
// The decimal text of a number: plain digits, no exponent, no trailing zeros,
// "0" for minus zero ("461.5", "-25", "1000000").
QString numberText(double value);

// What init() opens: by default the JSON file at store::preferencesPath().
// Tests put another store here; an empty function restores the file.
void setStoreFactoryForTesting(std::function<std::shared_ptr<store::Backend>()> factory);

} // namespace PREF
