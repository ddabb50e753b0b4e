// Label expansion: the expansion's text, the search for its definition, and the body fed to translation.
#include <optional>

#include "io/files.h"
#include "labels/constructs.h"
#include "labels/definitions.h"
#include "notation.h"
#include "qvrlt.h"

namespace {

// Feeds the body up to its ";" through apply_character; `digits`, if given, receives what it spells.
void expand_body(InStream& file, const std::string& file_name, std::string* digits) {
  mon("Expanding label into output file.");
  for (;;) {
    curr_char = read_char(file);
    if (curr_char == DEFINITION_CLOSE) return;
    if (curr_char == END_OF_INPUT) throw_error(308, file_name);
    // Digits outside the body's comments are all it spells: comments are consumed by apply_character.
    if (digits != nullptr && (curr_char == DIGIT_ZERO || curr_char == DIGIT_ONE))
      digits->push_back(static_cast<char>(curr_char));
    if (apply_character(file) != 0) throw_error(400, "apply_character(label_definition_file)");
  }
}

// push_bit on each digit of a body expanded before, for a replay while monitoring is off and so without its traces.
void push_digits(std::string_view digits) {
  const PackerState before = packer_state();
  unsigned bits = before.byte;
  unsigned count = before.position;
  for (const char digit : digits) {
    bits = bits << 1 | (static_cast<unsigned>(digit) & 1U);
    if (++count == 8) {
      write_byte(*ofile, static_cast<unsigned char>(bits));
      bits = 0;
      count = 0;
    }
  }
  set_packer_state({static_cast<std::uint8_t>(bits), static_cast<std::uint16_t>(count)});
}

// 303, 304 or 400: the expansion's text did not end as it should.
[[noreturn, gnu::noinline]] void fail_expansion_text(ConstructEnd end) {
  if (end == ConstructEnd::mark_before_location) throw_error(304, "");
  if (end == ConstructEnd::read_failed) fail_running_step();
  throw_error(303, "");
}

void check_expansion_end(ConstructEnd end) {
  if (end != ConstructEnd::closed) [[unlikely]]
    fail_expansion_text(end);
}

// The expansion's text, read from the input while the shown position stays at its "*"; returns the
// place of the closing "*".
SavedPosition read_expansion(Expansion& expansion) {
  SavedPosition& at = expansion.closing;
  check_expansion_end(read_expansion_name(*ifile, at, expansion.name));
  mon("Found name of label.");
  check_expansion_end(read_expansion_path(*ifile, at, expansion.path));
  return at;
}

// The body of the definition named `name` in `path`, found from the start of the file: 306 to 308 when
// it is not there to be read, 400 when the file cannot be read.
void find_body(DefinitionBody& body, const std::string& path, const std::string& name) {
  switch (find_definition_body(body, name)) {
    case SearchEnd::found: return;
    case SearchEnd::not_found: throw_error(306, path);
    case SearchEnd::identifier_unclosed: throw_error(307, path);
    case SearchEnd::read_failed: fail_running_step();
  }
}

// Replays what the body spelled at an earlier expansion, or reads it from its file, where the position
// then counts its characters.
void feed_definition(Expansion& expansion, const std::string& path) {
  const DefinitionMemoryUse use{run_support.definitions, ofile ? ofile->fd : -1};
  const RecalledDefinition recalled = recall_named_definition(path, expansion.name, use);
  if (const std::optional<std::string_view> kept = recalled_digits(recalled)) {
    push_digits(*kept);
    return;
  }
  DefinitionBody body;
  if (!open_definition_body(body, path, use, recalled)) throw_error(305, path);
  reset_position();
  expansion.reading_definitions = true;
  find_body(body, path, expansion.name);
  std::string digits;
  expand_body(body.file, path, body.definition ? &digits : nullptr);
  finish_definition_body(body, std::move(digits));
}

}  // namespace

std::int32_t expand_label() {
  in_label = true;
  Expansion expansion{save_position(), save_position(), {}, {}};
  run_support.expansion = &expansion;
  // Where the closing "*" stands: the position comes back there once the definition file is read.
  const SavedPosition closing = read_expansion(expansion);
  tell(&TranslationEvents::expansion_entered, expansion);
  const std::string& path = expansion.path.empty() ? *input_file_name : expansion.path;
  mon("Found location of label.");
  // Opening it again would take bytes that translation has not reached yet.
  const std::optional<struct stat>& read_once = run_support.input_read_once;
  if ((expansion.path.empty() && run_support.input_has_no_name) ||
      (read_once && (expansion.path.empty() || name_reaches(path, *read_once)))) {
    mon("Failed to open location of definition.");
    throw_error(305, path);
  }
  feed_definition(expansion, path);
  restore_position(closing);
  run_support.expansion = nullptr;
  in_label = false;
  tell(&TranslationEvents::expansion_left, expansion, closing);
  mon("Finished label expansion process and cleaned up memory.");
  return 0;
}
