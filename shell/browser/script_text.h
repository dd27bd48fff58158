#pragma once
// Text that goes into our pages as data: one string literal, valid both as
// JavaScript and as JSON, that may stand inside an HTML <script> element.

#include <string>
#include <string_view>

namespace telvoro::shell {

// Quoted, with control characters, quotes, backslashes and the HTML
// characters < > & ' escaped as \u00XX; UTF-8 passes through.
std::string ScriptString(std::string_view s);

}  // namespace telvoro::shell
