#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/clock.h"
#include "base/error.h"

namespace fixdesk::base {

// The text in double quotes with backslash escapes (the "%q" of messages); printable UTF-8 stays,
// invalid bytes become \x.., other control characters \u.... or their short escapes.
std::string quote(std::string_view text);

// Hours, minutes and seconds with unit letters, leading zero units left out ("2m0s", "1h0m5s",
// "3s", "1.5s"); below one second in ms, µs or ns; zero is "0s".
std::string formatDuration(Duration d);

// The shortest decimal text that reads back as the same number ("2", "1.75", "0.25").
std::string formatDecimal(double value);

// One single-quoted shell word; each ' becomes '\''.
std::string shellQuote(std::string_view word);

// How many bytes at the end of text begin a UTF-8 sequence that the text cuts short (0 to 3): a
// stream split into chunks keeps them for the next chunk rather than breaking the character.
std::size_t utf8IncompleteTail(std::string_view text);

// The text without surrounding white space (space, tab, CR, LF, VT, FF).
std::string trimSpace(std::string_view text);

// Standard base64 (RFC 4648) with padding.
std::string base64Encode(std::string_view bytes);
// Nullopt for anything but well-formed padded standard base64.
std::optional<std::string> base64Decode(std::string_view text);
// The same, failing with "illegal base64 data at input byte N": the offset of the first wrong
// character, or of the quantum that the text ends in the middle of.
Result<std::string> base64DecodeChecked(std::string_view text);

}  // namespace fixdesk::base
