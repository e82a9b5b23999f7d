#include <gmock/gmock.h>

#include <cstdlib>
#include <filesystem>

#include "Screen.h"

namespace {

namespace fs = std::filesystem;

// The development builds keep the log file and the audio sockets in the working folder, so each
// process works in a folder of its own.
class ScratchFolder : public testing::Environment {
  void SetUp() override {
    std::string path = fs::temp_directory_path() / "mirrorlink-test-XXXXXX";
    ASSERT_NE(mkdtemp(path.data()), nullptr);
    mPath = path;
    fs::current_path(mPath);
  }

  void TearDown() override {
    fs::current_path(mOrigin);
    fs::remove_all(mPath);
  }

  const fs::path mOrigin = fs::current_path();
  fs::path mPath;
};

// The simulated screen is process-wide.
class FreshScreen : public testing::EmptyTestEventListener {
  void OnTestStart(const testing::TestInfo&) override { sim::Screen::instance().reset({}); }
};

}  // namespace

int main(int argc, char** argv) {
  testing::InitGoogleMock(&argc, argv);
  testing::AddGlobalTestEnvironment(new ScratchFolder);
  testing::UnitTest::GetInstance()->listeners().Append(new FreshScreen);
  return RUN_ALL_TESTS();
}
