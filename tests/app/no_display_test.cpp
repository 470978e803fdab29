// The program started where no display can be reached: no display at all, and a Wayland
// session without an X display where Qt's Wayland plugin is missing or cannot open it.
//
// The Wayland cases run a copy of the program next to a qt.conf that points Qt at a plugin
// folder of the test's own, so whether a Wayland plugin is there does not depend on what the
// computer has installed. The "installed" plugin is an empty file: Qt finds it and cannot load
// it, as it cannot open a session whose compositor is gone.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "tests/app/child_process.h"

namespace {

namespace fs = std::filesystem;

enum class WaylandPlugin { kMissing, kInstalled };

struct NoDisplayCase {
  const char* name;
  ChildEnvironment environment;
  WaylandPlugin plugin;
  const char* output;
};

void PrintTo(const NoDisplayCase& c, std::ostream* out) {
  *out << c.name;
}

constexpr char kNoDisplay[] =
    "vq7310-upgrade: this program needs a graphical display, and none could be opened.\n";
constexpr char kWaylandSupportMissing[] =
    "vq7310-upgrade: a Wayland session was found, but Qt's Wayland support is missing. Install "
    "the package qt6-wayland, or run this program under Xwayland with DISPLAY set.\n";
constexpr char kWaylandNotOpened[] =
    "vq7310-upgrade: a Wayland session was found, but it could not be opened. Check that its "
    "compositor runs and that WAYLAND_DISPLAY names it, or run this program under Xwayland "
    "with DISPLAY set.\n";

const NoDisplayCase kNoDisplayCases[] = {
    {"no_display_at_all",
     {{"QT_QPA_PLATFORM=xcb"}, {"DISPLAY", "WAYLAND_DISPLAY"}},
     WaylandPlugin::kMissing,
     kNoDisplay},
    {"no_display_at_all_with_the_wayland_plugin_installed",
     {{}, {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}},
     WaylandPlugin::kInstalled,
     kNoDisplay},
    {"wayland_session_without_the_plugin_and_no_platform_named",
     {{"WAYLAND_DISPLAY=wayland-vq7310-test"}, {"DISPLAY", "QT_QPA_PLATFORM"}},
     WaylandPlugin::kMissing,
     kWaylandSupportMissing},
    {"wayland_session_without_the_plugin_and_wayland_named",
     {{"WAYLAND_DISPLAY=wayland-vq7310-test", "QT_QPA_PLATFORM=wayland"}, {"DISPLAY"}},
     WaylandPlugin::kMissing,
     kWaylandSupportMissing},
    {"wayland_session_whose_compositor_cannot_be_opened",
     {{"WAYLAND_DISPLAY=/nonexistent/wayland-0"}, {"DISPLAY", "QT_QPA_PLATFORM"}},
     WaylandPlugin::kInstalled,
     kWaylandNotOpened},
};

class NoDisplayTest : public testing::TestWithParam<NoDisplayCase> {
 protected:
  void SetUp() override {
    char directory[] = "/tmp/vq7310-no-display-XXXXXX";
    ASSERT_NE(mkdtemp(directory), nullptr);
    root_ = directory;
    fs::create_directories(root_ / "plugins" / "platforms");
    fs::copy_file(VQ7310_PROGRAM, root_ / "vq7310-upgrade");
    fs::permissions(root_ / "vq7310-upgrade", fs::perms::owner_all);
    FILE* conf = std::fopen((root_ / "qt.conf").c_str(), "w");
    ASSERT_NE(conf, nullptr);
    std::fprintf(conf, "[Paths]\nPlugins=%s\n", (root_ / "plugins").c_str());
    std::fclose(conf);
  }
  void TearDown() override {
    std::error_code ignored;
    fs::remove_all(root_, ignored);
  }

  fs::path root_;
};

TEST_P(NoDisplayTest, TheProgramSaysInOneLineWhatIsMissingAndEndsWithOne) {
  const NoDisplayCase& c = GetParam();
  if (c.plugin == WaylandPlugin::kInstalled) {
    FILE* plugin = std::fopen((root_ / "plugins/platforms/libqwayland-generic.so").c_str(), "w");
    ASSERT_NE(plugin, nullptr);
    std::fclose(plugin);
  }
  ChildEnvironment environment = c.environment;
  environment.unset.insert(environment.unset.end(),
                           {"QT_PLUGIN_PATH", "QT_QPA_PLATFORM_PLUGIN_PATH", "XDG_SESSION_TYPE"});
  const ChildResult result = RunChild({(root_ / "vq7310-upgrade").string()}, environment);

  EXPECT_EQ(result.exitCode, 1) << result.err;
  EXPECT_EQ(result.err, c.output);
  EXPECT_EQ(result.out, "");
}

INSTANTIATE_TEST_SUITE_P(Sessions, NoDisplayTest, testing::ValuesIn(kNoDisplayCases),
                         [](const testing::TestParamInfo<NoDisplayCase>& param) {
                           return std::string(param.param.name);
                         });

}  // namespace
