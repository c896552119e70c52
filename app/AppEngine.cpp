// The application object's text-engine methods: the engine on the current
// settings, with the joiner and the tag tables kept in the object.
#include "App.h"

#include "engine/Engine.h"
#include "settings/prefs.h"

namespace {

std::vector<std::string> utf8List(const QStringList &list)
{
    std::vector<std::string> out;
    out.reserve(static_cast<std::size_t>(list.size()));
    for (const QString &s : list)
        out.push_back(s.toStdString());
    return out;
}

QStringList qtList(const std::vector<std::string> &list)
{
    QStringList out;
    out.reserve(static_cast<qsizetype>(list.size()));
    for (const std::string &s : list)
        out << QString::fromStdString(s);
    return out;
}

engine::Options currentOptions()
{
    const prefs::Model &p = prefs::g;
    engine::Options o;
    o.ignoreHTML = p.ignoreHTML;
    o.modifyPhrases = p.modifyPhrases;
    o.modifySource = utf8List(p.modifySource);
    o.modifyTarget = utf8List(p.modifyTarget);
    o.usuwajTwardeSpacje = p.usuwajTwardeSpacje;
    o.onlyAfterOgonki = p.onlyAfterOgonki;
    o.używajNBSP = p.używajNBSP;
    o.nonbreakingHyphen = p.nonbreakingHyphen;
    o.wifi = utf8List(p.wifi);
    o.fixWifiCase = p.fixWifiCase;
    o.addNonBreakingSpaces = p.addNonBreakingSpaces;
    o.zawszeŁącz = p.zawszeŁącz;
    o.frazy = utf8List(p.frazy);
    o.fixCase = p.fixCase;
    o.spinajZnaki = p.spinajZnaki;
    o.afterNumbers = p.afterNumbers;
    o.afterVariables = p.afterVariables;
    o.varA = p.varA;
    o.varB = p.varB;
    return o;
}

} // namespace

QString App::zepnijZnaki(const QString &text)
{
    engine::State state{łącznik.toStdString(), utf8List(stagi), utf8List(stidy)};
    const std::string result = engine::zepnijZnaki(text.toStdString(), currentOptions(), state);
    łącznik = QString::fromStdString(state.łącznik);
    stagi = qtList(state.stagi);
    stidy = qtList(state.stidy);
    return QString::fromStdString(result);
}

bool App::isNumber(const QString &character) const
{
    return engine::isNumber(character.toStdString());
}

bool App::isVariableBefore(const QString &text, std::int64_t index) const
{
    return engine::isVariableBefore(text.toStdString(), index, currentOptions());
}

QString App::prepareStripTags(const QString &text)
{
    engine::State state{łącznik.toStdString(), utf8List(stagi), utf8List(stidy)};
    const std::string result = engine::prepareStripTags(text.toStdString(), state);
    stagi = qtList(state.stagi);
    stidy = qtList(state.stidy);
    return QString::fromStdString(result);
}

QString App::prepareUnstripTags(const QString &text)
{
    const engine::State state{łącznik.toStdString(), utf8List(stagi), utf8List(stidy)};
    return QString::fromStdString(engine::prepareUnstripTags(text.toStdString(), state));
}
