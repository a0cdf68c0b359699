// rawdev batch: many mosaics developed into one folder, several frames at
// once, each written as FOLDER/STEM.EXT.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "fileio/frame.hpp"

namespace rawdev::tool {

struct BatchRequest {
  std::vector<std::string> inputs;
  std::string folder;
  OutputType type = OutputType::png;
  std::string extension = "png";
  int jobs = 0;  // 0: one per core, at most one per input
  // Reads an input and settles how it develops; throws on failure.
  std::function<LoadedFrame(const std::string&)> load;
  PictureOutput output;
  // Threads per frame; without --threads, the cores are shared out among
  // the jobs.
  int threads = 0;
  bool threads_given = false;
  bool quiet = false;
  bool verbose = false;
};

// Develops every input, carrying on after a failure, which it reports as
// one line. Returns the exit status: 0 when every frame was written, 1 when
// any failed, 2 when two inputs share a stem (nothing is developed then),
// 130 when Ctrl-C stopped it (the frames already written stay).
int run_batch(const BatchRequest& request);

}  // namespace rawdev::tool
