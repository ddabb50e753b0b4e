// The check that a translation's output is none of the definition files its source expands labels from.
#pragma once

#include <optional>
#include <string>

// True when writing `output` would empty a file that the expansions of the source `input` read from; none
// when the source could not be read.
std::optional<bool> output_is_a_definition_file(const std::string& input, const std::string& output);
