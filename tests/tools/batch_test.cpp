/*
 * Runs the batch command of the tool on small mosaics and checks its exit status, both output
 * streams and the files it leaves. The fixture prepares three good inputs and one broken one for
 * each test. Pictures are compared byte for byte with those of the develop command, so batch may
 * differ only in how it schedules and reports frames. The interrupt test starts the tool itself,
 * because it needs the process id to send a signal.
 */
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "demo/demo_scene.hpp"
#include "dng_writer.hpp"
#include "tool_fixture.hpp"

namespace rawdev::tool {
namespace {

constexpr int kRows = 43, kColumns = 96;

class BatchTest : public ToolTest {
 protected:
  void SetUp() override {
    ToolTest::SetUp();
    fs::create_directory(path("in"));
    for (const char* name : {"in/a.pgm", "in/b.pgm", "in/c.pgm"})
      write_mosaic(name, kColumns, kRows, type2_demo_mosaic(kRows, kColumns),
                   ImageFormat::pnm);
    // The P5 signature marks it as a PNM file, so it fails in the header, where a width should
    // stand, and not as an unknown format.
    write("in/junk.pgm", {'P', '5', '\n', 'x'});
  }

  // A set, because directory iteration has no defined order. Hidden and temporary files are listed
  // too, so comparing for equality also proves that none were left.
  std::set<std::string> files_in(const std::string& folder) const {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(path(folder)))
      names.insert(entry.path().filename().string());
    return names;
  }
};

// A failing input among good ones: one line names it, the others are
// written exactly as develop writes them, the summary counts them and the
// exit status is 1. Options of develop reach every frame.
TEST_F(BatchTest, CarriesOnAfterAFailureAndReportsIt) {
  const std::string options = " --sensor 2 --saturation 300 --keep-12bit";
  // One worker and several must give the same files and the same messages.
  for (const std::string jobs : {"1", "3"}) {
    for (const std::string format : {"png", "tif", "tiff", "ppm"}) {
      const ToolRun r =
          run("batch in/a.pgm in/junk.pgm in/b.pgm in/c.pgm -o "
              "out --format " +
              format + " --jobs " + jobs + options);
      EXPECT_EQ(r.status, 1) << r.err;
      EXPECT_EQ(r.err, "rawdev: in/junk.pgm: malformed PNM header\n");
      EXPECT_TRUE(matches(r.out, "developed 3 of 4 frames in #.# s\n"))
          << r.out;
      EXPECT_EQ(
          files_in("out"),
          (std::set<std::string>{"a." + format, "b." + format, "c." + format}));
      for (const std::string stem : {"a", "b", "c"}) {
        const std::string alone = stem + "-alone." + format;
        ASSERT_EQ(
            run("develop in/" + stem + ".pgm -q -o " + alone + options).status,
            0);
        EXPECT_EQ(read_file(path("out/" + stem + "." + format)),
                  read_file(path(alone)))
            << stem << " in " << format << " with " << jobs << " jobs";
      }
      // Otherwise the pictures of this format would still be listed in the next round.
      fs::remove_all(path("out"));
    }
  }
}

// A camera file brings its own development; without --sensor a mosaic among
// camera files fails on its own.
TEST_F(BatchTest, CameraFilesNeedNoSensor) {
  test::DngFile dng;
  dng.samples.assign(size_t{48} * 32, 1000);
  ASSERT_TRUE(test::write_dng(path("in/cam.dng").string(), dng));
  const ToolRun r = run("batch in/cam.dng in/a.pgm -o out");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "rawdev: in/a.pgm: a mosaic file needs --sensor 1 or 2\n");
  EXPECT_EQ(r.out.rfind("developed 1 of 2 frames in ", 0), 0u) << r.out;
  ASSERT_EQ(run("develop in/cam.dng -q -o alone.png").status, 0);
  EXPECT_EQ(read_file(path("out/cam.png")), read_file(path("alone.png")));
}

TEST_F(BatchTest, AllWrittenExitsZero) {
  // SetUp creates only the folder in, so batch has to make both levels of new/pictures. With no
  // --format given, the pictures are PNG files.
  const ToolRun r = run("batch in/a.pgm in/b.pgm -o new/pictures --sensor 2");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  // Only the start is compared, as the elapsed time varies.
  EXPECT_EQ(r.out.rfind("developed 2 of 2 frames in ", 0), 0u) << r.out;
  EXPECT_EQ(files_in("new/pictures"),
            (std::set<std::string>{"a.png", "b.png"}));
}

// --verbose prints each frame's three lines together.
TEST_F(BatchTest, VerbosePrintsEachFramesPhasesTogether) {
  const ToolRun r =
      run("batch in/a.pgm in/b.pgm -o out --sensor 2 --jobs 2 --verbose");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(
      matches(r.err,
              "reading in/*.pgm: *\ndeveloping *\nwriting out/*.png: *\n"
              "reading in/*.pgm: *\ndeveloping *\nwriting out/*.png: *\n"))
      << r.err;
  // Lines 1 and 3 name one frame, lines 4 and 6 the other.
  std::vector<std::string> lines;
  std::istringstream in(r.err);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  ASSERT_EQ(lines.size(), 6u);
  // Picks the letter of a frame's name: it is at index 11 after "reading in/" and at 12 after
  // "writing out/". With two jobs either frame may be reported first, so the letters are compared
  // with each other and not with fixed ones.
  const auto stem = [&](int line, size_t at) {
    return lines[line].substr(at, 1);
  };
  EXPECT_EQ(stem(0, 11), stem(2, 12));
  EXPECT_EQ(stem(3, 11), stem(5, 12));
  EXPECT_NE(stem(0, 11), stem(3, 11));
}

// On a terminal one bar covers the whole batch and is erased at the end.
TEST_F(BatchTest, OneProgressBarOnATerminal) {
  const ToolRun r =
      run_on_terminal({"batch", "in/a.pgm", "in/b.pgm", "in/c.pgm", "-o", "out",
                       "--sensor", "2", "--jobs", "2"});
  const std::string& screen = r.err;
  EXPECT_EQ(r.status, 0) << screen;
  EXPECT_NE(screen.find("batch ["), std::string::npos) << screen;
  EXPECT_NE(screen.find("3/3 frames"), std::string::npos) << screen;
  // The bar that develop shows for a single frame must not appear inside a batch.
  EXPECT_EQ(screen.find("developing ["), std::string::npos) << screen;
  // These four bytes return the cursor to the first column and erase the line.
  EXPECT_EQ(screen.substr(screen.size() - 4), "\r\x1b[K") << screen;
}

// Ctrl-C once the first frame is written and the second is under way: the
// tool stops, the first picture stays whole, nothing of the others is left.
TEST_F(BatchTest, InterruptKeepsFinishedFramesAndLeavesNoPartialFile) {
  // Twelve million samples keep a frame in progress long enough for the signal to arrive before it
  // is finished.
  constexpr int kBigColumns = 4000, kBigRows = 3000;
  for (const char* name : {"in/big1.pgm", "in/big2.pgm"})
    write_mosaic(name, kBigColumns, kBigRows,
                 std::vector<int16_t>(size_t{kBigColumns} * kBigRows, 1000),
                 ImageFormat::pnm);
  const std::string out = path("stdout.txt").string(),
                    err = path("stderr.txt").string();
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // The child changes folder before the exec so that the relative input and output names resolve
    // there. It leaves through _exit, which skips the exit handlers and stream buffers copied from
    // the test process; 99 means a failed set-up and 98 a failed exec.
    if (chdir(dir_.c_str()) != 0 || !freopen(out.c_str(), "w", stdout) ||
        !freopen(err.c_str(), "w", stderr))
      _exit(99);
    execl(RAWDEV_CLI, "rawdev", "batch", "in/a.pgm", "in/big1.pgm",
          "in/big2.pgm", "-o", "out", "--sensor", "2", "--jobs", "1",
          static_cast<char*>(nullptr));
    _exit(98);
  }
  // With one job the frames run in order, so a temporary file for big1 shows that a.png is
  // finished. The error code keeps the iterator from throwing while the folder out does not exist
  // yet.
  const auto second_started = [&] {
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(path("out"), ec))
      if (entry.path().filename().string().starts_with(".big1.png."))
        return true;
    return false;
  };
  // Waits at most 4000 times 5 ms, or 20 seconds, then sends the signal anyway, so a tool that
  // never starts big1 fails the checks below.
  for (int wait = 0; wait < 4000 && !second_started(); ++wait)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  kill(child, SIGINT);
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  // The tool must handle the signal and exit by itself rather than be killed by it; 130 is the
  // shell convention of 128 plus SIGINT, which is 2.
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 130);
  EXPECT_EQ(slurp(err),
            "rawdev: cancelled after developing 1 of 3 frames; the pictures "
            "in progress were not written\n");
  EXPECT_EQ(slurp(out), "");
  EXPECT_EQ(files_in("out"), std::set<std::string>{"a.png"});
  // The finished picture must still decode: 43 mosaic rows give 38 picture rows.
  EXPECT_EQ(decode_png(read_file(path("out/a.png"))).height, kRows - 5);
}

}  // namespace
}  // namespace rawdev::tool
