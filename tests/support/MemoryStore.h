#pragma once
// The preference store of the tests: it lives in memory and records what is
// done to it.
#include "settings/PrefStore.h"

namespace store {

// The store for tests: keeps the committed values apart from those set since,
// records every read, set and commit, can fail chosen commits and can hold
// values of other types.
class MemoryBackend : public Backend {
public:
    std::optional<QString> text(const QString &key) override;
    void set(const QString &key, const QString &value) override;
    bool commit() override;
    void discardPending() override { values = committed; }
    QString location() const override { return QStringLiteral("memory"); }
    QString lastError() const override { return error; }
    CommitFailure lastFailure() const override { return failure; }
    std::optional<OpenProblem> openProblem() const override { return problem; }

    // Puts a value of any JSON type straight into the committed state.
    void put(const QString &key, const QJsonValue &value);

    QJsonObject values;    // as the program sees them
    QJsonObject committed; // as they would be on disk
    QStringList reads;
    std::vector<std::pair<QString, QString>> sets;
    int commits = 0;           // commits asked for, failed ones included
    std::set<int> failCommits; // 1-based numbers of the commits that fail
    QString error;
    CommitFailure failure = CommitFailure::Other; // what a failed commit reports
    std::optional<OpenProblem> problem;           // what opening it reports
};

} // namespace store
