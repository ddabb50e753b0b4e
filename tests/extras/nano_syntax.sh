#!/bin/bash
# nano_syntax.sh SOURCE_DIR QVRLT: nano, run in a pseudo-terminal under tmux
# with only editor/qvrlt.nanorc, colours each character of the tricky lines
# of syntax_fixture.qvrl as what qvrlt makes of it (classes.pl), and shows no
# error in any example.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
. "$here/shipped.sh"
src=$1 qvrlt=$2
need nano nano
need tmux tmux
sock=$work/tmux.sock
at_exit 'tmux -S "$sock" kill-server 2>/dev/null'

# screen FILE: nano's picture of FILE as classes.pl letters, one line per
# line of FILE (the title bar left out). The colours are the nanorc's: cyan
# bits, blue comments, magenta, yellow and green labels, a red background
# errors.
screen() {
    local file=$1 lines shot=
    lines=$(wc -l <"$file")
    tmux -S "$sock" -f /dev/null new-session -d -x 160 -y $((lines + 5)) \
        "HOME='$work' nano --rcfile='$src/editor/qvrlt.nanorc' '$file'"
    # Drawn once the last line is on the screen.
    for _ in $(seq 100); do
        shot=$(tmux -S "$sock" capture-pane -p -t 0)
        grep -qF -- "$(tail -n 1 "$file" | cut -c1-20)" <<<"$shot" && break
        sleep 0.1
    done
    sleep 0.3
    tmux -S "$sock" capture-pane -p -e -t 0 >"$work/shot"
    tmux -S "$sock" kill-server
    perl -e '
        my $n = shift;
        my @rows = map { chomp; $_ } <STDIN>;
        # Attributes carry over from one row to the next.
        my ($fg, $bg) = (39, 49);
        for my $i (0 .. $n) {
            my ($row, $out) = ($rows[$i] // "", "");
            while (length $row) {
                if ($row =~ s/^\e\[([\d;]*)m//) {
                    for (split /;/, $1 eq "" ? "0" : $1) {
                        if ($_ == 0) { ($fg, $bg) = (39, 49) }
                        elsif (($_ >= 30 && $_ <= 39) || ($_ >= 90 && $_ <= 97)) { $fg = $_ % 60 }
                        elsif (($_ >= 40 && $_ <= 49) || ($_ >= 100 && $_ <= 107)) { $bg = $_ % 60 }
                    }
                    next;
                }
                my $ch = substr($row, 0, 1, "");
                $out .= $ch eq " " ? " "
                      : $bg == 41 ? "e"
                      : {36 => "b", 34 => "c", 35 => "l", 33 => "l", 32 => "l"}->{$fg} // "?";
            }
            $out =~ s/ +$//;
            print "$out\n" if $i > 0;
        }' "$lines" <"$work/shot"
}

cd "$work"
cp "$here/syntax_fixture.qvrl" tricky.qvrl
printf '(pair) 11 ;\n' >defs.qvrl
perl "$here/classes.pl" "$qvrlt" tricky.qvrl | sed 's/ *$//' >want.txt || die "classes.pl failed"
screen tricky.qvrl >got.txt
compare_classes tricky.qvrl want.txt got.txt nano

for example in "$src"/examples/*.qvrl; do
    # nano shows a screenful: the first lines of each example.
    head -n 30 "$example" >"$work/example.qvrl"
    if screen "$work/example.qvrl" | grep -q e; then
        die "nano shows an error in $(basename "$example"):"$'\n'"$(cat "$work/shot")"
    fi
done
echo "nano syntax checks pass"
