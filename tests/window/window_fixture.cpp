/*
 * Gives the window tests their readings and their picture checks. The process readings walk
 * /proc/self/task, and process_use pairs with wakeups_between to tell what happened between two
 * moments. The pictures come either from reference_frame, which draws into the current GL context,
 * or from first_show_frame, which runs a real window and captures it. The remaining functions only
 * read pixels: they count colours, find the lit area or compare two pictures.
 */
#include "window_fixture.h"

#include <GL/gl.h>
#include <GL/glu.h>

#include <algorithm>
#include <cmath>
#include <ctime>
#include <dirent.h>
#include <fstream>

namespace {
// Calls `f` with the folder of each of this process's threads
// ("/proc/self/task/TID/").
void for_each_thread(const std::function<void(const std::string&)>& f) {
    DIR* dir = opendir("/proc/self/task");
    if (!dir) return;
    while (dirent* e = readdir(dir))
        if (e->d_name[0] != '.') f(std::string("/proc/self/task/") + e->d_name + "/");
    closedir(dir);
}
}  // namespace

std::multiset<std::string> thread_names() {
    std::multiset<std::string> names;
    for_each_thread([&](const std::string& task) {
        std::ifstream comm(task + "comm");
        std::string name;
        // A thread may end between the listing and this read; getline then fails and the thread is
        // left out.
        if (std::getline(comm, name)) names.insert(name);
    });
    return names;
}

double time_ms(const std::function<void()>& f) {
    const auto t0 = std::chrono::steady_clock::now();
    f();
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
}

bool wait_seen(const BDirectGLWindow& w, bool seen, int timeout_ms) {
    // The cast comes before the multiplication, so a long timeout in milliseconds can't overflow
    // int when it becomes microseconds.
    const bigtime_t end = system_time() + bigtime_t(timeout_ms) * 1000;
    BDirectGLWindow::View v = w.CurrentView();
    while (v.seen != seen && system_time() < end) v = w.WaitForView(v, end);
    // The last view decides, not the clock: a window already in the wanted state gives true even
    // with a timeout of 0.
    return v.seen == seen;
}

ProcessUse process_use() {
    ProcessUse use;
    timespec ts;
    // Read before the walk over /proc, so the walk's own CPU time is not in this reading but falls
    // into the difference to the next one.
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    use.cpu_s = double(ts.tv_sec) + double(ts.tv_nsec) / 1e9;
    for_each_thread([&](const std::string& task) {
        std::ifstream status(task + "status");
        std::string line;
        while (std::getline(status, line)) {
            // The label is 24 characters long. Matching from the line's start keeps out the
            // nonvoluntary_ctxt_switches line.
            if (line.compare(0, 24, "voluntary_ctxt_switches:") != 0) continue;
            const long long n = std::atoll(line.c_str() + 24);
            use.wakeups += n;
            std::ifstream comm(task + "comm");
            std::string name;
            std::getline(comm, name);
            // The folder prefix is 16 characters and the closing slash one more:
            // "/proc/self/task/4321/" has 21, so 4 are taken, "4321". The id keeps threads of the
            // same name apart.
            use.by_thread[name + " (" + task.substr(16, task.size() - 17) + ")"] = n;
            break;
        }
    });
    return use;
}

std::string wakeups_between(const ProcessUse& before, const ProcessUse& after) {
    std::string out;
    for (const auto& [thread, n] : after.by_thread) {
        const auto was = before.by_thread.find(thread);
        // A thread that started after the first reading counts from 0; one that ended before the
        // second is not listed.
        const long long woke = n - (was == before.by_thread.end() ? 0 : was->second);
        if (woke > 0) out += (out.empty() ? "" : ", ") + thread + " " + std::to_string(woke);
    }
    return out.empty() ? "none" : out;
}

namespace {
// Sticker colour classes: which channels are high (> 0.55 of the brightest),
// which low (< 0.35), for red, yellow, orange, white, blue, green.
struct HueRule {
    int r, g, b;  // 1 high, 0 low, 2 between
};
// The row order is the index order of ColourCounts::sticker, and count_colours knows white by its
// index 3.
constexpr HueRule kHueRules[6] = {
    {1, 0, 0},  // red
    {1, 1, 0},  // yellow
    {1, 2, 0},  // orange
    {1, 1, 1},  // white
    {0, 0, 1},  // blue
    {0, 1, 0},  // green
};

// Which class a channel value falls in, relative to the pixel's brightest.
int level(int v, int top) {
    // With a brightest channel of 200, above 110 is high, below 70 is low, and 70 to 110 is
    // between.
    if (v > top * 55 / 100) return 1;
    if (v < top * 35 / 100) return 0;
    return 2;
}
}  // namespace

int ColourCounts::sticker_colours(size_t at_least) const {
    return int(std::count_if(std::begin(sticker), std::end(sticker), [&](size_t n) { return n >= at_least; }));
}

ColourCounts count_colours(const Image& img) {
    ColourCounts c;
    for (const Rgb& p : img.pixels) {
        const int top = std::max({p.r, p.g, p.b});
        if (top == 0) {
            ++c.black;
            continue;
        }
        if (top < 60) continue;  // shaded body faces and edges
        for (int k = 0; k < 6; ++k) {
            const HueRule& h = kHueRules[k];
            // No two rules are alike, so at most one matches. (200, 100, 20) gives 1, 2, 0, which
            // is orange; a magenta pixel fits no rule and is not counted.
            if (level(p.r, top) == h.r && level(p.g, top) == h.g && level(p.b, top) == h.b) {
                // White must also be bright; the others are told by hue.
                if (k == 3 && top < 150) break;
                ++c.sticker[k];
                break;
            }
        }
    }
    return c;
}

Box lit_box(const Image& img) {
    Box b;
    for (int y = 0; y < img.height; ++y)
        for (int x = 0; x < img.width; ++x) {
            const Rgb& p = img.at(x, y);
            // Sums up to 29 pass as black, so faint pixels don't widen the box.
            if (p.r + p.g + p.b < 30) continue;
            if (b.left < 0 || x < b.left) b.left = x;
            if (x > b.right) b.right = x;
            // Rows are walked downwards, so the first lit row is the top and the latest one the
            // bottom; columns need a real minimum and maximum.
            if (b.top < 0) b.top = y;
            b.bottom = y;
        }
    return b;
}

std::string first_difference(const Image& a, const Image& b) {
    // Also keeps the loop below from reading outside b.
    if (a.width != b.width || a.height != b.height) return "sizes differ";
    for (int y = 0; y < a.height; ++y)
        for (int x = 0; x < a.width; ++x) {
            const Rgb &p = a.at(x, y), &q = b.at(x, y);
            if (p.r == q.r && p.g == q.g && p.b == q.b) continue;
            return "(" + std::to_string(x) + ", " + std::to_string(y) + ") " + std::to_string(p.r) + "," +
                   std::to_string(p.g) + "," + std::to_string(p.b) + " against " + std::to_string(q.r) + "," +
                   std::to_string(q.g) + "," + std::to_string(q.b);
        }
    return "none";
}

Image reference_frame(int width, int height, GLCube& cube) {
    glClearColor(0, 0, 0, 0);
    glEnable(GL_DEPTH_TEST);  // the reference drawing needs it
    glEnable(GL_CULL_FACE);
    glCullFace(GL_BACK);
    glShadeModel(GL_SMOOTH);
    // Matches the show, which takes its size from right - left of the bounds: a window 400 pixels
    // wide gives 399.
    const long vw = width - 1, vh = height - 1;
    glViewport(0, 0, GLsizei(vw), GLsizei(vh));
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    const double aspect = vh > 0 ? double(vw) / double(vh) : 1.0;
    const double fov = aspect >= 1 ? 40.0 : GLCubeWindow::vertical_field_of_view(aspect);
    gluPerspective(fov, aspect, 1.0, 40.0);
    glMatrixMode(GL_MODELVIEW);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glLoadIdentity();
    // The distance, tilt, turn and clipping planes repeat constants private to glcubewindow.cpp; a
    // change there must be made here too, or the pictures stop matching.
    glTranslatef(0, 0, -20);
    glRotatef(20, 1, 0, 0);
    glRotatef(-20, 0, 1, 0);
    cube.draw_cube_reference();
    // The show draws without a depth test, so it must not stay on in this context.
    glDisable(GL_DEPTH_TEST);
    glFinish();
    return read_gl_frame(width, height);
}

Image first_show_frame(Display* viewer, int width, int height, std::function<GLCube*()> make,
                       const GLWindowOptions& options) {
    // Step 1 is kPause in the show's table, so SelectAction goes into show_pause after the first
    // frame. The window keeps a pointer to this state, which must outlive it.
    ShowState pause_first{1};
    ShowSeams seams;
    // 60 s, well past the 10 s wait below, so the picture stands still while it is captured. A
    // quit still ends the pause early.
    seams.pause_us = 60000000;
    seams.make_cube = std::move(make);
    ProbeWindow* w =
        new ProbeWindow(BRect(0, 0, float(width - 1), float(height - 1)), &pause_first, std::move(seams), options);
    w->speed = 0;
    Image img;
    // If GL or the thread failed to start, or no frame came in time, the returned image stays
    // empty.
    if (w->RenderThreadStarted() && wait_until([&] { return w->SwapCount() >= 1; }, 10000)) {
        w->Sync();
        img = capture_window(viewer, Window(w->NativeWindowId()));
    }
    // Quit needs the window locked and deletes it, so w must not be used afterwards.
    w->Lock();
    w->Quit();
    return img;
}

EdgeDifference edge_difference(const Image& a, const Image& b) {
    EdgeDifference d;
    if (a.width != b.width || a.height != b.height) {
        // Counts every pixel of the larger picture as wrong, so a size mismatch can't pass for a
        // few moved edges.
        d.off_edge = std::max(a.pixels.size(), b.pixels.size());
        return d;
    }
    auto same = [](const Rgb& p, const Rgb& q) { return p.r == q.r && p.g == q.g && p.b == q.b; };
    // True when p is the colour of a neighbour of (x, y) in img.
    auto near = [&](const Image& img, int x, int y, const Rgb& p) {
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx) {
                const int nx = x + dx, ny = y + dy;
                if ((dx || dy) && nx >= 0 && ny >= 0 && nx < img.width && ny < img.height && same(img.at(nx, ny), p))
                    return true;
            }
        return false;
    };
    for (int y = 0; y < a.height; ++y)
        for (int x = 0; x < a.width; ++x) {
            const Rgb &p = a.at(x, y), &q = b.at(x, y);
            if (same(p, q)) continue;
            // One match is enough. With rows R R K and R K K the middle pixel differs, but its R
            // is next to it in b, so the edge has only moved.
            if (near(b, x, y, p) || near(a, x, y, q))
                ++d.on_edge;
            else
                ++d.off_edge;
        }
    return d;
}
