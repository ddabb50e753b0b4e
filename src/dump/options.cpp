// qvrlt-dump's command line: GNU-style options, the input and output names, the help and version screens.
#include <getopt.h>
#include <unistd.h>

#include <charconv>
#include <cstdlib>
#include <string>

#include "dump/dump.h"

namespace {

// The 1 to 256 range is typed out here and again in columns_or_fail's message, while the check
// itself uses MAX_COLUMNS, so a new limit has to be changed in all three places.
constexpr std::string_view HELP =
    "Usage: qvrlt-dump [OPTION]... [INPUT [OUTPUT]]\n"
    "  or:  qvrlt-dump -r [OPTION]... [EDITED [FILE]]\n"
    "Write INPUT to OUTPUT as Quorvel source that qvrlt translates back to exactly\n"
    "its bytes: a line per group of bytes, their bits as digits, and a comment with\n"
    "the offset, the bytes in hex and as text. INPUT and OUTPUT are standard input\n"
    "and output when left out or given as -.\n"
    "With -r, translate the edited dump EDITED and write its bytes back into FILE\n"
    "(by default the file its header names) at the dump's offset, after checking\n"
    "the dump and that FILE still holds the bytes the dump showed.\n"
    "\n"
    "  -c, --cols=N         N bytes a line, 1 to 256 (default 4)\n"
    "  -s, --seek=OFFSET    start at OFFSET; -s -N starts N bytes before the end;\n"
    "                       with -r, write at OFFSET instead of the header's offset\n"
    "  -l, --length=LENGTH  dump at most LENGTH bytes\n"
    "      --plain          no header and a byte a line, as qvrlt -r writes it\n"
    "  -r, --revert         write an edited dump back into its file\n"
    "      --force          with -r, write even where FILE no longer holds what the\n"
    "                       dump showed, or is shorter than the range\n"
    "  -n, --dry-run        with -r, say what would change and write nothing\n"
    "  -h, --help           show this help and exit\n"
    "      --version        show the version and exit\n"
    "\n"
    "OFFSET, LENGTH and N are decimal, or hexadecimal after 0x. A decimal OFFSET or\n"
    "LENGTH may end in K, M, G (also k, KiB, MiB, GiB: powers of 1024) or in kB, KB,\n"
    "MB, GB (powers of 1000).\n"
    "Exit status: 0 on success, 1 for bad usage or, with -r, a dump that cannot be\n"
    "written back as it is, 2 when reading or writing fails, 3 when FILE no longer\n"
    "holds what the dump showed.\n";

// Joined by the preprocessor, so QVRLT_VERSION has to be a string literal.
constexpr std::string_view VERSION = "qvrlt-dump " QVRLT_VERSION "\n";

// Starting at 256 keeps these codes clear of the character codes that short options return, and
// lets fail_option recognise them with optopt >= PLAIN.
enum LongOnly { PLAIN = 256, FORCE, VERSION_OPTION };

// With a null flag, getopt_long returns the last field, so a long option with a short twin shares
// its case in the switch. The row of zeros ends the table.
constexpr option LONG_OPTIONS[] = {
    {"cols", required_argument, nullptr, 'c'},
    {"seek", required_argument, nullptr, 's'},
    {"length", required_argument, nullptr, 'l'},
    {"plain", no_argument, nullptr, PLAIN},
    {"revert", no_argument, nullptr, 'r'},
    {"force", no_argument, nullptr, FORCE},
    {"dry-run", no_argument, nullptr, 'n'},
    {"help", no_argument, nullptr, 'h'},
    {"version", no_argument, nullptr, VERSION_OPTION},
    {nullptr, 0, nullptr, 0},
};

// Decimal, or hexadecimal after 0x; a leading 0 is still decimal.
std::optional<std::uint64_t> parse_number(std::string_view text) {
  int base = 10;
  // A bare "0x" stays decimal and fails at the x. "0x10" gives 16, "010" gives 10.
  if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    base = 16;
    text.remove_prefix(2);
  }
  std::uint64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, base);
  // from_chars stops quietly at the first character it cannot use, so the end is compared too:
  // "12z" would otherwise pass as 12. A value above 64 bits comes back as an error.
  if (text.empty() || error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

struct SizeSuffix {
  std::string_view text;
  std::uint64_t factor;
};

constexpr std::uint64_t KIBI = 1024;
constexpr std::uint64_t KILO = 1000;
// Matched whole and by case, so the order of the rows does not matter: "2M" is 2097152, "2MB" is
// 2000000, and "2m" is refused.
constexpr SizeSuffix SIZE_SUFFIXES[] = {
    {"K", KIBI},
    {"k", KIBI},
    {"KiB", KIBI},
    {"M", KIBI* KIBI},
    {"MiB", KIBI* KIBI},
    {"G", KIBI* KIBI* KIBI},
    {"GiB", KIBI* KIBI* KIBI},
    {"kB", KILO},
    {"KB", KILO},
    {"MB", KILO* KILO},
    {"GB", KILO* KILO* KILO},
};

// A number as parse_number reads it, or a decimal one with a size suffix, as head and dd read them.
std::optional<std::uint64_t> parse_size(std::string_view text) {
  if (const std::optional<std::uint64_t> plain = parse_number(text)) return plain;
  const std::size_t digits = text.find_first_not_of("0123456789");
  // No digits in front, or nothing but digits: the latter reach this point when they are empty or
  // too large for 64 bits.
  if (digits == 0 || digits == std::string_view::npos) return std::nullopt;
  for (const SizeSuffix& suffix : SIZE_SUFFIXES) {
    if (text.substr(digits) != suffix.text) continue;
    const std::optional<std::uint64_t> value = parse_number(text.substr(0, digits));
    // Dividing first catches a product that would wrap: 17179869183G still fits, 17179869184G does
    // not.
    if (!value || *value > UINT64_MAX / suffix.factor) return std::nullopt;
    return *value * suffix.factor;
  }
  return std::nullopt;
}

std::uint64_t size_or_fail(std::string_view text, std::string_view what) {
  const std::optional<std::uint64_t> value = parse_size(text);
  if (!value) fail_usage("invalid " + std::string(what) + ": '" + shown_name(text) + "'");
  return *value;
}

// Goes through parse_number, so size suffixes are not accepted here. The range check comes before
// the cast, which then loses nothing.
unsigned columns_or_fail(std::string_view text) {
  const std::optional<std::uint64_t> value = parse_number(text);
  if (!value || *value < 1 || *value > MAX_COLUMNS)
    fail_usage("invalid bytes per line: '" + shown_name(text) + "' (1 to 256)");
  return static_cast<unsigned>(*value);
}

void read_seek(DumpOptions& options, std::string_view text) {
  // The sign is taken off before parsing, since parse_size knows no negative numbers: "-0x10"
  // becomes 16 bytes before the end, and "-" alone is invalid. A repeated -s overwrites all three
  // fields, so the last one counts.
  options.seek_from_end = !text.empty() && text[0] == '-';
  const std::optional<std::uint64_t> value = parse_size(text.substr(options.seek_from_end ? 1 : 0));
  if (!value) fail_usage("invalid offset: '" + shown_name(text) + "'");
  options.seek = *value;
  // Lets -r tell an explicit -s 0, which writes at offset 0, from no -s, which uses the header's
  // offset.
  options.seek_given = true;
}

// getopt's own messages would name the program by its path; these name it as the others do. A long option
// always moves optind past itself, so argv[optind - 1] is the one at fault; a short one is optopt.
[[noreturn]] void fail_option(int code, char** argv) {
  const std::string_view last = argv[optind - 1];
  const std::string short_option = shown_name(std::string(1, static_cast<char>(optopt)));
  if (code == ':') {
    if (last.starts_with("--")) fail_usage("option '" + shown_name(last) + "' requires an argument");
    fail_usage("option requires an argument -- '" + short_option + "'");
  }
  // getopt_long leaves optopt at 0 for a long name it cannot resolve, as there is no option code
  // to report.
  if (optopt == 0) fail_usage("unrecognized option '" + shown_name(last) + "'");
  // Only a long option given a value it does not take comes back as '?' with a valid option's code.
  if (optopt == 'h' || optopt == 'r' || optopt == 'n' || optopt >= PLAIN)
    fail_usage("option '" + shown_name(last.substr(0, last.find('='))) + "' doesn't allow an argument");
  fail_usage("invalid option -- '" + short_option + "'");
}

// Writing back takes the width and the range from the dump itself; dumping writes nothing back.
void refuse_mixed_modes(const DumpOptions& options, bool columns_given) {
  // columns_given is passed in because options.columns has a default: -c 4 would look the same as
  // no -c.
  if (options.revert) {
    if (columns_given) fail_usage("-c cannot be used with -r");
    if (options.plain) fail_usage("--plain cannot be used with -r");
    // Tests whether a length was given, not its value, so -l 0 is refused too.
    if (options.length) fail_usage("-l cannot be used with -r");
    // open_target takes options.seek as an absolute offset, so -s -16 would otherwise write at
    // offset 16.
    if (options.seek_from_end) fail_usage("-s -N cannot be used with -r");
  } else {
    if (options.force) fail_usage("--force needs -r");
    if (options.dry_run) fail_usage("-n needs -r");
  }
}

}  // namespace

// Combinations are checked after the loop, so the order of the options does not matter. GNU
// getopt_long moves operands behind the options, so "in.bin -c 8" works too, unless
// POSIXLY_CORRECT is set.
DumpOptions read_dump_options(int argc, char** argv) {
  DumpOptions options;
  bool columns_given = false;
  opterr = 0;
  // The leading colon makes a missing argument come back as ':' instead of '?', which fail_option
  // relies on to tell the two apart.
  for (int code; (code = ::getopt_long(argc, argv, ":c:s:l:hrn", LONG_OPTIONS, nullptr)) != -1;) {
    switch (code) {
      case 'c':
        options.columns = columns_or_fail(optarg);
        columns_given = true;
        break;
      case 's': read_seek(options, optarg); break;
      case 'l': options.length = size_or_fail(optarg, "length"); break;
      case PLAIN: options.plain = true; break;
      case 'r': options.revert = true; break;
      case FORCE: options.force = true; break;
      case 'n': options.dry_run = true; break;
      // Acts as soon as it is met: a bad value before -h still fails, while later options and the
      // combinations go unchecked. Neither this case nor the next has a break, so both count on
      // show_and_exit not returning.
      case 'h': show_and_exit(HELP);
      case VERSION_OPTION: show_and_exit(VERSION);
      default: fail_option(code, argv);
    }
  }
  // --plain is qvrlt -r's format, one byte a line, whatever -c says.
  if (options.plain && columns_given) fail_usage("-c cannot be used with --plain");
  refuse_mixed_modes(options, columns_given);
  // optind now stands at the first operand. With -r, input holds EDITED and output holds FILE,
  // where "-" makes open_target fall back to the name in the header.
  if (optind < argc) options.input = argv[optind++];
  if (optind < argc) options.output = argv[optind++];
  if (optind < argc) fail_usage("extra operand '" + shown_name(argv[optind]) + "'");
  return options;
}
