#pragma once

namespace telvoro::shell {

// The name the desktop knows us by: our desktop entry's, the AppStream id, the
// single instance's name on the session bus and the id the portals register.
inline constexpr char kApplicationId[] = "io.github.telvoro.Telvoro";

}  // namespace telvoro::shell
