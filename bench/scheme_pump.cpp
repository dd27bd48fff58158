// Benchmark (not a test): how long the user-interface thread goes without a
// turn of its main loop while a page fetches Ruffle's WebAssembly (14 MB) from
// our scheme in a loop, several fetches at once, each with a query of its own
// or all at the same address.
//
//   telvoro-bench-scheme-pump MODE WORKERS SECONDS
//
// MODE is "query" (telvoro-ruffle://ruffle/<hash>.wasm?<n>), "plain" (the
// address alone) or "idle" (the same page fetching nothing, for comparison). A browser control as the player makes it shows a page of
// http://127.0.0.1:1 whose WORKERS loops fetch and read the file for SECONDS.
// A timer of the highest priority notes each turn of the loop. Prints one line:
// "MODE workers longest_gap_ms p99_gap_ms turns answered refused megabytes".

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "shell/browser/ruffle_files.h"
#include "shell/gtk/browser/web_view.h"

namespace {

using Clock = std::chrono::steady_clock;

struct Bench {
  WebKitWebView* view = nullptr;
  std::string mode;
  int workers = 1;
  int seconds = 10;
  bool measuring = false;
  Clock::time_point lastTurn = Clock::now();
  std::vector<double> gaps;
};

gboolean OnTurn(gpointer data) {
  auto* b = static_cast<Bench*>(data);
  const auto now = Clock::now();
  if (b->measuring) b->gaps.push_back(std::chrono::duration<double, std::milli>(now - b->lastTurn).count());
  b->lastTurn = now;
  return G_SOURCE_CONTINUE;
}

std::string Page(const std::string& file, bool query, int workers) {
  return "<!DOCTYPE html><html><body><script>\n"
         "window.pump = {answered: 0, refused: 0, bytes: 0, running: true};\n"
         "var n = 0;\n"
         "async function worker() {\n"
         "  while (pump.running) {\n"
         "    var address = 'telvoro-ruffle://ruffle/" + file + "'" + (query ? " + '?' + (++n)" : "") + ";\n"
         "    try {\n"
         "      var body = await (await fetch(address)).arrayBuffer();\n"
         "      pump.answered++; pump.bytes += body.byteLength;\n"
         "    } catch (e) { pump.refused++; await new Promise(function (r) { setTimeout(r, 0); }); }\n"
         "  }\n"
         "}\n"
         "for (var i = 0; i < " + std::to_string(workers) + "; ++i) worker();\n"
         "</script></body></html>";
}

gboolean Stop(gpointer data) {
  auto* b = static_cast<Bench*>(data);
  b->measuring = false;
  webkit_web_view_evaluate_javascript(
      b->view, "pump.running = false; [pump.answered, pump.refused, pump.bytes].join(' ')", -1, nullptr, nullptr,
      nullptr,
      [](GObject* object, GAsyncResult* result, gpointer self) {
        auto* bench = static_cast<Bench*>(self);
        GError* error = nullptr;
        JSCValue* value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(object), result, &error);
        long answered = -1, refused = -1;
        double bytes = 0;
        if (value) {
          char* text = jsc_value_to_string(value);
          std::sscanf(text, "%ld %ld %lf", &answered, &refused, &bytes);
          g_free(text);
          g_object_unref(value);
        } else {
          g_error_free(error);
        }
        std::vector<double> gaps = bench->gaps;
        std::sort(gaps.begin(), gaps.end());
        const double longest = gaps.empty() ? 0 : gaps.back();
        const double p99 = gaps.empty() ? 0 : gaps[gaps.size() * 99 / 100];
        std::printf("%s %d %.1f %.1f %zu %ld %ld %.0f\n", bench->mode.c_str(), bench->workers, longest, p99, gaps.size(),
                    answered, refused, bytes / 1e6);
        std::fflush(stdout);
        gtk_main_quit();
      },
      b);
  return G_SOURCE_REMOVE;
}

gboolean Start(gpointer data) {
  auto* b = static_cast<Bench*>(data);
  b->lastTurn = Clock::now();
  b->measuring = true;
  g_timeout_add(static_cast<guint>(b->seconds * 1000), Stop, b);
  return G_SOURCE_REMOVE;
}

}  // namespace

int main(int argc, char** argv) {
  gtk_init(&argc, &argv);
  if (argc != 4) {
    std::fprintf(stderr, "usage: telvoro-bench-scheme-pump query|plain|idle WORKERS SECONDS\n");
    return 2;
  }
  Bench b;
  b.mode = argv[1];
  b.workers = std::max(1, std::atoi(argv[2]));
  b.seconds = std::max(1, std::atoi(argv[3]));
  // The larger WebAssembly file of the Ruffle that the program finds.
  const auto dir = telvoro::shell::ruffle::FindDirectory(telvoro::shell::ruffle::SearchPath());
  if (!dir) {
    std::fprintf(stderr, "scheme_pump: no Ruffle found\n");
    return 1;
  }
  std::string file;
  std::uintmax_t largest = 0;
  for (const auto& entry : std::filesystem::directory_iterator(*dir)) {
    if (entry.path().extension() == ".wasm" && entry.file_size() > largest) {
      largest = entry.file_size();
      file = entry.path().filename().string();
    }
  }
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(window), 680, 460);
  GtkWidget* view = telvoro::shell::CreateBrowserView();
  b.view = WEBKIT_WEB_VIEW(view);
  gtk_container_add(GTK_CONTAINER(window), view);
  gtk_widget_show_all(window);
  webkit_web_view_load_html(b.view, Page(file, b.mode == "query", b.mode == "idle" ? 0 : b.workers).c_str(),
                            "http://127.0.0.1:1/");
  g_timeout_add_full(G_PRIORITY_HIGH, 1, OnTurn, &b, nullptr);
  // The web process and the page start first; then the loops are measured.
  g_timeout_add(3000, Start, &b);
  gtk_main();
  return 0;
}
