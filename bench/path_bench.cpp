// End-to-end path build: read a generated level model, build the path data, write the
// path file. Each run happens in a fresh child process, so that its peak memory is its
// own; the model is written beforehand (not timed).
//
// Beside each figure stands the floor: the file-system work that the tool cannot do
// without, timed in a child process of its own, the best of several runs made right after
// the builds. It reads the model file in 64 KiB blocks and replaces an existing file of
// the path file's size the way the tool replaces its output: a new temporary file beside
// it, written in 64 KiB blocks, closed and renamed over the old one (which drops the old
// file's pages, and on some file systems starts writing the new one back). The ratio of
// the build to the floor is the figure that does not depend on how fast the disk and the
// page cache are today.
//
// Levels: a grid of unit quads with rolling heights and square holes (obstacles), so
// that the boundary has many edges, split into meshes of at most 21845 triangles.
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "platform/os/files.h"
#include "src/cpath.h"
#include "src/cpathcreator.h"
#include "src/cpathworkers.h"
#include "tests/support/modelwriter.h"
#include "vorn/cconsole.h"

namespace {

std::string g_strDir;

SBmoModel LevelModel(uint32_t nTriangles) {
    SBmoModel model;
    model.nVersion = 0x203;
    model.aRoots.push_back(SBmoNode());
    const uint32_t nQuads = nTriangles / 2;
    const uint32_t side = static_cast<uint32_t>(std::ceil(std::sqrt(nQuads * 1.1)));
    std::vector<std::array<float, 3>> positions;
    positions.reserve(static_cast<size_t>(nTriangles) * 3);
    auto height = [](uint32_t i, uint32_t j) { return 2.0f * std::sin(0.05f * i) * std::cos(0.07f * j); };
    auto flush = [&]() {
        if (positions.empty()) return;
        model.aMeshes.push_back(BmoMeshFromPositions(positions));
        positions.clear();
    };
    uint32_t nMade = 0;
    for (uint32_t j = 0; j < side + 1000 && nMade < nQuads; ++j)
        for (uint32_t i = 0; i < side && nMade < nQuads; ++i) {
            // A 4 x 4 hole in every 24 x 24 block.
            if (i % 24 >= 10 && i % 24 < 14 && j % 24 >= 10 && j % 24 < 14) continue;
            const float x = static_cast<float>(i), y = static_cast<float>(j);
            const std::array<float, 3> p00 = {x, y, height(i, j)}, p10 = {x + 1, y, height(i + 1, j)},
                                       p11 = {x + 1, y + 1, height(i + 1, j + 1)}, p01 = {x, y + 1, height(i, j + 1)};
            positions.insert(positions.end(), {p00, p10, p11, p00, p11, p01});
            ++nMade;
            if (positions.size() >= 21844 * 3) flush();
        }
    flush();
    return model;
}

std::string ModelFile(uint32_t nTriangles) {
    static std::map<uint32_t, std::string> made;
    auto it = made.find(nTriangles);
    if (it != made.end()) return it->second;
    const std::string name = "level" + std::to_string(nTriangles) + ".bmo";
    const std::string path = g_strDir + "/" + name;
    // Made in a child, so the benchmark process stays small for the runs' children.
    const pid_t pid = fork();
    if (pid == 0) {
        const bool ok = WriteBmoFile(path, LevelModel(nTriangles));
        _exit(ok ? 0 : 1);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "cannot write %s\n", path.c_str());
        std::exit(1);
    }
    made[nTriangles] = name;
    return name;
}

struct SRunResult {
    double fSeconds = 0;
    double fBuildSeconds = 0;
    double fCpuSeconds = 0;  // user and system time of the child
    long nPeakKiB = 0;
};

// Runs work in a child process in the benchmark's folder and returns the figures it
// gives (through a pipe), with the child's resource use in ru.
template <size_t N, class F>
std::array<double, N> InChild(F&& work, struct rusage& ru) {
    int fds[2];
    if (pipe(fds) != 0) std::exit(1);
    const pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        if (chdir(g_strDir.c_str()) != 0) _exit(2);
        const std::array<double, N> figures = work();
        if (write(fds[1], figures.data(), sizeof(figures)) != sizeof(figures)) _exit(3);
        _exit(0);
    }
    close(fds[1]);
    std::array<double, N> figures{};
    const ssize_t got = read(fds[0], figures.data(), sizeof(figures));
    close(fds[0]);
    int status = 0;
    wait4(pid, &status, 0, &ru);
    if (got != sizeof(figures) || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "run failed\n");
        std::exit(1);
    }
    return figures;
}

double SecondsSince(std::chrono::steady_clock::time_point t) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t).count();
}

SRunResult RunInChild(const std::string& model, int32_t n) {
    struct rusage ru {};
    const std::array<double, 2> times = InChild<2>(
        [&] {
            CConsole::CreateInstance();
            const auto t0 = std::chrono::steady_clock::now();
            CPathCreator creator;
            CPath* path = creator.Build(model.c_str(), n);
            const double build = SecondsSince(t0);
            creator.Write("level.bpa", path);
            return std::array<double, 2>{SecondsSince(t0), build};
        },
        ru);
    SRunResult r;
    r.fSeconds = times[0];
    r.fBuildSeconds = times[1];
    r.nPeakKiB = ru.ru_maxrss;
    r.fCpuSeconds = static_cast<double>(ru.ru_utime.tv_sec + ru.ru_stime.tv_sec) +
                    1e-6 * static_cast<double>(ru.ru_utime.tv_usec + ru.ru_stime.tv_usec);
    return r;
}

// Writes nBytes to the file through a temporary file renamed over it, as the tool does.
bool ReplaceFile(const char* name, size_t nBytes, const std::vector<char>& block) {
    PlatformReplace* replace = PlatformBeginReplace(name);
    if (!replace) return false;
    FILE* out = PlatformReplaceStream(replace);
    bool ok = true;
    for (size_t left = nBytes; left > 0 && ok;) {
        const size_t n = left < block.size() ? left : block.size();
        ok = std::fwrite(block.data(), 1, n, out) == n;
        left -= n;
    }
    return PlatformEndReplace(replace, ok) && ok;
}

const char* const s_strFloorFile = "floor.bpa";

// The floor of a build: the time to read the model and to replace a file of nOutput bytes
// (which exists already: FloorInChild is called after PrepareFloor).
double FloorInChild(const std::string& model, size_t nOutput) {
    struct rusage ru {};
    return InChild<1>(
        [&] {
            std::vector<char> block(65536);
            const auto t0 = std::chrono::steady_clock::now();
            FILE* in = std::fopen(model.c_str(), "rb");
            if (!in) _exit(4);
            while (std::fread(block.data(), 1, block.size(), in) > 0) {
            }
            std::fclose(in);
            if (!ReplaceFile(s_strFloorFile, nOutput, block)) _exit(5);
            return std::array<double, 1>{SecondsSince(t0)};
        },
        ru)[0];
}

// The file that the first floor run replaces.
void PrepareFloor(size_t nOutput) {
    const std::string name = g_strDir + "/" + s_strFloorFile;
    if (!ReplaceFile(name.c_str(), nOutput, std::vector<char>(65536))) {
        std::fprintf(stderr, "cannot write %s\n", name.c_str());
        std::exit(1);
    }
}

void BM_BuildLevel(benchmark::State& state) {
    const uint32_t nTriangles = static_cast<uint32_t>(state.range(0));
    const int32_t n = static_cast<int32_t>(state.range(1));
    const std::string model = ModelFile(nTriangles);
    struct stat st {};
    stat((g_strDir + "/" + model).c_str(), &st);
    // The figures of the fastest run: on a shared machine the others mostly measure
    // the neighbours.
    SRunResult last;
    last.fSeconds = 1e30;
    for (auto _ : state) {
        const SRunResult r = RunInChild(model, n);
        state.SetIterationTime(r.fSeconds);
        if (r.fSeconds < last.fSeconds) last = r;
    }
    struct stat out {};
    stat((g_strDir + "/level.bpa").c_str(), &out);
    double floor = 1e30;
    PrepareFloor(static_cast<size_t>(out.st_size));
    for (int k = 0; k < 5; ++k)
        floor = std::min(floor, FloorInChild(model, static_cast<size_t>(out.st_size)));
    std::remove((g_strDir + "/" + s_strFloorFile).c_str());
    const double modelMiB = static_cast<double>(st.st_size) / (1024.0 * 1024.0);
    const double peakMiB = static_cast<double>(last.nPeakKiB) / 1024.0;
    state.counters["triangles"] = nTriangles;
    state.counters["grid"] = n;
    state.counters["tris_per_s"] = nTriangles / last.fSeconds;
    state.counters["build_s"] = last.fBuildSeconds;
    state.counters["cpu_s"] = last.fCpuSeconds;
    state.counters["write_s"] = last.fSeconds - last.fBuildSeconds;
    state.counters["model_MiB"] = modelMiB;
    state.counters["peak_MiB"] = peakMiB;
    state.counters["peak_per_model"] = peakMiB / modelMiB;
    state.counters["threads"] = PathBuildThreads();
    state.counters["floor_s"] = floor;
    state.counters["per_floor"] = last.fSeconds / floor;
}

}  // namespace

BENCHMARK(BM_BuildLevel)
    ->ArgsProduct({{10000, 100000, 1000000}, {16, 64, 256}})
    ->UseManualTime()
    ->Iterations(5)
    ->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    char tmpl[] = "/tmp/path_bench_XXXXXX";
    const char* dir = mkdtemp(tmpl);
    if (!dir) return 1;
    g_strDir = dir;
    benchmark::Initialize(&argc, argv);
    benchmark::AddCustomContext(
        "floor", "read the model in 64 KiB blocks, then replace an existing file of the output's size: a temporary "
                 "file written in 64 KiB blocks and renamed over it, as the tool writes; best of 5, in a child");
    benchmark::AddCustomContext("per_floor", "the build's time end to end (read, build, write) over the floor");
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    for (const char* name : {"level10000.bmo", "level100000.bmo", "level1000000.bmo", "level.bpa"})
        std::remove((g_strDir + "/" + name).c_str());
    rmdir(g_strDir.c_str());
    return 0;
}
