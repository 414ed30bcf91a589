// The lean build a user or packager makes: with the tests and benchmarks
// off, the project configures and builds although CMake may not find
// GoogleTest nor Google Benchmark; it is Release unless asked otherwise,
// and its manual page and --help name the module folder of the chosen
// install dirs.
#include "child.h"
#include "text_file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <string>
#include <thread>

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

// Runs `program` with `args` to its end (a generous budget: a busy
// machine compiles slowly).
Ran run(const std::string& program, const std::vector<std::string>& args,
        const std::map<std::string, std::string>& env = {}) {
    return run_to_end(program, args, env, 480s);
}

TEST(LeanBuild, BuildsWithoutTestLibrariesAndNamesItsInstallDirs) {
    const fs::path dir = fs::path(WORK_DIR) / "lean";
    fs::remove_all(dir);
    // A made-up prefix and multiarch-style libdir, so that the paths the
    // build writes can only come from this configuration.
    const std::string prefix = "/opt/quindle-check", libdir = "lib/check-linux-gnu";
    Ran conf = run(CMAKE_COMMAND, {"-S", SOURCE_DIR, "-B", dir.string(), "-DQUINDLE_TESTS=OFF",
                                   "-DQUINDLE_BENCH=OFF", "-DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON",
                                   "-DCMAKE_DISABLE_FIND_PACKAGE_benchmark=ON",
                                   "-DCMAKE_INSTALL_PREFIX=" + prefix, "-DCMAKE_INSTALL_LIBDIR=" + libdir});
    ASSERT_TRUE(conf.ended && conf.status == 0) << conf.out << conf.err;
    EXPECT_NE(read_text(dir / "CMakeCache.txt").find("CMAKE_BUILD_TYPE:STRING=Release"), std::string::npos)
        << "a build without a build type is not Release";

    const unsigned jobs = std::max(2u, std::thread::hardware_concurrency());
    Ran build = run(CMAKE_COMMAND, {"--build", dir.string(), "--target", "quindle", "quindle_module", "-j",
                                    std::to_string(jobs)});
    ASSERT_TRUE(build.ended && build.status == 0) << build.out << build.err;

    const std::string module_dir = prefix + "/" + libdir + "/quindle";
    Ran help = run((dir / "host/quindle").string(), {"--help"}, {{"DISPLAY", ""}});
    EXPECT_EQ(help.status, 0) << help.err;
    EXPECT_NE(help.out.find(module_dir + "/"), std::string::npos) << help.out;

    const std::string man = read_text(dir / "data/quindle.6");
    for (const std::string& path : {module_dir + "/quindle.so", prefix + "/share/xscreensaver/config/quindle.xml"})
        EXPECT_NE(man.find(path), std::string::npos) << path << " is not in the manual";
    EXPECT_FALSE(std::regex_search(man, std::regex("@[A-Za-z_]+@"))) << "a name left unconfigured in the manual";
    EXPECT_EQ(man.find("<prefix>"), std::string::npos);
    fs::remove_all(dir);
}

}  // namespace
