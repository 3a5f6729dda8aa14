#pragma once

// Events that the terminal-server client hands back while it is asked for a result: pen strokes, bitmaps and
// a cancel request. They are outside input (and pen data), so their parameters are read within bounds and
// never logged.

#include <cstddef>
#include <string>
#include <string_view>

namespace qo {

// The event marker, at the start of a result, in exactly this case.
inline constexpr std::string_view kClientEventMarker = "@ED://";
// Bounds on an event's parameters: the Base64 text of its ZIP archive, and its inflated "params" entry
// (counted while it is read, whatever the archive says of it).
inline constexpr std::size_t kMaxClientEventDataLength = 1024 * 1024;
inline constexpr std::size_t kMaxClientEventParamsLength = 4 * 1024 * 1024;

struct TClientEvent {
    std::string Id;
    std::string Params;
};

bool IsClientEvent(std::string_view result);

// The id and the parameters of an event text "@ED://<id>" or "@ED://<id>?<Base64 of a ZIP archive>" (the
// marker in any case): the parameters are the archive's entry "params". A text that is no event gives an
// empty id; data beyond the bounds, data that is no Base64 or no archive, or an archive without "params"
// give no parameters and a log line (without the data).
TClientEvent ParseClientEvent(const std::string& result);

} // namespace qo
