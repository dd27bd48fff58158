#include "shell/gtk/browser/navigation_policy.h"

#include "shell/browser/navigation_rules.h"

namespace telvoro::shell {

bool RefusedByNavigationRules(WebKitPolicyDecision* decision, WebKitPolicyDecisionType type) {
  bool allowed = true;
  if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) {
    // WebKitGTK asks here for the main frame and for subframes alike, without
    // saying which: only what no frame may show is refused now, and a top
    // document is held to its own rule once its answer comes.
    WebKitNavigationAction* action =
        webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
    allowed = uri && navigation::MayNavigate(uri);
  } else if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) {
    auto* response = WEBKIT_RESPONSE_POLICY_DECISION(decision);
    if (webkit_response_policy_decision_is_main_frame_main_resource(response)) {
      const char* uri = webkit_uri_response_get_uri(webkit_response_policy_decision_get_response(response));
      allowed = uri && navigation::MayShowAtTop(uri);
    }
  }
  if (!allowed) webkit_policy_decision_ignore(decision);
  return !allowed;
}

}  // namespace telvoro::shell
