#pragma once
// The settings that one engine call reads, and the state it leaves behind.
#include "engine/Tags.h"

#include <string>
#include <vector>

namespace engine {

// Every switch and rule list the text passes read. All switches start off and
// all lists empty, so a default value leaves any text as it is.
struct Options {
    bool ignoreHTML = false;    // leave the contents of <...> alone
    bool modifyPhrases = false; // apply the replacement pairs
    std::vector<std::string> modifySource;
    std::vector<std::string> modifyTarget; // same index as modifySource
    bool usuwajTwardeSpacje = false;       // turn existing hard spaces into spaces first
    bool onlyAfterOgonki = false;          // ... only after the Polish diacritic letters
    bool używajNBSP = false;               // hard spaces are written as "&nbsp;"
    bool nonbreakingHyphen = false;        // hyphens of the terms in wifi become U+2011
    std::vector<std::string> wifi;
    bool fixWifiCase = false;          // those terms take the letter case of the list
    bool addNonBreakingSpaces = false; // master switch of the joining passes
    bool zawszeŁącz = false;           // spaces of the phrases in frazy become hard
    std::vector<std::string> frazy;
    bool fixCase = false;        // those phrases take the letter case of the list
    bool spinajZnaki = false;    // join one-letter words to the next word
    bool afterNumbers = false;   // hard space after a number
    bool afterVariables = false; // hard space after a placeholder
    bool varA = false;           // "%..." counts as a placeholder
    bool varB = false;           // "{...}" counts as a placeholder
};

// What an engine call leaves for the application object to hold.
struct State {
    std::string łącznik; // the joiner: one U+00A0 from the first step of every call
    TagRecord tags;      // the protected tags of the last call that protected them
};

} // namespace engine
