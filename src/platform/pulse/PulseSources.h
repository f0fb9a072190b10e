#pragma once

// The server's sources as capture and mixer both see them: one listing, and one text for each
// source, by which a capture device and its mixer are paired.

#include "PulseConnection.h"

#include <chrono>
#include <functional>
#include <string>

// What a source is shown and matched by: its description, or its name when it has none.
std::string SourceDisplayName(const pa_source_info& info);

// Calls `each` for every source of the server (on libpulse's thread); false when the server is
// not ready or the listing did not finish within `timeout`. Needs the lock.
bool ForEachSource(TPulseConnection& pulse, const std::function<void(const pa_source_info&)>& each,
                   std::chrono::milliseconds timeout);
