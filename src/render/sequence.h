// A sequence's folder: its images' names, and the check that keeps one run's
// images from mixing with another's.
#pragma once

#include "render/fault.h"

#include <cstdint>
#include <string>

namespace digitloom {

// The name of a sequence's image `index` (from 0) of `count`: numbered in
// order with as many digits as the last one needs, at least six, so that the
// names sort as the images do ("digitloom-000000.png").
std::string sequenceName(std::int64_t index, std::int64_t count);

// Makes the folder if it is missing, and looks at the numbered images
// already in it (digitloom-, six digits or more, .png). One this run would
// not overwrite would make the folder hold two runs: a fault, unless `clear`
// allows removing them, which is then done. With noClobber, one this run
// would overwrite is a fault as well. Nothing else in the folder is touched.
Fault prepareSequenceFolder(const std::string& folder, std::int64_t count, bool clear,
                            bool noClobber);

} // namespace digitloom
