#pragma once
// What the bus side asks of the program for a ConvertText request. The
// program's shell implements it; the bus side knows nothing else of the
// shell.
#include <QString>

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

namespace service {

// A converted text in UTF-8, shared by the answer on the bus and whoever
// else shows it, so it is never copied for either.
using Text = std::shared_ptr<const std::string>;

struct Answer {
    enum class Kind {
        Converted,  // text holds the result: valid UTF-8 without U+0000
        FromInside, // one of the program's windows has the focus
        TooLarge,   // the result would not fit in one message of the bus
        Failed,     // message says why
    };
    Kind kind = Kind::Failed;
    Text text;
    QString message;
};

class TextService {
public:
    virtual ~TextService() = default;

    // On the UI thread, when the host begins to serve with this service:
    // what requests read of the program (its settings, whether one of its
    // windows has the focus) is brought up to date.
    virtual void update() = 0;

    // Converts the text of one request, valid UTF-8 without U+0000 as the
    // bus carries it. Runs on the bus side's own thread, never on the UI
    // thread. A result longer than largest bytes is TooLarge, told as soon
    // as that is certain. early: the request was sent before the program
    // had any window, so it cannot come from inside the program.
    virtual Answer convert(std::string_view utf8, std::size_t largest, bool early) = 0;

    // On the same thread, once the answer convert() gave has gone out to
    // the caller.
    virtual void answered(const Answer &answer) = 0;
};

// What the sender of a refused request is told.
QString usedFromInsideMessage();
QString tooLargeMessage();

} // namespace service
