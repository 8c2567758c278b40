// The one judgement of a PEM block's base64, before the platform's decoder: decoders differ.
#pragma once

#include <string_view>

// Whole groups of four, pads only at the end, white space alone between and after.
bool IsPemBase64(std::string_view text);
