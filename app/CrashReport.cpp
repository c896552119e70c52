/*
 * Builds the crash report's text, turns it into a mailto link or a file, and reads the processor's
 * name from /proc/cpuinfo text. reportText joins the facts into one text. crashLink puts that text
 * as Base64 lines in the body of a link built by mailtoLink, which percent-encodes every field.
 * boundedCrashLink rebuilds the link with an ever shorter journal tail until it fits the byte
 * limit. saveReport writes the same report, headed by the address and subject, to a new owner-only
 * file under reportFolder().
 */
#include "CrashReport.h"

#include "platform/SystemFacts.h"

#include <QDateTime>
#include <QDir>
#include <QFile>

namespace crash {

QString reportText(const ReportFacts &f)
{
    // Lines end in a line feed, the native end of line here.
    const QString eol = QStringLiteral("\n");
    // The stack lines come first, one per line, then the error number on its own line followed by
    // an empty line.
    QString r = f.stack.join(eol);
    r += eol;
    r += QString::number(static_cast<qlonglong>(f.errorNumber));
    r += eol + eol;
    // The 'g' format with 15 significant digits prints 2487.5 as "2487.5", not as "2487.500000".
    r += QStringLiteral("System: ") + f.osVersionText + QStringLiteral(" (") +
         QString::number(static_cast<qlonglong>(f.ver1)) + u'.' + QString::number(static_cast<qlonglong>(f.ver2)) +
         u'.' + QString::number(static_cast<qlonglong>(f.ver3)) + QStringLiteral(", ") +
         QString::number(f.appKitVersion, 'g', 15) + QStringLiteral(")\n");
    // This line already ends in '\n', so the two eol added next leave two empty lines before the
    // journal.
    r += QStringLiteral("Sprzęt: ") + f.cpuBrand + u'\n';
    r += eol + eol;
    r += f.journalTail;
    return r;
}

QString base64Lines(const QByteArray &bytes, int lineLength)
{
    const QByteArray encoded = bytes.toBase64();
    QString out;
    // Room for the encoded text, a CR LF per full line and a little spare, so appending never
    // reallocates.
    out.reserve(encoded.size() + encoded.size() / lineLength * 2 + 2);
    // Example: 200 encoded characters with lineLength 76 give lines of 76, 76 and 48 joined by two
    // CR LF pairs; empty input gives an empty text.
    for (qsizetype i = 0; i < encoded.size(); i += lineLength) {
        if (i > 0)
            out += QStringLiteral("\r\n");
        out += QString::fromLatin1(encoded.mid(i, lineLength));
    }
    return out;
}

QUrl mailtoLink(const QString &address, const std::vector<std::pair<QString, QString>> &fields)
{
    // The address keeps its '@' literal; every other reserved character, field names included, is
    // percent-encoded.
    QByteArray link = "mailto:" + QUrl::toPercentEncoding(address, "@");
    // The first field follows '?' and every later one '&'; with no fields the link is the address
    // alone.
    char separator = '?';
    for (const auto &[name, value] : fields) {
        link += separator;
        link += QUrl::toPercentEncoding(name);
        link += '=';
        link += QUrl::toPercentEncoding(value);
        separator = '&';
    }
    // StrictMode turns an ill-formed text into an invalid QUrl instead of repairing it by
    // guesswork.
    return QUrl::fromEncoded(link, QUrl::StrictMode);
}

QUrl feedbackLink(const QString &address)
{
    return mailtoLink(address, {{QStringLiteral("Subject"), QStringLiteral("Spinacz riraza")}});
}

namespace {
QString crashSubject(const QString &version)
{
    return QStringLiteral("Spinacz riraza ") + version + QStringLiteral(" \u2014 problem");
}
} // namespace

QUrl crashLink(const QString &address, const QString &version, const QString &report)
{
    return mailtoLink(address, {
                                   {QStringLiteral("Subject"), crashSubject(version)},
                                   {QStringLiteral("body"), base64Lines(report.toUtf8())},
                               });
}

QUrl boundedCrashLink(const QString &address, const QString &version, ReportFacts facts, qsizetype maxBytes)
{
    QUrl link = crashLink(address, version, reportText(facts));
    // Each pass drops the oldest part of the tail and rebuilds the whole link. The loop ends when
    // the link fits or the tail is empty, and in the second case the link is returned even if it
    // is still over the limit.
    while (link.toEncoded().size() > maxBytes && !facts.journalTail.isEmpty()) {
        // Keep the newer three quarters of the tail, never splitting a
        // surrogate pair.
        qsizetype cut = facts.journalTail.size() / 4 + 1;
        if (cut < facts.journalTail.size() && facts.journalTail.at(cut).isLowSurrogate())
            ++cut;
        facts.journalTail.remove(0, cut);
        link = crashLink(address, version, reportText(facts));
    }
    return link;
}

QString cpuBrandFrom(const QString &cpuinfo)
{
    // The first line starting with "model name" or "Model" wins, and its value is what follows the
    // first colon, trimmed. A matching line with no colon is passed over.
    for (const QString &line : cpuinfo.split(u'\n')) {
        if (line.startsWith(QLatin1String("model name")) || line.startsWith(QLatin1String("Model"))) {
            const qsizetype colon = line.indexOf(u':');
            if (colon >= 0)
                return line.mid(colon + 1).trimmed();
        }
    }
    return {};
}

QString reportFolder()
{
    return platform::userDataFolder() + QStringLiteral("/raporty");
}

QString saveReport(const QString &address, const QString &version, const QString &report, QString &error)
{
    const QString folder = reportFolder();
    // mkpath also succeeds when the folder already exists.
    if (!QDir().mkpath(folder)) {
        error = QStringLiteral("nie mogę utworzyć folderu ") + folder;
        return {};
    }
    // Stamped to the second in local time; later reports from the same second get -2, -3 and so
    // on.
    const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd-HHmmss"));
    const QByteArray text = (QStringLiteral("Do: ") + address + QStringLiteral("\nTemat: ") + crashSubject(version) +
                             QStringLiteral("\n\n") + report)
                                .toUtf8();
    // Never over an earlier report: a new name while the one tried is taken.
    for (int n = 1; n < 1000; ++n) {
        const QString name = QStringLiteral("raport-%1%2.txt")
                                 .arg(stamp, n == 1 ? QString() : u'-' + QString::number(n));
        QFile file(QDir(folder).filePath(name));
        if (file.exists())
            continue;
        // NewOnly fails if the file appeared after the exists() check, and then the next name is
        // tried. Any other open failure ends the attempt with its message. Only the owner may read
        // and write the file.
        if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly, QFileDevice::ReadOwner | QFileDevice::WriteOwner)) {
            if (file.exists())
                continue;
            error = file.errorString();
            return {};
        }
        // A short write or failed flush removes the partial file, so no half-written report stays
        // behind.
        if (file.write(text) != text.size() || !file.flush()) {
            error = file.errorString();
            file.close();
            file.remove();
            return {};
        }
        file.close();
        return file.fileName();
    }
    // All 999 names for this second were already taken.
    error = QStringLiteral("za dużo raportów z tej samej chwili");
    return {};
}

} // namespace crash
