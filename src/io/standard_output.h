// Standard output and standard error as the program writes them: screens, messages, and where each goes.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

#include "io/escape.h"

// Screens, prompts and reports always go to standard output; messages (traces and errors) go there
// too, except while they are kept off it.
enum class Channel { screen, messages };

// Descriptor 1 was closed when the program started: the /dev/null put there only keeps descriptors in
// order, so what is meant for standard output goes to standard error.
void note_stdout_closed_at_start();
// With a standard descriptor closed, the next file opened would take its number and receive messages: each
// closed one gets /dev/null, noted for descriptor 1. False when that cannot be opened.
bool keep_standard_descriptors_open();

// Buffered in static storage, flushed before every read of standard input and at exit. A text that
// cannot be written to standard output goes to standard error instead.
void print(std::string_view text);
void print(Channel channel, std::string_view text);
void print_lines(std::initializer_list<std::string_view> lines);  // screens: each followed by a line feed
void print_int(Channel channel, std::int64_t value);
inline void print_int(std::int64_t value) { print_int(Channel::screen, value); }
// Names and details from outside: on a terminal, shown so that they cannot drive it.
void print_shown(Channel channel, std::string_view text);
inline void print_shown(std::string_view text) { print_shown(Channel::screen, text); }
bool channel_is_terminal(Channel channel);

// While on, messages go to standard error: a run whose output is our own standard output must not mix
// them into its data.
void keep_messages_off_stdout(bool off);

void flush_stdout();
// True once something meant for standard output could not be written there.
bool standard_output_failed();
// The error of the first write standard output refused (EBADF when it was closed at start).
int standard_output_error();
// Whether what standard output refuses is written to standard error instead (qvrlt, by default) or dropped.
void set_standard_output_fallback(bool on);
void write_standard_error(std::string_view text);
// In one write, without allocating.
void write_standard_error(std::initializer_list<std::string_view> parts);

// Whether following `name` through its links reaches descriptor 1 by name: /dev/stdout, /dev/fd/1,
// /proc/self/fd/1, or a link to one of them.
bool names_descriptor_one(const std::string& name);
// Whether `name` reaches the file, pipe or terminal that standard output writes to.
bool leads_to_standard_output(const std::string& name);
bool stdout_was_closed_at_start();
