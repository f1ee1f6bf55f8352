// Numbers written with a fixed count of decimals, for reports and tags: "-21.75", "0.449188".
#pragma once

#include <string>

namespace brelvane {

// `value` with `places` decimals, rounded to nearest (halves away from zero); no minus sign
// before a value that rounds to zero.  Integer arithmetic once rounded: the same text on every
// platform.
std::string decimal_text(double value, int places);

}  // namespace brelvane
