// Start-up time: from process start to the main page showing every certificate table, against a
// bare WebKitGTK window showing the same filled page (as Corvane's own window showed it, without
// its scripts) from the same resources. Each sample is a fresh process (this executable started
// again in one of two child modes) that ends itself as soon as its page is ready. The samples come
// in pairs of alternating order; the median of the pairs' ratios and their spread are printed at
// the end, for a set of 4 databases (and 64 with CORVANE_BENCH_LARGE=1).
//
// Run under a display, e.g.: xvfb-run -a build/bench/bench_gui_startup
#include <benchmark/benchmark.h>
#include <gtk/gtk.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <webkit2/webkit2.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "app/corvane_app.h"
#include "app/corvane_view.h"
#include "app/main_frame.h"
#include "bench/paired_runs.h"
#include "bench/profile_databases.h"
#include "platform/frame_window.h"
#include "platform/linux/gui/gtk_frame_window.h"
#include "platform/linux/gui/gtk_ui_services.h"
#include "platform/linux/gui/gui_environment.h"
#include "platform/linux/gui/res_scheme.h"
#include "platform/linux/gui/webkit_browser_host.h"
#include "platform/ui_services.h"

extern char** environ;

namespace {

constexpr char kCorvaneMode[] = "--corvane-child";
constexpr char kBareMode[] = "--bare-child";
constexpr int kChildTimeoutSeconds = 60;

// The number of certificate tables on the page; the child ends when it reaches `wanted`.
constexpr char kCountTables[] =
    "return document.querySelectorAll('table[id^=\"CERTTABLE_ID_\"]').length;";
// The filled page without its scripts: what the bare window shows.
constexpr char kFilledPage[] =
    "const copy = document.documentElement.cloneNode(true);"
    "copy.querySelectorAll('script').forEach(s => s.remove());"
    "return '<!DOCTYPE html>' + copy.outerHTML;";
// Where a Corvane child writes the filled page before it ends (set by the parent once per set).
constexpr char kCaptureVariable[] = "CORVANE_BENCH_CAPTURE";
// How often a child asks its page again while the tables are not all there.
constexpr unsigned kPollMilliseconds = 5;

struct ChildState {
  WebKitWebView* view = nullptr;
  int wanted = 0;
};

void AskPage(ChildState* state);

void OnCaptured(GObject* source, GAsyncResult* result, gpointer) {
  JSCValue* value = webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(source),
                                                                          result, nullptr);
  int status = 5;
  if (value != nullptr) {
    char* text = jsc_value_to_string(value);
    std::ofstream(std::getenv(kCaptureVariable), std::ios::trunc) << text;
    g_free(text);
    g_object_unref(value);
    status = 0;
  }
  std::fflush(stdout);
  _exit(status);
}

gboolean AskAgain(gpointer data) {
  AskPage(static_cast<ChildState*>(data));
  return G_SOURCE_REMOVE;
}

void OnCount(GObject* source, GAsyncResult* result, gpointer data) {
  auto* state = static_cast<ChildState*>(data);
  JSCValue* value = webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(source),
                                                                          result, nullptr);
  const int tables = value != nullptr ? jsc_value_to_int32(value) : 0;
  if (value != nullptr) {
    g_object_unref(value);
  }
  if (tables < state->wanted) {
    g_timeout_add(kPollMilliseconds, AskAgain, state);
    return;
  }
  if (std::getenv(kCaptureVariable) != nullptr) {
    webkit_web_view_call_async_javascript_function(state->view, kFilledPage, -1, nullptr, nullptr,
                                                   nullptr, nullptr, OnCaptured, state);
    return;
  }
  std::fflush(stdout);
  _exit(0);
}

void AskPage(ChildState* state) {
  webkit_web_view_call_async_javascript_function(state->view, kCountTables, -1, nullptr, nullptr,
                                                 nullptr, nullptr, OnCount, state);
}

// Connected after the view's own handler; the page may still be filled later, so the child asks
// until every table is there.
void OnLoadChanged(WebKitWebView*, WebKitLoadEvent event, gpointer data) {
  if (event == WEBKIT_LOAD_FINISHED) {
    AskPage(static_cast<ChildState*>(data));
  }
}

gboolean GiveUp(gpointer) {
  std::fputs("child: the page was not ready in time\n", stderr);
  _exit(3);
}

// Corvane's own start-up, as app/main.cpp runs it, ending once the tables are on the page.
// Both children keep the graphics driver's shader cache off the disk, as Corvane does.
int RunCorvaneChild() {
  platform::DisableGraphicsDiskCaches();
  if (!gtk_init_check(nullptr, nullptr)) {
    return 2;
  }
  platform::GtkWindowSystem windows;
  platform::GtkUiServices ui([&windows] { return windows.MainGtkWindow(); });
  platform::SetUi(&ui);
  CCorvaneApp app(windows);
  if (!app.InitInstance()) {
    return 2;
  }
  CCorvaneView* view = app.MainFrame()->GetActiveView();
  auto* host = dynamic_cast<platform::WebKitBrowserHost*>(view->GetHost());
  static ChildState state;
  state = {host->WebView(), 4};
  g_signal_connect_after(state.view, "load-changed", G_CALLBACK(OnLoadChanged), &state);
  g_timeout_add_seconds(kChildTimeoutSeconds, GiveUp, nullptr);
  windows.RunMessageLoop();
  return 4;
}

// The bare window: the same placement, an ephemeral context with the same resource scheme, the
// same filled page (the file named by the argument); it ends once the page shows its tables.
int RunBareChild(const char* pageFile) {
  std::ifstream file(pageFile);
  const std::string page((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  if (page.empty()) {
    return 2;
  }
  platform::DisableGraphicsDiskCaches();
  if (!gtk_init_check(nullptr, nullptr)) {
    return 2;
  }
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  GdkRectangle monitor{};
  gdk_monitor_get_geometry(gdk_display_get_monitor(gdk_display_get_default(), 0), &monitor);
  const platform::WindowRect placed = platform::PlaceByDesktop(monitor.width, monitor.height);
  gtk_window_move(GTK_WINDOW(window), placed.x, placed.y);
  gtk_window_resize(GTK_WINDOW(window), placed.width, placed.height);

  WebKitWebContext* context = webkit_web_context_new_ephemeral();
  webkit_web_context_set_cache_model(context, WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
  platform::RegisterResScheme(context);
  GtkWidget* view = webkit_web_view_new_with_context(context);
  g_object_unref(context);
  gtk_container_add(GTK_CONTAINER(window), view);
  gtk_widget_show_all(window);

  static ChildState state;
  state = {WEBKIT_WEB_VIEW(view), 4};
  g_signal_connect_after(view, "load-changed", G_CALLBACK(OnLoadChanged), &state);
  g_timeout_add_seconds(kChildTimeoutSeconds, GiveUp, nullptr);
  webkit_web_view_load_html(WEBKIT_WEB_VIEW(view), page.c_str(),
                            platform::PageResourceUri("main.html").c_str());
  gtk_main();
  return 4;
}

// The throw-away homes of the children, one per size of the set, so that no sample reads or
// writes the user's files: browser profiles with databases of their own beside the shared
// database, in each of which the catalogue is looked up.
const std::filesystem::path& ChildRoot() {
  static const std::filesystem::path root = [] {
    char pattern[] = "/tmp/corvane-bench-XXXXXX";
    if (mkdtemp(pattern) == nullptr) {
      std::perror("bench_gui_startup: cannot make a temporary folder");
      std::exit(1);
    }
    return std::filesystem::path(pattern);
  }();
  return root;
}

std::filesystem::path ChildHome(int databases) {
  const std::filesystem::path home = ChildRoot() / ("set-" + std::to_string(databases));
  if (!corvane_bench::UseProfileDatabases(home, databases - 1)) {
    std::exit(1);
  }
  return home;
}

std::filesystem::path FilledPage(int databases) {
  return ChildRoot() / ("filled-" + std::to_string(databases) + ".html");
}

// Starts this executable in the child mode over the set of that many databases and returns the
// seconds until it ended; negative when it failed. capture: the Corvane child writes its filled
// page for the bare child.
double TimeChild(const char* mode, int databases, bool capture = false) {
  const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
  std::vector<std::string> environment;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    const std::string text = *entry;
    if (text.rfind("HOME=", 0) != 0 && text.rfind("XDG_", 0) != 0 &&
        text.rfind(kCaptureVariable, 0) != 0) {
      environment.push_back(text);
    }
  }
  static std::map<int, std::filesystem::path> homes;
  if (!homes.contains(databases)) {
    homes[databases] = ChildHome(databases);
  }
  const std::filesystem::path& home = homes[databases];
  environment.push_back("HOME=" + home.string());
  environment.push_back("XDG_DATA_HOME=" + (home / "data").string());
  environment.push_back("XDG_CONFIG_HOME=" + (home / "config").string());
  environment.push_back("XDG_CACHE_HOME=" + (home / "cache").string());
  if (capture) {
    environment.push_back(std::string(kCaptureVariable) + "=" + FilledPage(databases).string());
  }
  std::vector<char*> envp;
  for (std::string& text : environment) {
    envp.push_back(text.data());
  }
  envp.push_back(nullptr);
  std::string modeText = mode;
  std::string selfText = self;
  std::string pageText = FilledPage(databases).string();
  char* argv[] = {selfText.data(), modeText.data(), pageText.data(), nullptr};

  const auto start = std::chrono::steady_clock::now();
  pid_t pid = 0;
  if (posix_spawn(&pid, self.c_str(), nullptr, nullptr, argv, envp.data()) != 0) {
    return -1;
  }
  int status = 0;
  waitpid(pid, &status, 0);
  const auto elapsed = std::chrono::steady_clock::now() - start;
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    std::fprintf(stderr, "bench_gui_startup: the %s child over %d databases ended with %s %d\n",
                 mode, databases, WIFEXITED(status) ? "status" : "signal",
                 WIFEXITED(status) ? WEXITSTATUS(status) : WTERMSIG(status));
    return -1;
  }
  return std::chrono::duration<double>(elapsed).count();
}

// The pairs of every size, Corvane's time as "ours".
std::map<int, corvane_bench::PairedSamples> g_samples;

// Each iteration starts one bare window and one Corvane, alternating which goes first, so that
// both see the same load on the machine. The iteration's time is Corvane's.
void BM_StartUpAgainstBarePage(benchmark::State& state) {
  const int databases = static_cast<int>(state.range(0));
  // One unmeasured start of each warms the file cache for both; Corvane's writes the page the
  // bare window shows.
  if (TimeChild(kCorvaneMode, databases, true) < 0 || TimeChild(kBareMode, databases) < 0) {
    state.SkipWithError("a child process failed (is there a display?)");
    return;
  }
  corvane_bench::PairedSamples& samples = g_samples[databases];
  bool corvaneFirst = false;
  for (auto _ : state) {
    const auto side = [databases](const char* mode) {
      corvane_bench::Cost cost;
      cost.wall = TimeChild(mode, databases);
      cost.ok = cost.wall >= 0;
      return cost;
    };
    if (!corvane_bench::RunPair([&] { return side(kCorvaneMode); }, [&] { return side(kBareMode); },
                                corvaneFirst, samples)) {
      state.SkipWithError("a child process failed (is there a display?)");
      break;
    }
    corvaneFirst = !corvaneFirst;
    state.SetIterationTime(samples.ours.back().wall);
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc >= 3 && std::strcmp(argv[1], kCorvaneMode) == 0) {
    return RunCorvaneChild();
  }
  if (argc >= 3 && std::strcmp(argv[1], kBareMode) == 0) {
    return RunBareChild(argv[2]);
  }
  auto* startUp =
      benchmark::RegisterBenchmark("BM_StartUpAgainstBarePage", BM_StartUpAgainstBarePage)
          ->UseManualTime()
          ->Unit(benchmark::kMillisecond)
          ->Iterations(corvane_bench::PairCount())
          ->Arg(4);
  if (corvane_bench::LargeSizes()) {
    startUp->Arg(64);
  }

  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();

  std::printf(
      "\nSame-run ratios, Corvane / bare page (median of %d pairs, [lowest-highest]); load %s\n",
      corvane_bench::PairCount(), corvane_bench::LoadAverages().c_str());
  for (const auto& [databases, samples] : g_samples) {
    if (samples.ours.empty()) {
      continue;
    }
    const corvane_bench::Spread wall =
        corvane_bench::RatioSpread(samples, &corvane_bench::Cost::wall);
    const std::string title = "window start-up, " + std::to_string(databases) + " databases";
    std::printf("%-48s  vs %-30s  wall %.2fx [%.2f-%.2f]  (%.0f vs %.0f ms)\n", title.c_str(),
                "bare WebKitGTK filled page", wall.median, wall.low, wall.high,
                corvane_bench::MedianOf(samples, true, &corvane_bench::Cost::wall) * 1000,
                corvane_bench::MedianOf(samples, false, &corvane_bench::Cost::wall) * 1000);
  }
  std::error_code ignored;
  std::filesystem::remove_all(ChildRoot(), ignored);
  return 0;
}
