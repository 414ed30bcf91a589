// Finding and loading the module in process: which files count as
// loadable (regular files only: a FIFO would hold dlopen for ever), where
// the module and the panel are looked for beside the program, --module,
// and the loader's errors.
#include <gtest/gtest.h>

#include "host/elf_exports.h"
#include "host/module_loader.h"
#include "text_file.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// A fresh folder of the test's own, removed with everything in it.
class Folder {
public:
    Folder() : path_(fs::temp_directory_path() / ("quindle-loader-" + std::to_string(getpid()))) {
        fs::remove_all(path_);
        fs::create_directories(path_);
    }
    ~Folder() { fs::remove_all(path_); }
    Folder(const Folder&) = delete;
    Folder& operator=(const Folder&) = delete;
    const fs::path& path() const { return path_; }

    // Makes `kind` at `name` (inside the folder): "file", "fifo", "folder",
    // "socket", or "link:TARGET" (a symbolic link); returns its path.
    std::string make(const std::string& name, const std::string& kind) const {
        const fs::path p = path_ / name;
        fs::create_directories(p.parent_path());
        if (kind == "file") {
            std::ofstream(p) << "not a module\n";
        } else if (kind == "fifo") {
            EXPECT_EQ(mkfifo(p.c_str(), 0600), 0);
        } else if (kind == "folder") {
            fs::create_directories(p);
        } else if (kind == "socket") {
            const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
            sockaddr_un addr{};
            addr.sun_family = AF_UNIX;
            EXPECT_LT(p.string().size(), sizeof addr.sun_path);
            p.string().copy(addr.sun_path, sizeof addr.sun_path - 1);
            EXPECT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
            close(fd);
        } else if (kind.rfind("link:", 0) == 0) {
            fs::create_symlink(kind.substr(5), p);
        } else {
            ADD_FAILURE() << "no such kind " << kind;
        }
        return p.string();
    }

private:
    fs::path path_;
};

TEST(ModuleLoader, OnlyAReadableRegularFileIsLoadable) {
    Folder f;
    struct Case {
        const char* name;
        const char* kind;  // see Folder::make; null: nothing there
        bool loadable;
        const char* why;   // part of the reason given when not loadable
    };
    const Case cases[] = {
        {"plain.so",   "file",               true,  nullptr},
        {"fifo.so",    "fifo",               false, "a FIFO"},
        {"folder.so",  "folder",             false, "a folder"},
        {"socket.so",  "socket",             false, "a socket"},
        {"missing.so", nullptr,              false, "No such file"},
        {"link.so",    "link:plain.so",      true,  nullptr},
        {"fifolink.so", "link:fifo.so",      false, "a FIFO"},
        {"dangling.so", "link:nowhere.so",   false, "No such file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = c.kind ? f.make(c.name, c.kind) : (f.path() / c.name).string();
        std::string why = "untouched";
        EXPECT_EQ(is_readable_regular_file(path, &why), c.loadable);
        if (c.why) {
            EXPECT_NE(why.find(c.why), std::string::npos) << why;
        } else {
            EXPECT_EQ(why, "untouched");
        }
    }
    std::string why;
    EXPECT_FALSE(is_readable_regular_file("/dev/null", &why));
    EXPECT_EQ(why, "a device");
}

// The program at <root>/bin/quindle: the module is looked for beside it,
// then in the installed module folder relative to it, and the first
// loadable one wins; the error names every place tried.
TEST(ModuleLoader, FindsTheFirstLoadableFileBesideTheProgram) {
    Folder f;
    const std::string program = (f.path() / "bin" / "quindle").string();
    const std::string beside = "bin/quindle.so";
    const std::string installed = std::string("bin/") + QUINDLE_MODULE_RELDIR + "/quindle.so";
    struct Case {
        const char* beside_kind;     // null: nothing there
        const char* installed_kind;  // null: nothing there
        const std::string* found;    // null: none found
    };
    const Case cases[] = {
        {nullptr,  nullptr,  nullptr},
        {"file",   nullptr,  &beside},
        {nullptr,  "file",   &installed},
        {"file",   "file",   &beside},
        {"fifo",   "file",   &installed},
        {"folder", "file",   &installed},
        {"fifo",   "folder", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.beside_kind ? c.beside_kind : "nothing") + " beside, " +
                     (c.installed_kind ? c.installed_kind : "nothing") + " installed");
        fs::remove_all(f.path() / "bin");
        fs::remove_all(f.path() / "lib");
        fs::remove_all(f.path() / "share");
        fs::create_directories(f.path() / "bin");
        if (c.beside_kind) f.make(beside, c.beside_kind);
        if (c.installed_kind) f.make(installed, c.installed_kind);
        for (bool through_choose : {false, true}) {
            std::string path = "untouched", error;
            const bool found = through_choose
                                   ? choose_module("", program, &path, &error)
                                   : find_beside_program(program, kModuleFile, "the module", &path, &error);
            ASSERT_EQ(found, c.found != nullptr) << error;
            if (found) {
                EXPECT_EQ(fs::weakly_canonical(path), fs::weakly_canonical(f.path() / *c.found));
                continue;
            }
            EXPECT_EQ(path, "untouched");
            EXPECT_EQ(error.rfind("cannot find the module quindle.so at ", 0), 0u) << error;
            EXPECT_NE(error.find((f.path() / beside).string()), std::string::npos) << error;
            EXPECT_NE(error.find(QUINDLE_MODULE_RELDIR "/quindle.so"), std::string::npos) << error;
        }
    }
    // The panel is found the same way, under its own name.
    f.make("bin/quindle-panel.so", "file");
    std::string path, error;
    ASSERT_TRUE(find_beside_program(program, kPanelFile, "the settings panel", &path, &error)) << error;
    EXPECT_EQ(path, (f.path() / "bin" / "quindle-panel.so").string());
    // A program path that is not absolute gives no place to look.
    EXPECT_FALSE(find_beside_program("bin/quindle", kPanelFile, "the settings panel", &path, &error));
    EXPECT_EQ(error, "cannot find the settings panel quindle-panel.so");
}

// --module names the file itself; anything but a readable regular file is
// refused before dlopen sees it, with the status of a module that cannot
// be loaded.
TEST(ModuleLoader, ModuleOptionMustNameARegularFile) {
    Folder f;
    const std::string program = (f.path() / "bin" / "quindle").string();
    f.make("bin/quindle.so", "file");  // never taken in place of the given one
    struct Case {
        const char* name;
        const char* kind;  // null: nothing there
        bool chosen;
    };
    const Case cases[] = {
        {"given.so", "file", true},
        {"missing.so", nullptr, false},
        {"fifo.so", "fifo", false},
        {"folder.so", "folder", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string given = c.kind ? f.make(c.name, c.kind) : (f.path() / c.name).string();
        std::string path = "untouched", error;
        ASSERT_EQ(choose_module(given, program, &path, &error), c.chosen) << error;
        if (c.chosen) {
            EXPECT_EQ(path, given);
            continue;
        }
        EXPECT_EQ(path, "untouched");
        EXPECT_NE(error.find("\"" + given + "\""), std::string::npos) << error;
        EXPECT_NE(error.find("--module"), std::string::npos) << error;
        EXPECT_NE(error.find("expected a readable module file"), std::string::npos) << error;
        EXPECT_EQ(error.find('\n'), std::string::npos) << error;
    }
}

// While it lives, watches a FIFO: if a reader is still waiting in it
// after a generous budget, opens and closes its writing end so that the
// reader (a dlopen that should never have opened it) gets an end of file
// instead of waiting for ever, and notes that it had to.
class FifoWatch {
public:
    explicit FifoWatch(std::string path) : path_(std::move(path)), thread_([this] { run(); }) {}
    ~FifoWatch() {
        {
            std::lock_guard<std::mutex> g(mutex_);
            stop_ = true;
        }
        wake_.notify_all();
        thread_.join();
    }
    FifoWatch(const FifoWatch&) = delete;
    FifoWatch& operator=(const FifoWatch&) = delete;
    // True once a reader was found waiting in the FIFO.
    bool reader_was_waiting() const { return waiting_.load(); }

private:
    void run() {
        std::unique_lock<std::mutex> g(mutex_);
        if (wake_.wait_for(g, 20s, [this] { return stop_; })) return;
        while (!wake_.wait_for(g, 100ms, [this] { return stop_; })) {
            // Without a reader this fails at once (ENXIO).
            const int fd = ::open(path_.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
            if (fd < 0) continue;
            waiting_.store(true);
            ::close(fd);
        }
    }

    std::string path_;
    std::mutex mutex_;
    std::condition_variable wake_;
    bool stop_ = false;  // under mutex_
    std::atomic<bool> waiting_{false};
    std::thread thread_;
};

// The loader's errors, each one line naming the file; a FIFO is refused at
// once instead of holding dlopen.
TEST(ModuleLoader, LoadErrorsNameTheFile) {
    Folder f;
    const std::string fifo = f.make("fifo.so", "fifo");
    FifoWatch watch(fifo);
    struct Case {
        std::string path;
        const char* says;  // part of the error
    };
    const Case cases[] = {
        {fifo, "a FIFO"},
        {f.make("folder.so", "folder"), "a folder"},
        {f.make("text.so", "file"), "cannot load the module"},
        {(f.path() / "missing.so").string(), "No such file"},
        {QUINDLE_NOFACTORY_MODULE, "does not export instantiate_screen_saver"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        LoadedModule module;
        std::string error;
        EXPECT_FALSE(module.load(c.path, &error));
        EXPECT_NE(error.find(c.path), std::string::npos) << error;
        EXPECT_NE(error.find(c.says), std::string::npos) << error;
        EXPECT_EQ(error.find('\n'), std::string::npos) << error;

        error.clear();
        EXPECT_EQ(load_config_panel(c.path, &error), nullptr);
        EXPECT_NE(error.find(c.path), std::string::npos) << error;
        EXPECT_EQ(error.find('\n'), std::string::npos) << error;
    }
    EXPECT_FALSE(watch.reader_was_waiting()) << "the loader opened the FIFO and waited in it";
}

// A real module loads, with both symbols; a bare file name is taken in the
// working folder, not searched for on the library path.
TEST(ModuleLoader, LoadsAModuleAndKeepsBareNamesLocal) {
    LoadedModule module;
    std::string error;
    ASSERT_TRUE(module.load(QUINDLE_PROBE_MODULE, &error)) << error;
    EXPECT_NE(module.factory(), nullptr);
    EXPECT_EQ(module.version_id(), 0);
    EXPECT_GT(module.image(), 0);
    EXPECT_EQ(module.path(), QUINDLE_PROBE_MODULE);

    Folder f;
    const fs::path cwd = fs::current_path();
    fs::current_path(f.path());
    LoadedModule bare;
    EXPECT_FALSE(bare.load("libc.so.6", &error)) << "found on the library path";
    EXPECT_EQ(bare.path(), "./libc.so.6");
    EXPECT_NE(error.find("./libc.so.6"), std::string::npos) << error;
    fs::current_path(cwd);
}

}  // namespace

namespace {

// Whether this process has a library whose path holds `part` mapped.
bool maps_library(const std::string& part) {
    return read_text("/proc/self/maps").find(part) != std::string::npos;
}

}  // namespace

// What a shared object exports is read from its file: the panel, the
// module, other files and a truncated object.
TEST(ElfExports, TheDynamicSymbolsAreReadWithoutLoading) {
    Folder f;
    const std::string truncated = (f.path() / "truncated.so").string();
    {
        const std::string whole = read_text(QUINDLE_PANEL_FILE);
        ASSERT_GT(whole.size(), 4096u);
        std::ofstream(truncated, std::ios::binary) << whole.substr(0, whole.size() / 2);
    }
    struct Case {
        std::string path;
        const char* symbol;
        bool defined;
    };
    const Case cases[] = {
        {QUINDLE_PANEL_FILE, "quindle_config_panel", true},
        {QUINDLE_PANEL_FILE, "instantiate_screen_saver", false},
        {QUINDLE_PROBE_MODULE, "instantiate_screen_saver", true},
        {QUINDLE_PROBE_MODULE, "quindle_config_panel", false},
        // Referred to by the panel, defined elsewhere.
        {QUINDLE_PANEL_FILE, "gtk_init_check", false},
        {f.make("text.so", "file"), "quindle_config_panel", false},
        {truncated, "quindle_config_panel", false},
        {(f.path() / "missing.so").string(), "quindle_config_panel", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path + " " + c.symbol);
        EXPECT_EQ(elf_defines_symbol(c.path, c.symbol), c.defined);
    }
    EXPECT_FALSE(maps_library("quindle-panel.so")) << "reading the panel's symbols loaded it";
}

// The settings panel given as the module is refused before it or its
// toolkit is loaded, under its own name or another.
TEST(ModuleLoader, ThePanelIsRefusedAsAModuleBeforeItsToolkitLoads) {
    ASSERT_FALSE(maps_library("libgtk-3")) << "this test program must not have GTK loaded";
    Folder f;
    const std::string renamed = (f.path() / "saver.so").string();
    std::ofstream(renamed, std::ios::binary) << read_text(QUINDLE_PANEL_FILE);
    for (const std::string& path : {std::string(QUINDLE_PANEL_FILE), renamed}) {
        SCOPED_TRACE(path);
        LoadedModule module;
        std::string error;
        EXPECT_FALSE(module.load(path, &error));
        EXPECT_NE(error.find(path), std::string::npos) << error;
        EXPECT_NE(error.find("it is the settings panel"), std::string::npos) << error;
        EXPECT_EQ(error.find('\n'), std::string::npos) << error;
    }
    EXPECT_FALSE(maps_library("libgtk-3")) << "the panel's toolkit was loaded";
    EXPECT_FALSE(maps_library("quindle-panel.so"));
}
