// The YMF262 run the plain way: every operator of every channel computed for every sample, in
// the order the rules give.  opl3_generate must produce exactly the same samples and leave
// exactly the same state; the tests hold it to that, and the benchmarks measure both.
#pragma once

#include <cstddef>
#include <cstdint>

#include "opl/opl3.hpp"

namespace brelvane {

void opl3_generate_reference(Opl3Chip& chip, std::int16_t* stereo, std::size_t frames);

}  // namespace brelvane
