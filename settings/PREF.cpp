/*
 * init fills cfp from the test factory or the JSON file, and every read and write reaches it
 * through openStore, which throws while it is null. A write sets the text and commits at once,
 * unless a Transaction is gathering. In that case the key joins g_batch, and a single commit in
 * Transaction::commit covers all the keys gathered. Numbers are stored as numberText's fixed
 * decimal and read back through parseNumber.
 */
#include "PREF.h"

#include "platform/Exceptions.h"
#include "platform/SystemLog.h"
#include "settings/GEMDOS.h"

#include <charconv>
#include <cfloat>
#include <clocale>
#include <cmath>
#include <cstdlib>
#include <locale.h>

namespace PREF {

std::shared_ptr<store::Backend> cfp;

namespace {

std::function<std::shared_ptr<store::Backend>()> &storeFactory()
{
    static std::function<std::shared_ptr<store::Backend>()> f;
    return f;
}

// Writes made while a transaction gathers them wait for its commit.
bool g_gathering = false;
// Keys written since the outermost transaction began, kept only to name them when its commit
// fails.
QStringList g_batch;

store::Backend &openStore(const char *operation)
{
    if (!cfp)
        throw rt::NilObjectException(std::string(operation) + ": the preference store is not open");
    return *cfp;
}

// One journal line per key, then one system-log line with the store's location and its last error.
void reportFailedCommit(const store::Backend &backend, const QStringList &keys)
{
    for (const QString &key : keys)
        GEMDOS::DebugLog(QStringLiteral("Upsik, nie udało się zapisać ") + key + QStringLiteral("."));
    platform::systemLog(
        QStringLiteral("Nie udało się zapisać preferencji w %1: %2").arg(backend.location(), backend.lastError()));
}

void storeText(const char *operation, const QString &key, const QString &text)
{
    store::Backend &backend = openStore(operation);
    // The value is set before the gathering check, so the store keeps it even when the commit
    // waits or fails.
    backend.set(key, text);
    if (g_gathering) {
        g_batch << key;
        return;
    }
    if (!backend.commit())
        reportFailedCommit(backend, {key});
}

bool isDigit(QChar c)
{
    return c >= u'0' && c <= u'9';
}

} // namespace

void init()
{
    const auto &factory = storeFactory();
    // An empty factory falls back to the JSON file; a Transaction still alive keeps the store it
    // copied, not this new one.
    cfp = factory ? factory() : std::make_shared<store::JsonFileBackend>(store::preferencesPath());
    GEMDOS::DebugLog(cfp ? QStringLiteral("Preferencje zostały zainicjowane prawidłowo.")
                         : QStringLiteral("Nie udało się zainicjować preferencji. To źle."));
}

double readDouble(const QString &key, double defaultValue)
{
    const std::optional<QString> stored = openStore("PREF.readDouble").text(key);
    const auto line = [&key](const QString &value) {
        return QStringLiteral("PREF.readDouble: ") + value + QStringLiteral(" (") + key + QStringLiteral(")");
    };
    double result = defaultValue;
    if (stored) {
        GEMDOS::DebugLog(line(*stored));
        // Text without a number gives 0, not the default: a stored "abc" reads as 0.
        result = parseNumber(*stored);
    } else {
        GEMDOS::DebugLog(QStringLiteral("Pozycja ") + key + QStringLiteral(" nie ma wartości, więc przyjmuję ") +
                         numberText(defaultValue));
    }
    // The number read, unless the stored text just said it in the same words.
    if (!stored || numberText(result) != *stored)
        GEMDOS::DebugLog(line(numberText(result)));
    return result;
}

std::optional<QString> readText(const QString &key)
{
    const std::optional<QString> stored = openStore("PREF.readString").text(key);
    if (!stored) {
        GEMDOS::DebugLog(QStringLiteral("Pozycja ") + key + QStringLiteral(" nie ma wartości"));
        return std::nullopt;
    }
    GEMDOS::DebugLog(QStringLiteral("PREF.readString: ") + *stored + QStringLiteral(" (") + key + QStringLiteral(")"));
    return stored;
}

QString readString(const QString &key)
{
    return readText(key).value_or(QString());
}

void write(const QString &key, double value)
{
    storeText("PREF.write", key, numberText(value));
}

void writeString(const QString &key, const QString &value)
{
    storeText("PREF.writeString", key, value);
}

// Copies cfp now, so its commit reaches this store even if init replaces cfp; with a null store
// commit just returns true.
Transaction::Transaction() : m_store(cfp)
{
    // An inner transaction leaves the gathering to the outer one.
    if (!g_gathering) {
        g_gathering = true;
        g_batch.clear();
        m_active = true;
    }
}

Transaction::~Transaction()
{
    // Only the outermost transaction undoes; an inner one dropped early leaves the pending writes
    // to the outer one.
    if (!m_active)
        return;
    g_gathering = false;
    g_batch.clear();
    if (m_store)
        m_store->discardPending();
}

bool Transaction::commit()
{
    if (!m_active)
        return true;
    // Cleared first, so after a commit, whether it succeeded or failed, the destructor discards
    // nothing and a second commit returns true.
    m_active = false;
    g_gathering = false;
    const QStringList keys = std::exchange(g_batch, {});
    // With no key gathered, the store is not touched at all.
    if (m_store && !keys.isEmpty() && !m_store->commit()) {
        reportFailedCommit(*m_store, keys);
        return false;
    }
    return true;
}

double parseNumber(QStringView text)
{
    const qsizetype n = text.size();
    qsizetype i = 0;
    while (i < n && (text[i] == u' ' || text[i] == u'\t'))
        ++i;
    const qsizetype start = i;
    if (i < n && (text[i] == u'+' || text[i] == u'-'))
        ++i;
    qsizetype digits = 0;
    for (; i < n && isDigit(text[i]); ++i)
        ++digits;
    if (i < n && text[i] == u'.')
        for (++i; i < n && isDigit(text[i]); ++i)
            ++digits;
    // A sign or point without digits, such as "-." or the empty text, reads as 0.
    if (digits == 0)
        return 0;
    if (i < n && (text[i] == u'e' || text[i] == u'E')) {
        qsizetype j = i + 1;
        if (j < n && (text[j] == u'+' || text[j] == u'-'))
            ++j;
        const qsizetype expStart = j;
        while (j < n && isDigit(text[j]))
            ++j;
        // An exponent without digits is left out: "2e" and "2e+" read as 2.
        if (j > expStart)
            i = j;
    }
    // Only the scanned span reaches strtod, so "inf", "nan" and hexadecimal
    // forms never count as numbers; the C locale keeps "." the decimal point.
    static const locale_t cLocale = ::newlocale(LC_ALL_MASK, "C", locale_t(nullptr));
    // For "  -12.5e3x" the span is "-12.5e3" and the value is -12500.
    const QByteArray span = text.sliced(start, i - start).toLatin1();
    const double value = ::strtod_l(span.constData(), nullptr, cLocale);
    // "1e999" overflows to infinity and comes back as DBL_MAX with its sign.
    if (std::isinf(value))
        return std::copysign(DBL_MAX, value);
    return value;
}

QString numberText(double value)
{
    // Also catches minus zero, which to_chars would write as "-0".
    if (value == 0)
        return QStringLiteral("0");
    char buffer[400];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed);
    return QString::fromLatin1(buffer, result.ptr - buffer);
}

void setStoreFactoryForTesting(std::function<std::shared_ptr<store::Backend>()> factory)
{
    // Only the next init() uses it; cfp keeps its current store.
    storeFactory() = std::move(factory);
}

} // namespace PREF
