// The pipeline is compiled once for each instruction-set target the build
// knows (src/CMakeLists.txt). Each copy lives in an inline namespace named
// after its target, so the copies sit side by side in one library, each
// translation unit sees only its own copy under the plain rawdev:: names,
// and no inline function compiled for a wider target can stand in for a
// narrower one. Without RAWDEV_TARGET a file is part of the baseline copy.
#pragma once

#ifndef RAWDEV_TARGET
#define RAWDEV_TARGET baseline
#endif
