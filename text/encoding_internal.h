#pragma once
// The pieces of the conversions that their tests and the build's table maker reach.

namespace telvoro::internal {

// Whether the character's GBK form (its own, or its look-alike) is read back
// as the character, asked of iconv: what the bits that Utf8SurvivesGbk reads
// were made from.
bool ComesBackThroughGbk(char32_t cp);

}  // namespace telvoro::internal
