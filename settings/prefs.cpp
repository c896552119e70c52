#include "prefs.h"

#include "platform/Screens.h"
#include "platform/SystemLog.h"
#include "settings/AESTable.h"
#include "settings/PREF.h"

#include <QFileInfo>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace prefs {

Model g;

namespace {

// ------------------------------------------------------------ the settings

enum class Reset {
    ToDefault, // the reset gives it its load default
    Keeps,     // the reset leaves it alone
};

struct Setting {
    QStringView key;
    bool Model::*flag;           // a switch ...
    std::int64_t Model::*number; // ... or the font size
    double loadDefault;          // taken when the key holds no text; 1 = on, 0 = off
    Reset reset;
    int saveRank; // place in the save, 0 = never saved
};

// Every switch and the font size, in the order the load reads them.
const Setting kSettings[] = {
    // key                   switch or number                                 load  reset              save
    {u"spinajZnaki", &Model::spinajZnaki, nullptr, 1, Reset::ToDefault, 1},
    {u"zawszeŁącz", &Model::zawszeŁącz, nullptr, 1, Reset::ToDefault, 2},
    {u"usuwajTwardeSpacje", &Model::usuwajTwardeSpacje, nullptr, 0, Reset::ToDefault, 3},
    {u"używajNBSP", &Model::używajNBSP, nullptr, 0, Reset::ToDefault, 4},
    {u"afterNumbers", &Model::afterNumbers, nullptr, 0, Reset::ToDefault, 5},
    {u"afterVariables", &Model::afterVariables, nullptr, 0, Reset::ToDefault, 6},
    {u"varA", &Model::varA, nullptr, 1, Reset::ToDefault, 7},
    {u"varB", &Model::varB, nullptr, 1, Reset::ToDefault, 8},
    {u"onlyAfterOgonki", &Model::onlyAfterOgonki, nullptr, 0, Reset::ToDefault, 9},
    {u"fixCase", &Model::fixCase, nullptr, 0, Reset::ToDefault, 10},
    {u"fixWifiCase", &Model::fixWifiCase, nullptr, 0, Reset::Keeps, 11},
    {u"nonbreakingHyphen", &Model::nonbreakingHyphen, nullptr, 1, Reset::ToDefault, 15},
    {u"watchForPhrases", &Model::watchForPhrases, nullptr, 0, Reset::ToDefault, 12},
    {u"fontSize", nullptr, &Model::fontSize, 13, Reset::ToDefault, 16},
    {u"underlineMistakes", &Model::underlineMistakes, nullptr, 0, Reset::ToDefault, 0},
    {u"modifyPhrases", &Model::modifyPhrases, nullptr, 0, Reset::ToDefault, 13},
    {u"ignoreHTML", &Model::ignoreHTML, nullptr, 1, Reset::ToDefault, 14},
    {u"hideWindow", &Model::hideWindow, nullptr, 0, Reset::ToDefault, 0},
    {u"checkForUpdates", &Model::sprawdzajUaktualnienia, nullptr, 1, Reset::ToDefault, 17},
};

struct List {
    QStringView prefix; // key of entry i: prefix followed by i
    QStringList Model::*entries;
    QStringList defaults; // when the first stored entry is missing or empty
    bool resetToDefaults;
};

const List kLists[] = {
    {u"fraza-",
     &Model::frazy,
     {QStringLiteral("Apple ID"), QStringLiteral("Apple Pay"), QStringLiteral("Apple Watch"),
      QStringLiteral("Formuła 1"), QStringLiteral("Meta Quest Pro"), QStringLiteral("QOR Player")},
     true},
    {u"nonbreaking-hyphen-",
     &Model::wifi,
     {QStringLiteral("Wi-Fi"), QStringLiteral("USB-C"), QStringLiteral("SMS-y"), QStringLiteral("SMS-a"),
      QStringLiteral("SMS-ów")},
     true},
    {u"warning-phrase-", &Model::warning, {QStringLiteral("napewno"), QStringLiteral("na prawdę")}, false},
};

constexpr QStringView kPairSourcePrefix = u"modify-phrase-src-";
constexpr QStringView kPairTargetPrefix = u"modify-phrase-tgt-";

// ------------------------------------------------------------ window geometry

constexpr QStringView kPrefsX = u"window-prefs-x";
constexpr QStringView kPrefsY = u"window-prefs-y";
constexpr QStringView kHelpX = u"window-help-x";
constexpr QStringView kHelpY = u"window-help-y";
constexpr QStringView kMainX = u"window-main-x";
constexpr QStringView kMainY = u"window-main-y";
constexpr QStringView kMainW = u"window-main-w";
constexpr QStringView kMainH = u"window-main-h";

constexpr std::int64_t kPrefsWidth = 517, kPrefsHeight = 166;
constexpr std::int64_t kMainMinWidth = 700, kMainMinHeight = 342;
constexpr std::int64_t kMainLeft = 30, kMainTop = 70;

// ------------------------------------------------------------ helpers

// Cut toward zero (1.9 gives 1, -1.7 gives -1), held inside the 64-bit range.
std::int64_t truncated(double v)
{
    constexpr double limit = 9.2e18;
    if (std::isnan(v))
        return 0;
    return static_cast<std::int64_t>(std::trunc(std::clamp(v, -limit, limit)));
}

double read(QStringView key, double defaultValue)
{
    return PREF::readDouble(key.toString(), defaultValue);
}

QString indexedKey(QStringView prefix, int i)
{
    return prefix.toString() + QString::number(i);
}

void assign(Model &m, const Setting &s, std::int64_t value)
{
    if (s.flag)
        m.*s.flag = value != 0;
    else
        m.*s.number = value;
}

double valueOf(const Model &m, const Setting &s)
{
    if (s.flag)
        return m.*s.flag ? 1 : 0;
    return static_cast<double>(m.*s.number);
}

std::vector<const Setting *> inSaveOrder()
{
    std::vector<const Setting *> out;
    for (const Setting &s : kSettings)
        if (s.saveRank > 0)
            out.push_back(&s);
    std::sort(out.begin(), out.end(), [](const Setting *a, const Setting *b) { return a->saveRank < b->saveRank; });
    return out;
}

// Centred on the whole main screen; the halves may end in .5.
double prefsDefaultX(const platform::ScreenInfo &s0)
{
    return s0.width * 0.5 - kPrefsWidth * 0.5;
}

double prefsDefaultY(const platform::ScreenInfo &s0)
{
    return s0.height * 0.5 - kPrefsHeight * 0.5;
}

// Where a first start puts each window, on the screen given: the places
// the load takes when the store holds none. A window whose remembered
// place lies on no screen goes there.
void setFirstPlaces()
{
    AES::firstPlace(AES::kWinMain) = [](const platform::ScreenInfo &s, std::int64_t, std::int64_t) {
        return platform::Point{s.left + kMainLeft, s.top + kMainTop};
    };
    AES::firstPlace(AES::kWinPrefs) = [](const platform::ScreenInfo &s, std::int64_t, std::int64_t) {
        return platform::Point{s.left + truncated(prefsDefaultX(s)), s.top + truncated(prefsDefaultY(s))};
    };
    // The bottom-right corner of the screen's available area.
    AES::firstPlace(AES::kWinHelp) = [](const platform::ScreenInfo &s, std::int64_t width, std::int64_t height) {
        return platform::Point{s.availableLeft + s.availableWidth - width, s.availableTop + s.availableHeight - height};
    };
}

// Appends the stored entries up to the first missing or empty one. Only a
// list of which the store holds nothing at all (a first start) takes its
// defaults: a list saved empty stays empty. The reset puts the defaults
// back by itself.
void loadList(QStringList &entries, const List &list)
{
    for (int i = 0; i < kListSlots; ++i) {
        const std::optional<QString> entry = PREF::readText(indexedKey(list.prefix, i));
        if (!entry && i == 0)
            entries << list.defaults;
        if (!entry || entry->isEmpty())
            return;
        entries << *entry;
    }
}

// What opening the store reported at the last load.
std::optional<store::OpenProblem> g_loadProblem;

// Entry i of the stored list, or the empty text past its end.
QString slot(const QStringList &entries, int i)
{
    return i < entries.size() ? entries.at(i) : QString();
}

} // namespace

void wczytaj()
{
    PREF::init();
    g_loadProblem = PREF::cfp ? PREF::cfp->openProblem() : std::nullopt;
    const platform::ScreenInfo s0 = platform::screens().at(0);
    const std::int64_t help = AES::kWinHelp;
    setFirstPlaces();

    AES::w(AES::kWinPrefs) = kPrefsWidth;
    AES::h(AES::kWinPrefs) = kPrefsHeight;
    AES::x(AES::kWinPrefs) = truncated(read(kPrefsX, prefsDefaultX(s0)));
    AES::y(AES::kWinPrefs) = truncated(read(kPrefsY, prefsDefaultY(s0)));

    // Bottom-right corner of the main screen's available area.
    AES::w(help) = 600;
    AES::h(help) = 520;
    AES::x(help) = truncated(read(kHelpX, static_cast<double>(s0.availableLeft + s0.availableWidth - AES::w(help))));
    AES::y(help) = truncated(read(kHelpY, static_cast<double>(s0.availableTop + s0.availableHeight - AES::h(help))));

    AES::w(AES::kWinMain) = truncated(read(kMainW, kMainMinWidth));
    AES::h(AES::kWinMain) = truncated(read(kMainH, kMainMinHeight));
    AES::x(AES::kWinMain) = truncated(read(kMainX, kMainLeft));
    AES::y(AES::kWinMain) = truncated(read(kMainY, kMainTop));
    AES::w(AES::kWinMain) = std::max(AES::w(AES::kWinMain), kMainMinWidth);
    AES::h(AES::kWinMain) = std::max(AES::h(AES::kWinMain), kMainMinHeight);

    for (const Setting &s : kSettings)
        assign(g, s, truncated(read(s.key, s.loadDefault)));

    for (const List &list : kLists)
        loadList(g.*list.entries, list);

    for (int i = 0; i < kListSlots; ++i) {
        const QString source = PREF::readString(indexedKey(kPairSourcePrefix, i));
        const QString target = PREF::readString(indexedKey(kPairTargetPrefix, i));
        if (source.isEmpty() || target.isEmpty())
            break;
        g.modifySource << source;
        g.modifyTarget << target;
    }

    // Settings that could not be read were not loaded: the save must not
    // put the defaults in their place.
    g.wczytane = !(g_loadProblem && g_loadProblem->kind == store::OpenProblem::Kind::Unreadable);
}

std::optional<AES::AlertDefinition> loadAlert()
{
    if (!g_loadProblem)
        return std::nullopt;
    const store::OpenProblem &p = *g_loadProblem;
    AES::AlertDefinition alert;
    alert.icon = 1;
    alert.message = QStringLiteral("Nie udało się odczytać ustawień.");
    alert.captions = QStringList{QStringLiteral("OK")};
    switch (p.kind) {
    case store::OpenProblem::Kind::Unreadable:
        alert.explanation = QStringLiteral("Plik ustawień „%1” pozostał nietknięty. Do końca tej sesji obowiązują "
                                           "ustawienia domyślne, a\u00A0zmiany ustawień nie zostaną zapisane.")
                                .arg(p.path);
        break;
    case store::OpenProblem::Kind::MovedAside:
        alert.explanation = QStringLiteral("Plik ustawień był uszkodzony. Został zachowany jako „%1”, "
                                           "a\u00A0obowiązują teraz ustawienia domyślne.")
                                .arg(p.keptAs);
        break;
    }
    return alert;
}

AES::AlertDefinition saveAlert(const SaveProblem &problem)
{
    using store::CommitFailure;
    const QString folder = QFileInfo(problem.path).absolutePath();
    QString why;
    switch (problem.failure) {
    case CommitFailure::NoSpace:
        why = QStringLiteral("Na dysku, na którym leży folder ustawień „%1”, nie ma wolnego miejsca.").arg(folder);
        break;
    case CommitFailure::NoPermission:
        why = QStringLiteral("Brak uprawnień do zapisu w\u00A0folderze ustawień „%1”.").arg(folder);
        break;
    case CommitFailure::ReadOnly:
        why = QStringLiteral("Folder ustawień „%1” leży na dysku dostępnym tylko do odczytu.").arg(folder);
        break;
    case CommitFailure::NotAFolder:
        why = QStringLiteral("W\u00A0miejscu folderu ustawień „%1” (albo folderu, w\u00A0którym ma on leżeć) "
                             "jest plik.")
                  .arg(folder);
        break;
    case CommitFailure::NoFolder:
        why = QStringLiteral("Folderu ustawień „%1” nie ma i\u00A0nie da się go utworzyć (na przykład "
                             "dowiązanie prowadzi do folderu, którego nie ma).")
                  .arg(folder);
        break;
    case CommitFailure::Unreadable:
        why = QStringLiteral("Pliku ustawień „%1” nie udało się odczytać, więc nie zostanie nadpisany.")
                  .arg(problem.path);
        break;
    case CommitFailure::None:
    case CommitFailure::Other:
        why = QStringLiteral("Zapis pliku „%1” się nie powiódł (%2).").arg(problem.path, problem.detail);
        break;
    }
    AES::AlertDefinition alert;
    alert.icon = 1;
    alert.message = QStringLiteral("Nie udało się zapisać ustawień.");
    alert.explanation = why + QStringLiteral(" Usuń przyczynę i\u00A0spróbuj ponownie albo zakończ program bez "
                                             "zapisywania: zmiany ustawień z\u00A0tej sesji przepadną, "
                                             "a\u00A0poprzednio zapisane ustawienia pozostaną bez zmian.");
    alert.captions = QStringList{QStringLiteral("Spróbuj ponownie"), QStringLiteral("Zakończ bez zapisywania")};
    return alert;
}

std::optional<SaveProblem> zapisz()
{
    if (!g.wczytane) {
        platform::systemLog(QStringLiteral("Preferencje nie zostały wczytane w całości, więc ich nie zapisuję, aby ich "
                                           "nie uszkodzić! Wychodzę\u00A0po cichu, nie ma mnie i nigdy nie było."));
        return std::nullopt;
    }
    PREF::init();
    // One durable write of everything at the end: a failure on the way
    // leaves the stored settings as they were, never half old, half new.
    PREF::Transaction transaction;

    PREF::write(kPrefsX.toString(), AES::x(AES::kWinPrefs));
    PREF::write(kPrefsY.toString(), AES::y(AES::kWinPrefs));
    PREF::write(kMainW.toString(), AES::w(AES::kWinMain));
    PREF::write(kMainH.toString(), AES::h(AES::kWinMain));
    PREF::write(kMainX.toString(), AES::x(AES::kWinMain));
    PREF::write(kMainY.toString(), AES::y(AES::kWinMain));

    for (const Setting *s : inSaveOrder())
        PREF::write(s->key.toString(), valueOf(g, *s));

    // Empty entries and pairs with an empty side would end their list at the
    // next load and lose everything after them, so they are left out and the
    // rest is packed from index 0.
    for (const List &list : kLists) {
        QStringList kept = g.*list.entries;
        kept.removeAll(QString());
        for (int i = 0; i < kListSlots; ++i)
            PREF::writeString(indexedKey(list.prefix, i), slot(kept, i));
    }

    QStringList sources, targets;
    const qsizetype pairs = std::min(g.modifySource.size(), g.modifyTarget.size());
    for (qsizetype i = 0; i < pairs; ++i) {
        if (!g.modifySource.at(i).isEmpty() && !g.modifyTarget.at(i).isEmpty()) {
            sources << g.modifySource.at(i);
            targets << g.modifyTarget.at(i);
        }
    }
    for (int i = 0; i < kListSlots; ++i) {
        PREF::writeString(indexedKey(kPairSourcePrefix, i), slot(sources, i));
        PREF::writeString(indexedKey(kPairTargetPrefix, i), slot(targets, i));
    }

    if (transaction.commit())
        return std::nullopt;
    const store::Backend &stored = *PREF::cfp;
    return SaveProblem{stored.lastFailure(), stored.location(), stored.lastError()};
}

void wyzeruj()
{
    for (const List &list : kLists)
        if (list.resetToDefaults)
            g.*list.entries = list.defaults;
    // Memory only, so the order of the assignments cannot be seen.
    for (const Setting &s : kSettings)
        if (s.reset == Reset::ToDefault)
            assign(g, s, truncated(s.loadDefault));

    const platform::ScreenInfo s0 = platform::screens().at(0);
    const std::int64_t help = AES::kWinHelp;

    AES::w(AES::kWinPrefs) = kPrefsWidth;
    AES::h(AES::kWinPrefs) = kPrefsHeight;
    AES::x(AES::kWinPrefs) = truncated(prefsDefaultX(s0));
    AES::y(AES::kWinPrefs) = truncated(prefsDefaultY(s0));

    // Not the load's size and corner: wider, taller, against the right edge
    // of the whole screen.
    AES::w(help) = 740;
    AES::h(help) = 557;
    AES::x(help) = s0.width - AES::w(help);
    AES::y(help) = s0.availableHeight - AES::h(help);

    AES::w(AES::kWinMain) = kMainMinWidth;
    AES::h(AES::kWinMain) = 398;
    AES::x(AES::kWinMain) = kMainLeft;
    AES::y(AES::kWinMain) = kMainTop;

    g.wczytane = true;
}

} // namespace prefs
