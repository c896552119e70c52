#pragma once
// Spelling of single words against a Hunspell dictionary.
#include <QHash>
#include <QString>
#include <QStringEncoder>

#include <memory>
#include <mutex>
#include <optional>

class Hunspell;

namespace textarea {

class SpellCheck {
public:
    // Loads the dictionary from its two files. A dictionary that cannot be
    // loaded is no failure: the checker is then unavailable, says so in one
    // journal line, and takes every word for correct.
    SpellCheck(const QString &affPath, const QString &dicPath);
    ~SpellCheck();
    SpellCheck(const SpellCheck &) = delete;
    SpellCheck &operator=(const SpellCheck &) = delete;

    bool isAvailable() const { return m_hunspell != nullptr; }

    // False only for a word the dictionary does not know. A word that the
    // dictionary's character set cannot hold is not judged (true). Any
    // thread: a text built away from the UI thread is checked there.
    bool isCorrect(const QString &word);

    // The system's Polish dictionary, loaded on first use and kept for the
    // whole process. Any thread: loading takes the best part of a second,
    // which a caller while another thread loads it waits for. A journal
    // line about a dictionary that cannot be loaded is written on the UI
    // thread.
    static SpellCheck &polish();
    // The Polish dictionary once loaded, else null; never waits.
    static SpellCheck *loadedPolish();
    // The next polish() loads these files instead (tests).
    static void setPolishDictionaryForTesting(const QString &affPath, const QString &dicPath);

private:
    std::unique_ptr<Hunspell> m_hunspell;
    // To the dictionary's declared character set. Built in place: a moved
    // encoder no longer reports characters it cannot encode.
    std::optional<QStringEncoder> m_encoder;
    QHash<QString, bool> m_answers;
    std::mutex m_lock;
};

} // namespace textarea
