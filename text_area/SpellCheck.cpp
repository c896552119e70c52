#include "text_area/SpellCheck.h"

#include "platform/ThreadHandOver.h"
#include "settings/GEMDOS.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QThread>

#include <hunspell.hxx>

#include <atomic>
#include <utility>

namespace textarea {

namespace {

QString g_polishAff = QStringLiteral("/usr/share/hunspell/pl_PL.aff");
QString g_polishDic = QStringLiteral("/usr/share/hunspell/pl_PL.dic");
// Held while the Polish dictionary loads or is replaced.
std::mutex g_polishLock;
// Loaded once and kept to the program's end, never destroyed as it exits: a
// load still under way on the pool then would find it gone.
SpellCheck *g_polish = nullptr;
std::atomic<SpellCheck *> g_loadedPolish = nullptr;

// Answers kept before the cache starts afresh; a long text repeats its words.
constexpr qsizetype kCachedAnswers = 200000;

bool readable(const QString &path)
{
    const QFileInfo info(path);
    return info.isFile() && info.isReadable();
}

// The journal is the UI thread's: a line from another thread goes there.
void journal(const QString &line)
{
    QCoreApplication *app = QCoreApplication::instance();
    if (!app || QThread::currentThread() == app->thread())
        GEMDOS::DebugLog(line);
    else
        platform::runOn(app, [line] { GEMDOS::DebugLog(line); });
}

} // namespace

SpellCheck::SpellCheck(const QString &affPath, const QString &dicPath)
{
    if (!readable(affPath) || !readable(dicPath)) {
        journal(QStringLiteral("Sprawdzanie pisowni: brak słownika ") + dicPath);
        return;
    }
    auto hunspell = std::make_unique<Hunspell>(QFile::encodeName(affPath).constData(),
                                               QFile::encodeName(dicPath).constData());
    const std::string &encoding = hunspell->get_dict_encoding();
    m_encoder.emplace(encoding.c_str());
    if (!m_encoder->isValid()) {
        journal(QStringLiteral("Sprawdzanie pisowni: nieznane kodowanie słownika ") + QString::fromStdString(encoding));
        return;
    }
    m_hunspell = std::move(hunspell);
}

SpellCheck::~SpellCheck() = default;

bool SpellCheck::isCorrect(const QString &word)
{
    if (!m_hunspell || word.isEmpty())
        return true;
    const std::lock_guard lock(m_lock);
    if (const auto known = m_answers.constFind(word); known != m_answers.constEnd())
        return *known;
    m_encoder->resetState();
    const QByteArray bytes = m_encoder->encode(word);
    const bool correct = m_encoder->hasError() || m_hunspell->spell(bytes.toStdString());
    if (m_answers.size() >= kCachedAnswers)
        m_answers.clear();
    m_answers.insert(word, correct);
    return correct;
}

SpellCheck &SpellCheck::polish()
{
    if (SpellCheck *loaded = loadedPolish())
        return *loaded;
    const std::lock_guard lock(g_polishLock);
    if (!g_polish) {
        g_polish = new SpellCheck(g_polishAff, g_polishDic);
        g_loadedPolish.store(g_polish, std::memory_order_release);
    }
    return *g_polish;
}

SpellCheck *SpellCheck::loadedPolish()
{
    return g_loadedPolish.load(std::memory_order_acquire);
}

void SpellCheck::setPolishDictionaryForTesting(const QString &affPath, const QString &dicPath)
{
    const std::lock_guard lock(g_polishLock);
    g_polishAff = affPath;
    g_polishDic = dicPath;
    g_loadedPolish.store(nullptr);
    delete std::exchange(g_polish, nullptr);
}

} // namespace textarea
