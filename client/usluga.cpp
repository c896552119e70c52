// spinacz-usluga: converts the selected text (or the clipboard's text, when
// that was set later or nothing is selected) with the running program and
// puts the result on the clipboard, ready to paste. Meant for a keyboard
// shortcut of the desktop and for scripts. Ends with one of the codes of
// usluga::Exit, a message on standard error for each failure, as soon as the
// result is on the clipboard: a process of its own in the background holds
// it there until another program takes the clipboard.
#include "client/UslugaClient.h"
#include "platform/X11SelectionReader.h"
#include "service/BusNames.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>

namespace {

// How long each selection's owner has to answer, and to hand over a text
// that does not keep coming; one that keeps coming in pieces, none more than
// as long apart, is read on within the reader's bounds, as in the program.
constexpr x11::ReadDeadlines kReadDeadlines{.baseMs = 5000, .silenceMs = 5000};

const char kUsage[] = "Użycie: spinacz-usluga [-h | --help | -V | --version]";

const char kHelp[] = R"(Użycie: spinacz-usluga [-h | --help | -V | --version]

Zamienia zaznaczony tekst programem Spinacz riraza i umieszcza wynik w schowku,
gotowy do wklejenia. Bierze tekst zaznaczony (zaznaczenie X11) albo tekst ze
schowka: gdy oba są, ten, który pojawił się później, a gdy nic nie jest
zaznaczone, tekst ze schowka. Przeznaczony do skrótu klawiszowego pulpitu;
potrzebuje ekranu X11 i magistrali sesji D-Bus, a Spinacz riraza uruchamia
przez magistralę, gdy ten nie działa. Kończy pracę, gdy tylko wynik jest
w schowku (kod 0), więc np. „spinacz-usluga && xdotool key ctrl+v” wkleja
wynik; schowek trzyma dalej jego proces w tle, aż inny program zajmie
schowek. Każdy błąd zostawia schowek bez zmian i opisuje, co zrobić.
Standardowego wejścia nie czyta: tekst przekazany potokiem albo z pliku
(„echo tekst | spinacz-usluga”) nie jest zamieniany, o czym mówi na
standardowym wyjściu błędów.

Opcje:
  -h, --help     wyświetla ten opis i kończy pracę
  -V, --version  wyświetla wersję i kończy pracę

Kody wyjścia:
   0  zamieniony tekst jest w schowku
   1  ani zaznaczenie, ani schowek nie zawiera tekstu
   2  tekst nie jest poprawnym tekstem UTF-8 albo zawiera znak U+0000
   3  brak ekranu X11 albo nie udało się z nim połączyć
   4  brak magistrali sesji D-Bus
   5  Spinacz riraza nie działa, a magistrala nie umie go uruchomić
   6  Spinacz riraza odmówił zamiany (np. fokus ma jedno z jego okien albo wynik byłby za duży)
   7  Spinacz riraza nie odpowiedział w czasie albo zakończył pracę przed odpowiedzią
   8  nie udało się umieścić wyniku w schowku
   9  program, w którym zaznaczono (skopiowano) tekst, nie przekazał go (5 s przerwy albo zbyt wolno)
  10  program, w którym zaznaczono (skopiowano) tekst, zakończył pracę, zanim go przekazał
  11  tekst jest za duży: Spinacz riraza przyjmuje naraz mniej niż 128 MiB (w UTF-8)
  64  nieznana opcja albo zbędny argument
)";

int fail(const usluga::Failure &failure)
{
    std::fprintf(stderr, "spinacz-usluga: %s\n", failure.message.toUtf8().constData());
    return int(failure.code);
}

// Standard input is never read: a text piped or redirected in would be
// dropped without a word, so the caller is told where the text comes from.
void sayStandardInputIsNotRead()
{
    struct stat input {};
    if (fstat(STDIN_FILENO, &input) != 0 || !(S_ISFIFO(input.st_mode) || S_ISREG(input.st_mode)))
        return;
    std::fputs("spinacz-usluga: Standardowe wejście nie jest czytane: zamieniany jest tekst zaznaczony albo "
               "skopiowany do schowka.\n",
               stderr);
}

const usluga::Failure kNotTaken{usluga::Exit::ClipboardNotTaken,
                                QStringLiteral("Nie udało się umieścić zamienionego tekstu w schowku. Spróbuj "
                                               "ponownie; jeśli to się powtarza, zamknij program, który zajmuje "
                                               "schowek.")};

// Closes every descriptor from 3 up but keep: the background process holds
// none of its caller's (a pipe the caller reads to its end among them).
void closeInherited(int keep)
{
    std::vector<int> open;
    if (DIR *dir = opendir("/proc/self/fd")) {
        while (const dirent *entry = readdir(dir)) {
            char *end = nullptr;
            const long fd = std::strtol(entry->d_name, &end, 10);
            if (end != entry->d_name && *end == '\0' && fd > 2 && fd != keep && fd != dirfd(dir))
                open.push_back(int(fd));
        }
        closedir(dir);
        for (const int fd : open)
            close(fd);
        return;
    }
    const long last = sysconf(_SC_OPEN_MAX);
    for (long fd = 3; fd < (last > 0 ? last : 1024); ++fd)
        if (fd != keep)
            close(int(fd));
}

// Puts standard input, output and error on /dev/null, so that a caller that
// reads them to their end (`$(spinacz-usluga)`, a pipe) is not kept waiting.
void letGoOfTheStandardStreams()
{
    const int null = open("/dev/null", O_RDWR | O_CLOEXEC);
    if (null < 0)
        return;
    for (int fd = 0; fd <= 2; ++fd)
        dup2(null, fd);
    if (null > 2)
        close(null);
}

// The caller's side once the background process runs: waits for the code it
// sends through from (one byte), and ends with it. A background process that
// ended without sending one failed to put the result on the clipboard.
int waitForTheOutcome(pid_t child, int from)
{
    unsigned char code = 0;
    ssize_t got = 0;
    do
        got = read(from, &code, 1);
    while (got < 0 && errno == EINTR);
    close(from);
    if (got == 1 && code == 0)
        return 0; // it goes on holding the clipboard
    // It ends at once: its end is waited for.
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    if (got == 1)
        return code;
    return fail(kNotTaken);
}

} // namespace

int main(int argc, char **argv)
{
    using usluga::Exit;
    // The options are answered before anything else, with or without a display.
    // Each has the short name the desktop's command-line tools give it.
    bool help = false;
    bool version = false;
    for (int i = 1; i < argc; ++i) {
        const auto is = [arg = argv[i]](const char *shortName, const char *longName) {
            return std::strcmp(arg, shortName) == 0 || std::strcmp(arg, longName) == 0;
        };
        if (is("-h", "--help")) {
            help = true;
        } else if (is("-V", "--version")) {
            version = true;
        } else {
            std::fprintf(stderr, "spinacz-usluga: %s „%s”. %s\n",
                         argv[i][0] == '-' ? "nieznana opcja" : "zbędny argument", argv[i], kUsage);
            return int(Exit::Usage);
        }
    }
    if (help) {
        std::fputs(kHelp, stdout);
        return int(Exit::Converted);
    }
    if (version) {
        std::printf("spinacz-usluga (Spinacz riraza) %s\n", SPINACZ_VERSION);
        return int(Exit::Converted);
    }

    sayStandardInputIsNotRead();
    // Who holds the program's name as the client starts, asked before the
    // text is read (which may take seconds): a program that ends meanwhile
    // is then told from one that is not installed.
    const QByteArray heldAtStart = usluga::ownerOfTheName(QString());
    // Each at most as large as a text the bus carries to the program.
    const std::optional<x11::Selections> selections = x11::readSelections(kReadDeadlines, busnames::kMaxStringBytes);
    if (!selections)
        return fail(usluga::failureOfNoDisplay(qgetenv("DISPLAY"), qgetenv("WAYLAND_DISPLAY"),
                                               qgetenv("XDG_SESSION_TYPE")));
    const x11::SelectionContent &primary = selections->primary;
    const x11::SelectionContent &clipboardContent = selections->clipboard;
    // An owner that did not hand its text over may hold the text meant: say so
    // rather than take the other one.
    for (const auto &[content, fromSelection] : {std::pair{&primary, true}, std::pair{&clipboardContent, false}})
        if (content->end != x11::ReadEnd::Read)
            return fail(usluga::failureOfRead(content->end, fromSelection, kReadDeadlines.silenceMs));
    const usluga::Source source = usluga::chooseSource({!primary.bytes.isEmpty(), primary.takenAt},
                                                       {!clipboardContent.bytes.isEmpty(), clipboardContent.takenAt});
    if (source == usluga::Source::None)
        return fail({Exit::NoText, QStringLiteral("Nie zaznaczono tekstu, a schowek nie zawiera tekstu. Zaznacz "
                                                  "tekst (albo skopiuj go: Ctrl+C) i spróbuj ponownie.")});
    const bool fromSelection = source == usluga::Source::Selection;
    const x11::SelectionContent &taken = fromSelection ? primary : clipboardContent;
    usluga::Failure failure;
    const std::optional<QString> text = usluga::decodeText(taken.bytes, taken.latin1,
                                                           fromSelection ? QStringLiteral("Zaznaczony tekst")
                                                                         : QStringLiteral("Tekst ze schowka"),
                                                           &failure);
    if (!text)
        return fail(failure);

    // The call and the clipboard are left to a process of its own, forked
    // before any thread starts: once the result is on the clipboard, it tells
    // this one the code to end with and stays in the background, holding the
    // clipboard, until another program takes it. A failure is told the same
    // way, after its message.
    int outcome[2];
    if (pipe2(outcome, O_CLOEXEC) != 0)
        return fail(kNotTaken);
    std::fflush(nullptr);
    const pid_t child = fork();
    if (child < 0)
        return fail(kNotTaken);
    if (child > 0) {
        close(outcome[1]);
        return waitForTheOutcome(child, outcome[0]);
    }
    close(outcome[0]);
    closeInherited(outcome[1]);
    // A caller gone meanwhile does not end it: a result on the clipboard
    // stays there.
    signal(SIGPIPE, SIG_IGN);
    const auto tell = [to = outcome[1]](int code) {
        const unsigned char byte = static_cast<unsigned char>(code);
        while (write(to, &byte, 1) < 0 && errno == EINTR) {
        }
        close(to);
        return code;
    };
    const auto failHere = [&tell](const usluga::Failure &what) { return tell(fail(what)); };

    // The result goes to the same X11 display the text came from.
    qputenv("QT_QPA_PLATFORM", "xcb");
    QGuiApplication app(argc, argv);
    const std::optional<QString> result = usluga::convert(QString(), *text, &failure, usluga::kCallTimeoutMs,
                                                          heldAtStart);
    if (!result)
        return failHere(failure);

    // Plain text only.
    QClipboard *clipboard = QGuiApplication::clipboard();
    auto *data = new QMimeData;
    data->setText(*result);
    clipboard->setMimeData(data, QClipboard::Clipboard);
    if (!clipboard->ownsClipboard())
        return failHere(kNotTaken);
    // The clipboard lives in its owner: it stays until another program takes
    // it (on the way out, a clipboard manager is handed a copy), out of the
    // caller's session, so that the caller's end (a terminal closed, a
    // time-out that ends the caller's group) does not end it.
    QObject::connect(clipboard, &QClipboard::changed, &app, [clipboard](QClipboard::Mode mode) {
        if (mode == QClipboard::Clipboard && !clipboard->ownsClipboard())
            QCoreApplication::quit();
    });
    setsid();
    letGoOfTheStandardStreams();
    tell(int(Exit::Converted));
    return app.exec();
}
