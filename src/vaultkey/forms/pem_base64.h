// The one judgement of a PEM block's base64 text, made before the
// platform's decoder sees it: decoders differ in what they pass over after
// the padding, and a file must read alike on every build.
#pragma once

#include <string_view>

// Whether the text is base64 as PEM holds it: digits of the alphabet in
// groups of four, at most two pads and only in the last group, and nothing
// but white space (spaces, tabs, line ends) between or after them. Text
// without a single group is not.
bool IsPemBase64(std::string_view text);
