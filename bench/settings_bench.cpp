// Loading a settings file of 5,000 to 80,000 small int32 fields (80,000 is
// about what the 1 MiB cap lets in): load time should grow in step with the
// field count.  Also a save that changes one field of such a file.
#include "settings/settings.h"
#include "settings_files.h"
#include "platform/kits/message.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <unistd.h>

namespace {

// A settings file of `fields` fields in a folder of its own, removed
// afterwards.
class ManyFieldsFile {
public:
    explicit ManyFieldsFile(int fields) {
        char tmpl[] = "/tmp/quindle-settings-bench.XXXXXX";
        if (mkdtemp(tmpl)) dir_ = tmpl;
        path_ = dir_ + "/settings";
        std::ofstream(path_, std::ios::binary) << many_fields_text(fields);
    }
    ~ManyFieldsFile() {
        std::remove(path_.c_str());
        rmdir(dir_.c_str());
    }
    const std::string& path() const { return path_; }

private:
    std::string dir_, path_;
};

void BM_LoadFields(benchmark::State& state) {
    const int fields = int(state.range(0));
    ManyFieldsFile file(fields);
    for (auto _ : state) {
        BMessage msg;
        if (!load_settings(file.path(), &msg) || msg.CountNames() != fields) state.SkipWithError("load failed");
        benchmark::DoNotOptimize(msg);
    }
    state.SetItemsProcessed(state.iterations() * fields);
}
BENCHMARK(BM_LoadFields)->Arg(5000)->Arg(10000)->Arg(20000)->Arg(40000)->Arg(80000)->Unit(benchmark::kMillisecond);

// What the panel does on every change: save one field into the big file.
void BM_SaveOneFieldIntoFields(benchmark::State& state) {
    const int fields = int(state.range(0));
    ManyFieldsFile file(fields);
    BMessage msg;
    int32 rots = 1;
    for (auto _ : state) {
        msg.MakeEmpty();
        msg.AddInt32("Rots", rots = rots % 10 + 1);
        if (!save_settings(file.path(), msg)) state.SkipWithError("save failed");
    }
    state.SetItemsProcessed(state.iterations() * fields);
}
BENCHMARK(BM_SaveOneFieldIntoFields)->Arg(5000)->Arg(10000)->Arg(20000)->Arg(40000)->Arg(80000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
