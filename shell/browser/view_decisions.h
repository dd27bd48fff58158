#pragma once
// What a web view decides for itself, apart from the toolkit: when an address
// the program gives is loaded, which committed page is the player page asked
// for, when the view may draw, how many dialogs a page gets, and whether a
// view whose web process ended loads its address again.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace telvoro::shell {

class ViewDecisions {
 public:
  // After the first few dialogs since the program gave an address (a page may
  // load itself again and again), a page's dialogs are answered at once.
  static constexpr int kDialogsShownPerLoad = 3;
  // A web process that ends again this soon after its address was loaded again
  // is not loaded again: a page that kills its process every time must not loop.
  static constexpr std::int64_t kQuietAfterReloadMicroseconds = 30'000'000;

  // drawn: whether the view may draw from the start (a page has loaded in the
  // program before, so its web process is up).
  explicit ViewDecisions(bool drawn) : drawn_(drawn) {}

  // The program gives an address. kWait: a load asked for earlier has not
  // started yet; this address waits for it, the newest one given winning.
  // kRefuse: a port browsers never connect to. kLoad: load it now; Starting()
  // names the load, for the bound on its wait.
  enum class Give { kWait, kRefuse, kLoad };
  Give Given(std::string_view uri, bool restrictedPort);
  unsigned Starting() const { return starting_; }
  // Whether a given address still waits to load, or its load to start.
  bool Waiting() const { return starting_ != 0 || !next_.empty(); }

  // The load awaited has started, failed, or ended with its web process: the
  // address given meanwhile, if any, is to be given now.
  std::optional<std::string> LoadBegan();
  // The bound on that wait is over: as LoadBegan, if that load is still the one awaited.
  std::optional<std::string> WaitOver(unsigned load);
  // The engine started a load (counted: a movie handed to a page checks that no newer load began).
  std::optional<std::string> Started();
  unsigned Loads() const { return loads_; }

  // A page committed at uri. movie: the movie of its player page when it is
  // the one asked for, else empty. drawLater: the view holds its drawing still.
  struct Commit {
    std::string movie;
    bool drawLater = false;
  };
  Commit Committed(std::string_view uri);
  // A load finished; true when it brought a page (a movie's answer brings none:
  // its player page is still to come).
  bool Finished() const { return pageCommitted_; }

  void AskedPlayerPage(std::string movie) { asked_ = std::move(movie); }
  // A failure page replaces whatever was asked for. True when the view was not drawing yet.
  bool FailureShown();
  // A movie came as the answer of the address given.
  void MovieAnswered() { givenUncommitted_ = false; }
  // An answer neither shown nor saved: true when the address the program gave
  // has brought nothing yet, so the view says on screen that it cannot show it.
  bool GivenBroughtNothing() const { return givenUncommitted_; }

  bool Drawn() const { return drawn_; }
  // True when the view was not drawing until now.
  bool LetDraw();

  // The web process ended: what waited goes, and there is nothing left to wait
  // for before drawing. True when the view was not drawing until now.
  bool ProcessEnded();
  // What follows a web process that ended in the front view with a page.
  // given: the program gave the control an address; shown: the control is on
  // show in its window (a hidden one, the notice page's, is not loaded again:
  // each visit counts as a use of the program).
  enum class AfterCrash { kNothing, kLoadAgain, kSayGone };
  AfterCrash Crashed(bool given, bool shown, std::int64_t nowMicroseconds);

  // A script dialog (alert, confirm, prompt) or a login asked for: true when
  // it is shown in the view, false when it is answered at once. onScreen: a
  // view nobody sees has nobody to answer. hostGiven: the login is for the
  // host of the address given, or for the proxy.
  bool ShowDialog(bool onScreen);
  bool ShowLogin(bool onScreen, bool hostGiven) { return hostGiven && ShowDialog(onScreen); }

 private:
  std::string asked_;             // the movie whose player page was asked for, until a page commits
  unsigned loads_ = 0;            // loads started so far
  int dialogsShown_ = 0;          // since the program last gave an address
  std::optional<std::int64_t> lastReload_;  // after its web process ended
  unsigned lastLoad_ = 0;         // the number of the last load asked for
  unsigned starting_ = 0;         // a given address's load asked for and not started yet, else 0
  std::string next_;              // the newest address given meanwhile
  bool pageCommitted_ = false;    // the load under way has committed a page
  bool givenUncommitted_ = false; // a given address's load has committed nothing yet
  bool drawn_;
};

}  // namespace telvoro::shell
