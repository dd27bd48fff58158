#pragma once
// Our own navigation policy in a view's decide-policy handler, over the rules
// of navigation_rules.h: WebKit's defaults are not ours to rely on.

#include <webkit2/webkit2.h>

namespace telvoro::shell {

// Refuses (ignores) a navigation or an answer that the rules do not allow and
// says so with true; false leaves the decision to the handler's other rules.
bool RefusedByNavigationRules(WebKitPolicyDecision* decision, WebKitPolicyDecisionType type);

}  // namespace telvoro::shell
