#pragma once
// What the shell asks of the update check (theUpdateChecker). The check
// itself, its request and its answer, belongs to the new-version window's
// module, which installs the factory.
#include <functional>
#include <memory>

class Sound;

class UpdateChecker {
public:
    virtual ~UpdateChecker() = default;
    // Played when a newer version is found, unless none.
    std::shared_ptr<Sound> snd;
    // True for a check the user asked for: the checker then shows its answer.
    bool ręcznik = false;
    // Sends the request and returns at once; the flag is not read.
    virtual void check(bool flag) = 0;
};

using UpdateCheckerFactory = std::function<std::unique_ptr<UpdateChecker>()>;
