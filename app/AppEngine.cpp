// The application object's text-engine methods: the engine on the current
// settings, with the joiner and the tag tables kept in the object.
#include "App.h"

#include "engine/Engine.h"
#include "settings/AESAlert.h"
#include "settings/prefs.h"

#include <QCoreApplication>

#include <optional>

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

// A text of a replacement pair as an alert shows it: cut short, and with the
// characters that an alert definition reserves shown as look-alikes.
QString pairTextInAlert(const std::string &text)
{
    QString shown = QString::fromStdString(text);
    if (shown.size() > 40)
        shown = shown.left(40) + QChar(0x2026);
    shown.replace(u']', QChar(0xFF3D));
    shown.replace(u'|', QChar(0xFF5C));
    return shown;
}

// The engine's result, or nothing when the replacement pairs would make the
// text grow without end. Then the user is told which pair did it, once the
// caller has answered (a service request gets its answer at once).
std::optional<std::string> converted(const std::string &text, engine::State &state)
{
    try {
        return engine::zepnijZnaki(text, currentOptions(), state);
    } catch (const engine::RunawayReplacement &runaway) {
        const QString definition =
            QStringLiteral("[1][Pary zamian sprawiają, że tekst rośnie bez końca.||Para nr\u00A0%1: „%2” → „%3” "
                           "wydłużyłaby tekst ponad miarę. Tekst pozostał bez zmian.][OK]")
                .arg(runaway.pair + 1)
                .arg(pairTextInAlert(runaway.source), pairTextInAlert(runaway.target));
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [definition] { desktop::guarded("RunawayReplacement", [&] { AES::form_alert(1, definition, nullptr); }); },
            Qt::QueuedConnection);
        return std::nullopt;
    }
}

} // namespace

QString App::zepnijZnaki(const QString &text)
{
    engine::State state{łącznik.toStdString(), utf8List(stagi), utf8List(stidy)};
    const std::optional<std::string> result = converted(text.toStdString(), state);
    if (!result)
        return text;
    łącznik = QString::fromStdString(state.łącznik);
    stagi = qtList(state.stagi);
    stidy = qtList(state.stidy);
    return QString::fromStdString(*result);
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
