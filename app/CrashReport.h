#pragma once
// The crash report and the mail links: the report text, its Base64 form and
// mailto links encoded so that every mail client reads them back unchanged.
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <cstdint>
#include <utility>
#include <vector>

namespace crash {

// The facts a report is made of.
struct ReportFacts {
    QStringList stack;
    std::int64_t errorNumber = 0;
    QString osVersionText;
    std::int64_t ver1 = 0, ver2 = 0, ver3 = 0;
    double appKitVersion = 0;
    QString cpuBrand;
    QString journalTail; // already cut to the last kJournalTail characters
};

// How much of the debug journal's end goes into a report, in characters.
inline constexpr std::int64_t kJournalTail = 32000;

// The report text: the stack, the error number, the system and hardware
// lines and the journal's tail.
QString reportText(const ReportFacts &facts);

// Base64 of the bytes in lines of at most lineLength characters, joined
// with CR LF.
QString base64Lines(const QByteArray &bytes, int lineLength = 76);

// "mailto:" + address + "?" + the header fields, each value percent-encoded
// (RFC 6068), so "+", "/", "=", spaces, line breaks and letters outside
// ASCII survive.
QUrl mailtoLink(const QString &address, const std::vector<std::pair<QString, QString>> &fields);

// The link of the feedback command.
QUrl feedbackLink(const QString &address);

// The link that carries a report: the subject names the version, the body
// is the report in Base64.
QUrl crashLink(const QString &address, const QString &version, const QString &report);

// The longest link handed to the mail opener, in bytes. xdg-open gets the
// link as one command-line argument, which Linux caps at 128 KiB; a longer
// link would lose the whole report.
inline constexpr qsizetype kMaxLinkBytes = 120 * 1024;

// The crash link for these facts, with the oldest part of the journal's tail
// left out as far as needed to keep the link within maxBytes.
QUrl boundedCrashLink(const QString &address, const QString &version, ReportFacts facts,
                      qsizetype maxBytes = kMaxLinkBytes);

// The processor's name from the text of /proc/cpuinfo (empty when none).
QString cpuBrandFrom(const QString &cpuinfo);

// The folder crash reports are kept in: $XDG_DATA_HOME/pl.riraza.Spinacz/
// raporty, or the same below $HOME/.local/share when the variable is unset,
// empty or not an absolute path.
QString reportFolder();

// Writes the report, with the address and subject to send it under, to a
// new file of its own in reportFolder() (made when missing), readable by the
// user alone. Answers the file's path; an empty text with the reason in
// error when it could not be written.
QString saveReport(const QString &address, const QString &version, const QString &report, QString &error);

} // namespace crash
