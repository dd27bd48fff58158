#pragma once
// Which answers of a browser control are Flash movies, to be played by Ruffle.

#include <optional>
#include <string>
#include <string_view>

namespace telvoro::shell::ruffle {

// Whether a response shows a Flash movie: its content type is Flash's, or the
// server named no usable type (none at all, or the generic
// application/octet-stream) and the address's path ends in ".swf".
// contentType is the Content-Type header as sent (parameters allowed), or
// nothing when the response had none.
bool IsFlashResponse(const std::optional<std::string>& contentType, std::string_view address);

}  // namespace telvoro::shell::ruffle
