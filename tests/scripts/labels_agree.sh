#!/usr/bin/env bash
# Remembered label definitions must change nothing but speed. With --monitor nothing is remembered, so
# every random source with many expansions must give the same bytes, status and message both ways.
# Definition files that are FIFOs are read anew at every expansion.
set -euo pipefail
qvrlt=$(realpath "$1")
count=${2:-300}
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

# Writes main.qvrl, d1.qvrl and d2.qvrl for one seed: definitions with duplicates, comments, bodies that
# hold text the search reads as definitions, and now and then an error; expansions in random order.
generate() {
  perl -e '
    srand($ARGV[0]);
    my @names = map { "L$_" } 0 .. 7;
    sub pick { $_[int rand @_] }
    sub bits { join "", map { pick("0", "1", "0 ", "1\n") } 1 .. int rand 20 }
    our $commented = 1;
    sub body {
      my $b = bits();
      $b .= pick("- note ;\n", "#x;y#", " ", "\t") if $commented && rand() < 0.3;
      $b .= pick("x", "(", "*", "\r") if rand() < 0.01;
      return $b . bits();
    }
    sub defs {
      my $t = "";
      my @all = sort { rand() <=> 0.5 } @names;
      for (1 .. 2 + int rand 12) {
        $t .= "(" . shift(@all) . ")" . body() . ";\n" if @all && rand() < 0.8;
        $t .= pick("- (L1) comment\n", "#(L2)0;#", "\n", "  ", "(" . pick(@names) . ")" . body() . ";\n",
                   "(" . pick(@names) . ")" . body() . ";", "( L 3 )11;");
      }
      $t .= "(" . shift(@all) . ")" . bits() . ";" while @all && rand() < 0.97;
      $t .= pick("", "(unclosed", "(L4)01") if rand() < 0.05;
      return $t;
    }
    for my $f ("d1.qvrl", "d2.qvrl") { open my $h, ">", $f or die; print $h defs(); }
    open my $m, ">", "main.qvrl" or die;
    $commented = 0;
    print $m defs() if rand() < 0.5;
    for (1 .. 5 + int rand 60) {
      print $m pick(bits(), "*" . pick(@names) . "@" . pick("d1.qvrl", "d2.qvrl", "./d1.qvrl", "", " d2 .qvrl") . "*", "\n");
    }
    print $m defs() if rand() < 0.5;
  ' "$1"
}

declare -A statuses
for seed in $(seq 1 "$count"); do
  generate "$seed"
  plain_status=0
  "$qvrlt" main.qvrl -o plain.bin > plain.out || plain_status=$?
  traced_status=0
  "$qvrlt" --monitor main.qvrl -o traced.bin > traced.out || traced_status=$?
  if ((plain_status != traced_status)); then
    fail "seed $seed: status $plain_status without --monitor, $traced_status with it"
  elif ! cmp -s <(cat plain.bin 2>/dev/null) <(cat traced.bin 2>/dev/null); then
    fail "seed $seed: output differs"
  elif ((plain_status != 0)) && [[ $(tail -n 1 plain.out) != "$(tail -n 1 traced.out)" ]]; then
    fail "seed $seed: message differs: $(tail -n 1 plain.out) / $(tail -n 1 traced.out)"
  fi
  statuses[$plain_status]=$((${statuses[$plain_status]:-0} + 1))
  rm -f plain.bin traced.bin
  ((failures < 5)) || break
done

# A FIFO gives what is written into it at each opening: nothing of it may be remembered.
mkfifo defs.fifo
printf '*A@defs.fifo* *A@defs.fifo*' > fifo.qvrl
"$qvrlt" fifo.qvrl -o fifo.bin > fifo.out &
reader=$!
# The writer holds the FIFO open for reading and writing, so no opening of the reader ever meets a
# closed pipe; each text goes in only once the last is read, and the reader stops at each body's ';',
# so the second text can reach only a second reading.
perl -e '
  my ($fifo, $pid) = @ARGV;
  alarm 15;
  sub drained { my $unread = pack "i", 0; ioctl($_[0], 0x541B, $unread); unpack("i", $unread) == 0 }
  sub wait_drained { my $w = shift; select undef, undef, undef, 0.01 until drained($w) || !kill 0, $pid }
  open my $w, "+<", $fifo or exit 1;
  syswrite $w, "(A)01000001;";
  wait_drained($w);
  syswrite $w, "(A)01000010;";
  wait_drained($w);
' defs.fifo "$reader" || { fail "FIFO definitions: the writer timed out"; kill "$reader"; }
wait "$reader" || fail "FIFO definitions: $(cat fifo.out)"
[[ $(cat fifo.bin 2>/dev/null) == AB ]] || fail "FIFO definitions: got '$(cat fifo.bin 2>/dev/null)', expected AB"

summary=$(for status in "${!statuses[@]}"; do echo -n "status $status: ${statuses[$status]}; "; done)
finish "labels agree ($summary): $count random sources the same with and without remembered definitions; FIFOs read anew"
