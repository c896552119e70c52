#pragma once
// The user's settings: the switches of the text passes, the font size, the
// rule lists and the flag that guards the save. Everyone reads and assigns
// prefs::g directly; the settings reach the preference store only through
// wczytaj() at start, wyzeruj() on the reset command and zapisz() at quit.
#include "settings/AESAlert.h"
#include "settings/PrefStore.h"

#include <QStringList>

#include <cstdint>
#include <optional>

namespace prefs {

// Entries of each list kept in the store (indices 0..255).
inline constexpr int kListSlots = 256;

struct Model {
    bool spinajZnaki = true;            // one-letter words joined to the next word
    bool zawszeŁącz = false;            // phrases of frazy joined with hard spaces
    bool usuwajTwardeSpacje = false;    // existing hard spaces removed first
    bool używajNBSP = false;            // hard spaces written as "&nbsp;"
    bool afterNumbers = false;          // hard space after numbers
    bool afterVariables = false;        // hard space after placeholders
    bool varA = false;                  // "%..." placeholders count as variables
    bool varB = false;                  // "{...}" placeholders count as variables
    bool onlyAfterOgonki = false;       // remove hard spaces only after Polish diacritics
    bool fixCase = false;               // joined phrases take the letter case of the list
    bool fixWifiCase = false;           // hyphenated terms take the letter case of the list
    bool nonbreakingHyphen = false;     // hyphens of the wifi terms become U+2011
    bool watchForPhrases = false;       // kept in the store only
    std::int64_t fontSize = 0;          // point size of the main text area
    bool underlineMistakes = false;     // spell-check underlining (never saved)
    bool modifyPhrases = false;         // apply the replacement pairs
    bool ignoreHTML = false;            // leave the inside of HTML tags alone
    bool hideWindow = false;            // hide before a service request (set only from the store)
    bool sprawdzajUaktualnienia = true; // ask for a newer version at start ("checkForUpdates")
    bool addNonBreakingSpaces = false;  // master switch of the joining passes, never stored

    QStringList frazy;        // phrases whose spaces become hard spaces
    QStringList wifi;         // hyphenated terms whose hyphen becomes U+2011
    QStringList warning;      // misspellings, kept in the store only
    QStringList modifySource; // replacement pairs: what is looked for ...
    QStringList modifyTarget; // ... and what replaces it, at the same index

    bool wczytane = false; // a load or a reset has completed; guards the save
};

// The settings of this process. Tests start afresh with `g = Model{}`.
extern Model g;

// Loads every setting, list and remembered window position (slots 1 to 3 of
// the window-geometry table), then sets wczytane. A failure on the way
// propagates and leaves wczytane false. A preferences file that is there but
// cannot be read loads as an empty store, so every setting takes its
// default, and also leaves wczytane false: the save at quit keeps off it.
void wczytaj();
// What the user is told once at start about the last load: settings that
// could not be read (left untouched, the defaults in use) or a damaged file
// kept under another name. Nothing when the load found the store sound.
std::optional<AES::AlertDefinition> loadAlert();
// Why a save did not reach the store: the failure, where the settings
// live, and the system's own words.
struct SaveProblem {
    store::CommitFailure failure = store::CommitFailure::Other;
    QString path;
    QString detail;
};
// Writes the settings, lists and geometry to the store in one durable write;
// without a completed load or reset it writes nothing and says so in the
// system log. A write that fails leaves the stored settings as they were,
// is told to the system log and is answered here; nothing when the
// settings were written or were not due.
std::optional<SaveProblem> zapisz();
// What the user is told when the save at quit failed: why, and the choice
// of trying again (button 1) or quitting without saving (button 2).
AES::AlertDefinition saveAlert(const SaveProblem &problem);
// Sets the settings, the phrase and hyphenated-term lists and the geometry
// back to their reset values, in memory only, and sets wczytane.
void wyzeruj();

} // namespace prefs
