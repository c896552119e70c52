#pragma once
// Failures of the framework layer. Every failure the program raises derives
// from rt::RuntimeException, so one handler at each event entry can report it.
#include <stdexcept>
#include <string>

namespace rt {

class RuntimeException : public std::runtime_error {
public:
    explicit RuntimeException(const std::string &message, int errorNumber = 0)
        : std::runtime_error(message), m_errorNumber(errorNumber)
    {
    }
    int errorNumber() const noexcept { return m_errorNumber; }
    // Name of the failure kind as the crash report shows it.
    virtual const char *kind() const noexcept { return "RuntimeException"; }

private:
    int m_errorNumber;
};

// An operation was asked of an object that does not exist.
class NilObjectException : public RuntimeException {
public:
    using RuntimeException::RuntimeException;
    const char *kind() const noexcept override { return "NilObjectException"; }
};

// An index outside an array.
class OutOfBoundsException : public RuntimeException {
public:
    using RuntimeException::RuntimeException;
    const char *kind() const noexcept override { return "OutOfBoundsException"; }
};

// A function looked up by name is missing.
class FunctionNotFoundException : public RuntimeException {
public:
    using RuntimeException::RuntimeException;
    const char *kind() const noexcept override { return "FunctionNotFoundException"; }
};

// A value of the wrong kind or out of its range.
class InvalidArgumentException : public RuntimeException {
public:
    using RuntimeException::RuntimeException;
    const char *kind() const noexcept override { return "InvalidArgumentException"; }
};

} // namespace rt
