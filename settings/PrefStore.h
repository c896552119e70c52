#pragma once
// Where the preferences live: a store of text values under text keys. The
// program uses the JSON file in the user's config folder; tests put a store
// of their own in its place.
#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <optional>
#include <set>
#include <utility>
#include <vector>

namespace store {

// What went wrong while the store opened, for the user to hear once.
struct OpenProblem {
    enum class Kind {
        Unreadable, // the file is there but could not be read: left as it is, never written over
        MovedAside, // the file was read but holds no settings: kept under another name
    };
    Kind kind;
    QString path;   // the preferences file
    QString keptAs; // where a file moved aside now is
};

// Why a commit did not reach the disk, as far as the user can act on it.
enum class CommitFailure {
    None,
    NoSpace,      // the disk (or the user's quota) is full
    NoPermission, // the folder or the file may not be written
    ReadOnly,     // the folder lies on a file system mounted read-only
    NotAFolder,   // a plain file stands where the folder (or one above it) should be
    NoFolder,     // the folder is missing and cannot be made (a link leads to a missing folder)
    Unreadable,   // the file could not be read at start and is never written over
    Other,
};

// The failure an errno of a file operation stands for.
CommitFailure failureOfErrno(int err);

class Backend {
public:
    virtual ~Backend() = default;
    // The text stored under the key; nothing when the key is absent or holds
    // a value of another type.
    virtual std::optional<QString> text(const QString &key) = 0;
    // Sets the value in memory; commit() makes it durable.
    virtual void set(const QString &key, const QString &value) = 0;
    // Writes every value out at once, whole or not at all. False on failure,
    // with the reason in lastError().
    virtual bool commit() = 0;
    // Forgets the values set since the last successful commit.
    virtual void discardPending() = 0;
    // Where the values live, for log lines.
    virtual QString location() const = 0;
    virtual QString lastError() const = 0;
    // Why the last commit failed; None after one that succeeded.
    virtual CommitFailure lastFailure() const { return CommitFailure::Other; }
    // What went wrong while the store opened; nothing when all went well.
    virtual std::optional<OpenProblem> openProblem() const { return std::nullopt; }
};

// $XDG_CONFIG_HOME/pl.riraza.Spinacz/preferences.json, or the same below
// $HOME/.config when the variable is unset, empty or not an absolute path.
QString preferencesPath();

// One JSON object of keys to texts. Values of other types that another tool
// put there are kept as they are and read as absent. A file that is read but
// does not hold a JSON object is renamed aside with a time stamp (never
// deleted) and the store starts empty. A file that is there but cannot be
// read (no permission, an input/output error, not a regular file) is left as
// it is: the store starts empty and refuses every commit, so nothing is
// written over it. Either way the system log is told and openProblem() says
// what happened. A preferences file that is a symbolic link is read and
// written through the link.
class JsonFileBackend : public Backend {
public:
    explicit JsonFileBackend(QString path);

    std::optional<QString> text(const QString &key) override;
    void set(const QString &key, const QString &value) override;
    // Temporary file beside the file the link (if any) leads to, fsync,
    // rename over that file, fsync of its folder. Temporary files that an
    // earlier save left behind when it died are removed first.
    bool commit() override;
    void discardPending() override;
    QString location() const override { return m_path; }
    QString lastError() const override { return m_error; }
    CommitFailure lastFailure() const override { return m_failure; }
    std::optional<OpenProblem> openProblem() const override { return m_problem; }

private:
    bool fail(CommitFailure failure, const QString &error);
    void load();
    void unreadable(const QString &reason);
    void moveAside(const QString &reason);

    QString m_path;
    QJsonObject m_values;
    QJsonObject m_committed;
    QString m_error;
    CommitFailure m_failure = CommitFailure::None;
    std::optional<OpenProblem> m_problem;
};

} // namespace store
