// Benchmark (not a test): how long the user-interface thread goes without a
// turn of its main loop while the play command fetches a large page, against
// the whole play, and against the same fetch made on that thread.
//
//   telvoro-bench-ui-block ADDRESS EXPECTED RUNS SETTLE_MS
//
// Loads MainWindow with the real toolkit and play command, puts ADDRESS into
// the address box, waits SETTLE_MS for the window and its first web view to
// settle, fetches the page once unmeasured (the server's first answer and the
// process's first request are slower), then alternates RUNS times:
//   play    Play as the button runs it
//   inline  ResolvePlayerAddress called on the user-interface thread, its
//           result written into the player as Play does
// and prints one line per run: "play|inline gap_ms total_ms". A timer of the
// highest priority notes each turn of the loop; the gap is the longest time
// between two turns from the call's start until the loop has turned again
// after it returned; total is the call's own time. The player starts each run
// at about:blank, its load over. Exits 1 when a run did not put EXPECTED into
// the player.

#include <gtk/gtk.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "resolve/resolve.h"
#include "shell/logic/forms.h"
#include "shell/gtk/window/gtk_toolkit.h"
#include "shell/logic/main_window.h"

namespace {

using Clock = std::chrono::steady_clock;
using telvoro::Text;
namespace shell = telvoro::shell;

double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

struct Bench {
  shell::GtkToolkit* toolkit = nullptr;
  shell::Resolver resolve;
  Text address, expected;
  int runs = 1;
  int done = 0;
  bool warm = false;
  bool failed = false;

  // From the call's start until the first turn after it returns.
  bool measuring = false;
  bool callReturned = false;
  Clock::time_point lastTurn = Clock::now();
  Clock::duration longestGap{};
  Clock::duration total{};
  const char* kind = "";
};

const shell::Ref kPlayer{shell::kMainWindow, "超文本浏览框1"};

gboolean OnTurn(gpointer data) {
  auto* b = static_cast<Bench*>(data);
  const auto now = Clock::now();
  if (b->measuring) {
    b->longestGap = std::max(b->longestGap, now - b->lastTurn);
    if (b->callReturned) b->measuring = false;
  }
  b->lastTurn = now;
  return G_SOURCE_CONTINUE;
}

gboolean Prepare(gpointer data);

// The player view has had time to take its new address; the next run starts.
gboolean Report(gpointer data) {
  auto* b = static_cast<Bench*>(data);
  std::printf("%s %.1f %.1f\n", b->kind, Ms(b->longestGap), Ms(b->total));
  std::fflush(stdout);
  if (++b->done >= 2 * b->runs) {
    gtk_main_quit();
    return G_SOURCE_REMOVE;
  }
  g_timeout_add(100, Prepare, b);
  return G_SOURCE_REMOVE;
}

gboolean Measure(gpointer data) {
  auto* b = static_cast<Bench*>(data);
  const bool play = b->done % 2 == 0;
  b->kind = play ? "play" : "inline";
  b->longestGap = {};
  b->callReturned = false;
  const auto start = Clock::now();
  b->lastTurn = start;
  b->measuring = true;
  if (play) {
    shell::Play(*b->toolkit, b->resolve);
  } else {
    b->toolkit->WriteText(kPlayer, shell::TextProperty::Address, telvoro::ResolvePlayerAddress(b->address));
  }
  b->total = Clock::now() - start;
  b->callReturned = true;
  const Text got = b->toolkit->ReadText(kPlayer, shell::TextProperty::Address);
  if (got != b->expected) {
    std::fprintf(stderr, "ui_block: the %s gave %s\n", b->kind, got.ToUtf8().c_str());
    b->failed = true;
  }
  g_timeout_add(300, Report, b);
  return G_SOURCE_REMOVE;
}

// Each run starts from an empty player whose load is over, so that only the
// call's own work falls into the measure.
gboolean Prepare(gpointer data) {
  auto* b = static_cast<Bench*>(data);
  if (!b->warm) {
    b->warm = true;
    telvoro::ResolvePlayerAddress(b->address);
  }
  b->toolkit->WriteText(kPlayer, shell::TextProperty::Address, Text("about:blank"));
  g_timeout_add(200, Measure, b);
  return G_SOURCE_REMOVE;
}

}  // namespace

int main(int argc, char** argv) {
  shell::GtkToolkit toolkit(&argc, &argv);
  if (argc != 5) {
    std::fprintf(stderr, "usage: telvoro-bench-ui-block ADDRESS EXPECTED RUNS SETTLE_MS\n");
    return 2;
  }
  Bench b;
  b.toolkit = &toolkit;
  b.address = Text(argv[1]);
  b.expected = Text(argv[2]);
  b.runs = std::max(1, std::atoi(argv[3]));
  b.resolve = [](const Text& page, const std::atomic<bool>& cancelled) {
    return shell::Resolution{telvoro::ResolvePlayerAddress(page, &cancelled), std::nullopt};
  };

  shell::WindowHandlers handlers;
  handlers.sizeChanged = [&toolkit] { shell::LayOutMainWindow(toolkit); };
  toolkit.LoadWindow(shell::MainWindowForm(), std::move(handlers), false);
  toolkit.WriteText({shell::kMainWindow, "编辑框1"}, shell::TextProperty::Text, b.address);

  g_timeout_add_full(G_PRIORITY_HIGH, 1, OnTurn, &b, nullptr);
  g_timeout_add(static_cast<guint>(std::max(0, std::atoi(argv[4]))), Prepare, &b);
  gtk_main();
  return b.failed ? 1 : 0;
}
