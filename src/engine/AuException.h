#pragma once

#include <stdexcept>
#include <string>

// The engine's one exception class: it carries only a message text. Errors on a worker thread
// never escape as exceptions; they end the run and are reported through the sink.
class EAuException : public std::runtime_error {
public:
    explicit EAuException(const std::string& message) : std::runtime_error(message) {}
};
