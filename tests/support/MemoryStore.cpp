/*
 * Logs reads and sets; set changes only the pending values, commit copies them into the committed
 * ones, and put writes both at once.
 */
#include "MemoryStore.h"

namespace store {

std::optional<QString> MemoryBackend::text(const QString &key)
{
    reads << key;
    const QJsonValue v = values.value(key);
    if (!v.isString())
        return std::nullopt;
    return v.toString();
}

void MemoryBackend::set(const QString &key, const QString &value)
{
    sets.emplace_back(key, value);
    values.insert(key, value);
}

bool MemoryBackend::commit()
{
    ++commits;
    // Counted before the check, so failCommits {2} fails the second call and leaves committed
    // unchanged.
    if (failCommits.count(commits)) {
        error = QStringLiteral("injected failure of commit ") + QString::number(commits);
        return false;
    }
    committed = values;
    return true;
}

void MemoryBackend::put(const QString &key, const QJsonValue &value)
{
    values.insert(key, value);
    committed.insert(key, value);
}

} // namespace store
