/*
 * Pairs each setting of prefs::Model with the engine::Options member it feeds, as pointers to
 * members. Each row names one member on each side. kSwitches binds on/off settings, bool to bool.
 * kLists binds the lists, which go from the settings' QStringList to the engine's vector of
 * std::string, so each item needs a text conversion.
 */
#pragma once
// Which setting of the settings model feeds which option of the text engine:
// one table, read each time a conversion builds the engine's options.
#include "engine/Options.h"
#include "settings/prefs.h"

#include <array>
#include <string>
#include <vector>

namespace engine_settings {

// Both members are bool; the member pointers are constant expressions, so the whole table is built
// at compile time.
struct SwitchBinding {
    bool prefs::Model::*setting;
    bool engine::Options::*option;
};

// The two sides differ in type, so copying a list means turning each QString into a std::string.
struct ListBinding {
    QStringList prefs::Model::*setting;
    std::vector<std::string> engine::Options::*option;
};

// clang-format off
inline constexpr std::array kSwitches = {
    SwitchBinding{&prefs::Model::ignoreHTML,           &engine::Options::ignoreHTML},
    SwitchBinding{&prefs::Model::modifyPhrases,        &engine::Options::modifyPhrases},
    SwitchBinding{&prefs::Model::usuwajTwardeSpacje,   &engine::Options::usuwajTwardeSpacje},
    SwitchBinding{&prefs::Model::onlyAfterOgonki,      &engine::Options::onlyAfterOgonki},
    SwitchBinding{&prefs::Model::używajNBSP,           &engine::Options::używajNBSP},
    SwitchBinding{&prefs::Model::nonbreakingHyphen,    &engine::Options::nonbreakingHyphen},
    SwitchBinding{&prefs::Model::fixWifiCase,          &engine::Options::fixWifiCase},
    SwitchBinding{&prefs::Model::addNonBreakingSpaces, &engine::Options::addNonBreakingSpaces},
    SwitchBinding{&prefs::Model::zawszeŁącz,           &engine::Options::zawszeŁącz},
    SwitchBinding{&prefs::Model::fixCase,              &engine::Options::fixCase},
    SwitchBinding{&prefs::Model::spinajZnaki,          &engine::Options::spinajZnaki},
    SwitchBinding{&prefs::Model::afterNumbers,         &engine::Options::afterNumbers},
    SwitchBinding{&prefs::Model::afterVariables,       &engine::Options::afterVariables},
    SwitchBinding{&prefs::Model::varA,                 &engine::Options::varA},
    SwitchBinding{&prefs::Model::varB,                 &engine::Options::varB},
};

// Deduced as std::array<ListBinding, 4>, just as kSwitches is std::array<SwitchBinding, 15>.
inline constexpr std::array kLists = {
    ListBinding{&prefs::Model::modifySource, &engine::Options::modifySource},
    ListBinding{&prefs::Model::modifyTarget, &engine::Options::modifyTarget},
    ListBinding{&prefs::Model::wifi,         &engine::Options::wifi},
    ListBinding{&prefs::Model::frazy,        &engine::Options::frazy},
};
// clang-format on

} // namespace engine_settings
