// Texts held in memory that stand for files: streams read them before the disk, so that a checker can
// blank what it has reported, and an editor can offer its unsaved buffers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The text that stands for `name`: given under that name, or under another that reaches the same file, or,
// for a file not on the disk, under a name that is the same from the root. None for an empty name, and when
// nothing stands for it.
const std::string* overlaid_text(const std::string& name);
// Makes `text` stand for `name` from now on; the file `name` reaches, if any, is covered under every name.
void overlay_text(const std::string& name, std::string text);
// The text kept for `name`, read from the disk when none stands for it yet; none when it cannot be read.
std::string* overlay_file(const std::string& name);

// Where each line of `text` starts: blanks keep line feeds, so the text blanked keeps them.
std::vector<std::size_t> line_starts(std::string_view text);
// Where line `at_line`, column `at_column` (counted from 1, a column per byte) stands in a text of `size`
// bytes whose lines start at `starts`, if it does.
std::optional<std::size_t> offset_at(const std::vector<std::size_t>& starts, std::size_t size, std::int32_t at_line,
                                     std::int32_t at_column);
// Spaces for the bytes from `from` to `to` inclusive, line feeds kept, so every place after stays put.
void blank(std::string& text, std::size_t from, std::size_t to);
// The length of the UTF-8 sequence a byte at or above 0x80 starts at `from`, or 1.
std::size_t sequence_length(const std::string& text, std::size_t from);
